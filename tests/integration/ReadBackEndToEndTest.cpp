// Values read back from the controllers, end to end: the program asks the simulated
// controllers for their data sets, the receive thread parks the answers, and the UI thread's
// idle turn takes them into the active program, clamps them and sends them back.
#include <gtest/gtest.h>

#include "ChainRig.h"
#include "WireKinds.h"
#include "document/FennickDoc.h"
#include "link/Startup.h"

namespace {

// The new-program dialog, answered with the choice `choice`.
class NewProgramChoice : public IDocumentDialogs {
public:
    explicit NewProgramChoice(int choice) : m_nChoice(choice) {}
    int DoModalCont(ContDialogInit&) override { return IDCANCEL; }
    int DoModalGruppe(GrupDialogInit&) override { return IDCANCEL; }
    int DoModalNeuesProgramm(int& choice) override
    {
        offered = choice;
        choice = m_nChoice;
        return IDOK;
    }
    int offered = -1;

private:
    int m_nChoice;
};

// Values of controller n that differ from the defaults and from every other controller's,
// all within the editors' ranges.
ContValues Distinct(int n)
{
    ContValues v;
    v.keylock = 1;
    v.midHighOnly = n % 2;
    v.hiCut = 10 + n;
    v.hiCutSlope = 1 + n % 2;
    v.speakerName = NO_SPEAKER_NAME;
    v.input = 1 + n % 3;
    for (int b = 0; b < EQ_BANDS; ++b)
        v.eq[b] = (b + n) % 13 - 6;
    v.eqGain = -5 - n;
    v.masterLevel = -12 - n;
    v.level[0] = 3;
    v.level[1] = -6 - n;
    v.level[2] = 12;
    v.masterDelay = 1000 + n;
    v.delay[0] = 10;
    v.delay[1] = 200 + n;
    v.delay[2] = 254;
    v.masterPhaseRev = 1;
    v.phaseRev[1] = 1;
    v.mute[2] = 1;
    return v;
}

// Every value a read-back carries.
void ExpectSameValues(const ContValues& got, const ContValues& want)
{
    EXPECT_EQ(got.keylock, want.keylock);
    EXPECT_EQ(got.bassOnly, want.bassOnly);
    EXPECT_EQ(got.midHighOnly, want.midHighOnly);
    EXPECT_EQ(got.expertSub, want.expertSub);
    EXPECT_EQ(got.hiCut, want.hiCut);
    EXPECT_EQ(got.hiCutSlope, want.hiCutSlope);
    EXPECT_EQ(got.speakerType, want.speakerType);
    EXPECT_EQ(got.input, want.input);
    for (int b = 0; b < EQ_BANDS; ++b)
        EXPECT_EQ(got.eq[b], want.eq[b]) << "band " << b;
    EXPECT_EQ(got.eqGain, want.eqGain);
    EXPECT_EQ(got.masterLevel, want.masterLevel);
    EXPECT_EQ(got.masterDelay, want.masterDelay);
    EXPECT_EQ(got.masterPhaseRev, want.masterPhaseRev);
    EXPECT_EQ(got.masterMute, want.masterMute);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got.level[i], want.level[i]) << "output " << i;
        EXPECT_EQ(got.delay[i], want.delay[i]) << "output " << i;
        EXPECT_EQ(got.phaseRev[i], want.phaseRev[i]) << "output " << i;
        EXPECT_EQ(got.mute[i], want.mute[i]) << "output " << i;
    }
}

// Online at start-up with controllers 3 and 7 in the loop.
struct ReadBackEndToEnd : ::testing::Test {
    ThreadedRig rig{{3, 7}};

    void SetUp() override
    {
        rig.app.m_nFileVersion = 2;
        StartupScanPorts(rig.app);
        StartupConnect(rig.app);
        ASSERT_EQ(rig.app.GetNumPresentControllers(), 2);
    }
    // Another program sends `values` to controller n: its full data set.
    void StoreInController(int n, const ContValues& values)
    {
        CFennickDoc program(rig.app);
        program.LoadContDefault();
        program.m_bValid = 1;
        program.m_Cont[n] = values;
        rig.app.m_bSentOnce[n] = 0;
        program.SendContAll(n);
        ASSERT_EQ(rig.app.WaitContReady(n), 1);
    }
    // The data sets the chain received since its log was cleared, by channel.
    std::vector<int> DataSetsTo()
    {
        std::vector<int> channels;
        for (const auto& m : rig.chain().Received()) {
            if (m.size() == 54 && m[0] == 0xF0 && m[2] == 0x00)
                channels.push_back(m[1]);
        }
        return channels;
    }
};

} // namespace

