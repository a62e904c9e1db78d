// Edit sessions against scripted dialogs.
#include "DocFixture.h"

namespace {
// Every test starts with controller 0 online, the defaults sent once and those messages taken, so
// each expectation sees only the edit's own messages.
struct EditFixture : DocFixture {
    EditFixture()
    {
        Defaults();
        Online({0});
        doc.SendContAll(0);
        Sent();
    }
    // Changes only the bass level, keeping master and the other levels, and sends the basic values
    // only when auto send is on.
    void SetBass(int value)
    {
        const ContValues& r = doc.m_Cont[0];
        const int level[3] = {value, r.level[1], r.level[2]};
        doc.SetContLevel(0, r.masterLevel, level);
        if (app.IsAutoSend())
            doc.SendContGrund(0);
    }
    void SetEQBand(int b, int value)
    {
        int eq[EQ_BANDS];
        for (int k = 0; k < EQ_BANDS; ++k)
            eq[k] = doc.GetContEQBand(0, k);
        eq[b] = value;
        doc.SetContEQ(0, eq, doc.GetContEQGain(0), doc.GetContEQBypass(0));
        if (app.IsAutoSend())
            doc.SendContEQ(0);
    }
    // The equalizer dialog: change band b and accept or cancel.
    void EqualizerDialog(int b, int value, bool accept)
    {
        SetEQBand(b, value);
        // Accepting hands the current values to ContEQAccepted; cancelling lets ContEQCancelled
        // return to what was last accepted.
        if (accept) {
            const ContValues& r = doc.m_Cont[0];
            doc.ContEQAccepted(0, r.eq, r.eqGain, r.eqBypass);
        } else {
            doc.ContEQCancelled(0);
        }
    }
};
}  // namespace

TEST_F(EditFixture, AutoSendCancelRestoresAndSendsAgain)
{
    app.m_bAutoSend = 1;
    dialogs.cont = [&](ContDialogInit& dlg) {
        EXPECT_EQ(dlg.m_pDoc, &doc);
        EXPECT_EQ(dlg.m_nCont, 0);
        EXPECT_EQ(dlg.m_strName, "Controller 1");
        EXPECT_EQ(dlg.m_bKeylock, 1);
        EXPECT_EQ(dlg.m_nHiCut, 8);
        SetBass(-12);
        dlg.m_strName = "Renamed";
        return IDCANCEL;
    };
    doc.EditCont(0);
    // Two messages: the change sent during the dialog, then the restored values sent on Cancel.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"80 01 62", "80 01 6E"}));
    EXPECT_EQ(doc.m_Cont[0].level[0], 0);
    EXPECT_EQ(doc.m_Cont[0].name, "Controller 1");
    // Cancel restores both the values and the name without marking the document or telling the
    // host.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(host.modifiedChanges.empty());
}

TEST_F(EditFixture, OkWithoutAutoSendSendsOnce)
{
    app.m_bAutoSend = 0;
    dialogs.cont = [&](ContDialogInit& dlg) {
        SetBass(-12);
        // With auto send off nothing is sent during the dialog; OK then sends the change once.
        EXPECT_TRUE(Sent().empty());
        dlg.m_strName = "Left hang";
        return IDOK;
    };
    doc.EditCont(0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"80 01 62"});
    EXPECT_EQ(doc.m_Cont[0].name, "Left hang");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(host.hints.back(), HINT_REPAINT);
}

TEST_F(EditFixture, AcceptedEqualizerSurvivesOuterCancel)
{
    app.m_bAutoSend = 1;
    doc.SetModifiedFlag(true);
    dialogs.cont = [&](ContDialogInit&) {
        EqualizerDialog(4, 6, true);
        const int level[3] = {0, 0, 0};
        doc.SetContLevel(0, -20, level);
        doc.SendContGrund(0);
        return IDCANCEL;
    };
    doc.EditCont(0);
    EXPECT_EQ(doc.m_Cont[0].eq[4], 6);
    EXPECT_EQ(doc.m_Cont[0].masterLevel, 0);
    // The accepted band goes out, then the master change. Cancel restores and resends only the
    // basic values, and band 4 keeps 6.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"80 26 42", "80 00 5A", "80 00 6E"}));
    EXPECT_TRUE(doc.IsModified());  // Cancel never clears an existing mark
}

TEST_F(EditFixture, SecondEqualizerCancelsToFirstAccepted)
{
    app.m_bAutoSend = 1;
    dialogs.cont = [&](ContDialogInit&) {
        EqualizerDialog(4, 6, true);
        EqualizerDialog(4, -10, false);
        EXPECT_EQ(doc.m_Cont[0].eq[4], 6);
        return IDOK;
    };
    doc.EditCont(0);
    // The third message resends the accepted 6 after the second dialog is cancelled.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"80 26 42", "80 26 32", "80 26 42"}));
}

TEST_F(EditFixture, GroupEditCancelRestoresMembers)
{
    app.m_bAutoSend = 1;
    doc.OnGroupAdd();
    doc.m_bAssoc[0][0] = 1;
    doc.SetModifiedFlag(false);
    dialogs.grup = [&](GrupDialogInit& dlg) {
        EXPECT_EQ(dlg.m_nGrup, 0);
        EXPECT_EQ(dlg.m_strName, "Untitled");
        const int delay[3] = {0, 0, 10};
        doc.SetGrupDelay(0, 0, delay);
        doc.SendGrupGrund(0);
        dlg.m_strName = "Flown";
        return IDCANCEL;
    };
    doc.EditGrup(0);
    // Cancel restores the group's delay and name, and the restore itself is sent.
    EXPECT_EQ(doc.m_Grup[0].delay[2], 0);
    EXPECT_EQ(doc.m_Grup[0].name, "Untitled");
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);  // a band delay counts two: DAT_GRUND each way
    EXPECT_EQ(sent[0].substr(0, 8), "F0 00 02");
    EXPECT_EQ(sent[1].substr(0, 8), "F0 00 02");
    EXPECT_FALSE(doc.IsModified());

    // The same edit, accepted this time, keeps the new name and marks the document modified.
    dialogs.grup = [&](GrupDialogInit& dlg) {
        dlg.m_strName = "Flown";
        return IDOK;
    };
    doc.EditGrup(0);
    EXPECT_EQ(doc.GetGrupName(0), "Flown");
    EXPECT_TRUE(doc.IsModified());
}

// The backup holds speakerName and the values but not state or name. The restore brings back
// NO_SPEAKER_NAME and keeps "New" and state 1, and RestoreContGrund leaves the equalizer to
// RestoreContEQ.
TEST_F(EditFixture, BackupTakesNeitherStateNorName)
{
    doc.m_Cont[0].state = 1;
    doc.MakeContBackup(0);
    doc.m_Cont[0].name = "New";
    doc.m_Cont[0].speakerName = "Other";
    doc.m_Cont[0].eq[0] = 3;
    doc.RestoreContGrund(0);
    EXPECT_EQ(doc.m_Cont[0].name, "New");
    EXPECT_EQ(doc.m_Cont[0].speakerName, NO_SPEAKER_NAME);
    EXPECT_EQ(doc.m_Cont[0].eq[0], 3);
    doc.RestoreContEQ(0);
    EXPECT_EQ(doc.m_Cont[0].eq[0], 0);
    EXPECT_EQ(doc.m_Cont[0].state, 1);
}