TEST_F(ReadBackEndToEnd, NewProgramFromTheControllersTakesTheirValuesOnTheIdleTurn)
{
    ContValues v3 = Distinct(3), v7 = Distinct(7);
    v7.masterLevel = -70;  // outside the editors' range: clamped when taken over
    v7.eq[4] = 30;
    StoreInController(3, v3);
    StoreInController(7, v7);
    const auto stored3 = rig.chain().GetDataSet(3);

    CFennickDoc doc(rig.app);
    NewProgramChoice dialogs(1);  // "Load Controller Values"
    doc.SetDialogs(&dialogs);
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(dialogs.offered, 1);
    EXPECT_TRUE(doc.IsValid());
    EXPECT_FALSE(doc.IsModified());

    // The answers are parked for the idle turn; the program still holds the defaults.
    CFennickDoc defaults(rig.app);
    defaults.LoadContDefault();
    for (int n : {3, 7}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rig.app.m_bReloadDone[n], 1);
        ExpectSameValues(doc.m_Cont[n], defaults.m_Cont[n]);
    }

    rig.app.m_pActiveDoc = &doc;
    rig.chain().ClearLog();
    LinkIdleWork(rig.app);

    v7.masterLevel = -60;
    v7.eq[4] = 24;
    ExpectSameValues(doc.m_Cont[3], v3);
    ExpectSameValues(doc.m_Cont[7], v7);
    EXPECT_EQ(doc.m_Cont[3].name, defaults.m_Cont[3].name);  // never taken from a controller
    EXPECT_EQ(rig.app.m_bReloadDone[3] + rig.app.m_bReloadDone[7], 0);
    // Each controller got its values back as a full data set, the clamped ones included.
    EXPECT_EQ(DataSetsTo(), (std::vector<int>{3, 7}));
    EXPECT_EQ(rig.chain().GetDataSet(3), stored3);
    EXPECT_EQ(rig.chain().GetDataSet(7)[3], -60 + LEVEL_WIRE_OFFSET);
    EXPECT_EQ(rig.chain().GetDataSet(7)[20 + 1 + 4], 24 + EQ_WIRE_OFFSET);
    // Read from the controllers: its first program change neither matches nor sends.
    EXPECT_TRUE(doc.TestReadFromCont());
    EXPECT_TRUE(rig.ui.Boxes().empty());
    rig.app.m_pActiveDoc = nullptr;
}

TEST_F(ReadBackEndToEnd, LoadControllerValuesToPcResetsTheProgramAndTakesWhatThePresentOnesHold)
{
    const ContValues v3 = Distinct(3), v7 = Distinct(7);
    StoreInController(3, v3);
    StoreInController(7, v7);

    CFennickDoc doc(rig.app);
    doc.LoadContDefault();
    doc.m_bValid = 1;
    doc.OnGroupAdd();
    for (int n : {1, 3, 7})
        doc.m_bAssoc[n][0] = 1;
    doc.m_Cont[12].masterLevel = -8;
    doc.SelectCont(1);
    rig.app.m_pActiveDoc = &doc;
    rig.ui.QueueAnswer(IDYES);
    doc.OnLoadControllerValues();

    EXPECT_EQ(rig.ui.Captions(), std::vector<std::string>{"Warning !"});
    EXPECT_EQ(doc.m_Cont[12].masterLevel, 0);  // absent: the defaults only
    EXPECT_EQ(doc.m_bAssoc[1][0], 1);
    EXPECT_EQ(doc.m_bAssoc[3][0], 0);
    EXPECT_EQ(doc.m_bAssoc[7][0], 0);
    EXPECT_EQ(doc.GetContState(1), 0);
    EXPECT_TRUE(doc.IsModified());

    LinkIdleWork(rig.app);
    ExpectSameValues(doc.m_Cont[3], v3);
    ExpectSameValues(doc.m_Cont[7], v7);
    EXPECT_EQ(doc.m_Cont[12].masterLevel, 0);
    EXPECT_EQ(rig.ui.BoxTexts().size(), 1u);  // the question only
    rig.app.m_pActiveDoc = nullptr;
}

TEST_F(ReadBackEndToEnd, ValuesReadBackWithoutAnActiveProgramAreDropped)
{
    StoreInController(3, Distinct(3));
    CFennickDoc doc(rig.app);
    NewProgramChoice dialogs(1);
    doc.SetDialogs(&dialogs);
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(rig.app.m_bReloadDone[3], 1);

    rig.chain().ClearLog();
    LinkIdleWork(rig.app);  // no program active
    EXPECT_EQ(rig.app.m_bReloadDone[3], 0);
    EXPECT_TRUE(DataSetsTo().empty());

    rig.app.m_pActiveDoc = &doc;
    LinkIdleWork(rig.app);  // nothing left to take over
    EXPECT_EQ(doc.m_Cont[3].masterLevel, 0);
    rig.app.m_pActiveDoc = nullptr;
}
