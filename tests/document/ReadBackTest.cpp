// Read-back from the controllers, speaker matching, program copy and a new program.
#include "DocFixture.h"

namespace {
struct ReadFixture : DocFixture {
    ReadFixture()
    {
        Defaults();
        for (int n = 0; n < CONT_MAX; ++n) {
            // Slot 0 of every filter list holds the no-speaker name and the other slots are blank,
            // so a match can come only from a slot a test sets.
            app.m_strContFilter[n][0] = NO_SPEAKER_NAME;
            for (int k = 1; k < FILT_SLOTS; ++k)
                app.m_strContFilter[n][k] = std::string(16, ' ');
        }
    }
    void SetFilter(int n, int k, const std::string& name18)
    {
        // Filter entries are stored as the 18-character name followed by a NUL.
        app.m_strContFilter[n][k] = name18 + '\0';
    }
};
}  // namespace

TEST_F(ReadFixture, LoadControllerValuesResetsAndRequestsPresent)
{
    Online({2, 6});
    doc.OnGroupAdd();
    for (int n : {1, 2, 6})
        doc.m_bAssoc[n][0] = 1;
    doc.m_Cont[4].masterLevel = -8;
    doc.m_Cont[4].name = "Kept";
    doc.SelectCont(1);
    doc.SetModifiedFlag(false);
    ui.QueueAnswer(IDYES);
    doc.OnLoadControllerValues();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    // Value requests (C0 plus the index, then 15) go only to the online controllers 2 and 6.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"C2 15", "C6 15"}));
    // Values are reset to defaults but names are kept; associations are cleared only for
    // controllers that will be read back (2 and 6), so absent controller 1 keeps its group.
    EXPECT_EQ(doc.m_Cont[4].masterLevel, 0);
    EXPECT_EQ(doc.m_Cont[4].name, "Kept");
    EXPECT_EQ(doc.m_bAssoc[1][0], 1);
    EXPECT_EQ(doc.m_bAssoc[2][0], 0);
    EXPECT_EQ(doc.m_bAssoc[6][0], 0);
    EXPECT_EQ(doc.GetContState(1), 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(ui.StatusTexts(),
              (std::vector<std::string>{"Please wait - Loading controller values to PC.", "Ready."}));
}

TEST_F(ReadFixture, LoadControllerValuesNo)
{
    doc.m_Cont[4].masterLevel = -8;
    // Answering No leaves every value as it was.
    ui.QueueAnswer(IDNO);
    doc.OnLoadControllerValues();
    EXPECT_EQ(doc.m_Cont[4].masterLevel, -8);
}

TEST_F(ReadFixture, ReloadValuesAreClampedNamedAndSent)
{
    Online({3});
    doc.m_Cont[3].name = "Delay tower";
    // The parked values are set out of the document's ranges to show that reloading clamps them.
    ContValues& got = app.m_LastSent[3];  // as the decoder parks it: document units
    got = doc.m_Cont[3];
    got.name = "Controller 4";
    got.masterLevel = -70;
    got.level[1] = 13;
    got.eq[0] = 30;
    got.eq[1] = -40;
    got.eqGain = 25;
    got.delay[2] = 300;
    got.speakerType = 2;
    app.m_bSentOnce[3] = 1;
    doc.SetContReloadValues(3);
    const ContValues& r = doc.m_Cont[3];
    // The controller's own name is kept, not the one the device reported; master level is held at
    // -60, level at 12, bands at +24 and -36, EQ gain at 24; delay and speaker type pass through.
    EXPECT_EQ(r.name, "Delay tower");
    EXPECT_EQ(r.masterLevel, -60);
    EXPECT_EQ(r.level[1], 12);
    EXPECT_EQ(r.eq[0], 24);
    EXPECT_EQ(r.eq[1], -36);
    EXPECT_EQ(r.eqGain, 24);
    EXPECT_EQ(r.delay[2], 300);
    EXPECT_EQ(r.speakerType, 2);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The clamped values differ from the parked copy, so a full data set goes to controller 3 at
    // once.
    EXPECT_EQ(sent[0].substr(0, 8), "F0 03 00");
}

TEST_F(ReadFixture, SelectFilterMatching)
{
    Online({0});
    SetFilter(0, 3, "Top 12            ");
    SetFilter(0, 4, "Top 12 Mk2        ");
    SetFilter(0, 5, "Top 12          xx");
    // The no-speaker name maps to slot 0 with no message.
    EXPECT_EQ(doc.SelectFilter(0, NO_SPEAKER_NAME), 0);
    // Only the first 16 characters are compared and the lowest matching slot wins: slots 3 and 5
    // both match, and 3 is returned.
    EXPECT_EQ(doc.SelectFilter(0, std::string("Top 12          zz") + '\0'), 3);
    EXPECT_EQ(doc.SelectFilter(0, "Top 12 Mk2        "), 4);
    EXPECT_TRUE(ui.Boxes().empty());

    // Controller 1 is not online, so the lookup gives slot 0 without a message.
    EXPECT_EQ(doc.SelectFilter(1, "Top 12 Mk2"), 0);  // not present: no message
    EXPECT_TRUE(ui.Boxes().empty());

    const std::string longName = "Sub 218" + std::string(300, ' ') + '\0' + "tail";
    // A name with no match gives slot 0 and a message for an online controller; the message shows
    // the name without its trailing spaces, and the controller number plus one.
    EXPECT_EQ(doc.SelectFilter(0, longName), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Speaker type Sub 218 is not\navailable in controller 1.");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONHAND));

    // A name held in single bytes reaches the message as text: 0xFC is shown as "ü".
    ui.Clear();
    EXPECT_EQ(doc.SelectFilter(0, "L\xFC" "fter 18         "), 0);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{
                                 "Speaker type L\xC3\xBC" "fter 18 is not\navailable in controller 1."});
}

TEST_F(ReadFixture, UpdateFiltersKeepsNames)
{
    Online({0, 1});
    SetFilter(0, 7, "Top 12            ");
    doc.m_Cont[0].speakerName = "Top 12            ";
    doc.m_Cont[1].speakerName = "Top 12            ";
    doc.m_Cont[2].speakerName = "Top 12            ";
    // UpdateFilters matches each controller's speaker name against its own filter list.
    doc.UpdateFilters();
    EXPECT_EQ(doc.m_Cont[0].speakerType, 7);
    // Online controller 1 has no matching slot, so its type drops to 0 while its name is kept and
    // a message is shown; offline controller 2 also gets type 0 but no message.
    EXPECT_EQ(doc.m_Cont[1].speakerType, 0);
    EXPECT_EQ(doc.m_Cont[1].speakerName, "Top 12            ");
    EXPECT_EQ(doc.m_Cont[2].speakerType, 0);
    EXPECT_EQ(ui.Boxes().size(), 1u);  // controller 2 only; 3 is not present
}

TEST_F(ReadFixture, CopyIntoAnotherProgram)
{
    Online({0, 1});
    doc.OnGroupAdd();
    doc.m_Grup[0].name = "Mains";
    doc.m_Grup[0].masterLevel = -6;
    doc.m_bAssoc[1][0] = 1;
    doc.m_Cont[0].name = "Left";
    doc.m_Cont[1].eq[3] = 5;
    doc.SelectCont(1);
    // The selected controller 1 is copied along with all other controllers, groups and
    // associations.
    doc.OnCopyProgram();
    EXPECT_TRUE(app.IsProgramCopied());

    // The second document shares the app, and so the port and the copied program, but reports to
    // its own host.
    CFennickDoc other(app);
    RecordingHost otherHost;
    other.SetHost(&otherHost);
    other.LoadContDefault();
    other.m_bValid = 1;
    for (int n = 0; n < 2; ++n)
        other.SendContAll(n);
    Sent();
    // Inserting brings in names, groups and associations, clears selection marks, marks the
    // document modified and fires one program change.
    other.OnInsertProgram();
    EXPECT_EQ(other.m_Cont[0].name, "Left");
    EXPECT_EQ(other.GetGrupName(0), "Mains");
    EXPECT_EQ(other.m_bAssoc[1][0], 1);
    EXPECT_EQ(other.GetContState(1), 0);
    EXPECT_EQ(other.GetGrupState(0), 0);
    EXPECT_TRUE(other.IsModified());
    EXPECT_EQ(otherHost.programChanges, 1);
    EXPECT_EQ(otherHost.hints.back(), HINT_LAYOUT);
    // Controller 1 gets the group's level and its own band: two single messages.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"81 00 68", "81 25 41"}));

    // Copy, change, insert into the same program: the value returns.
    doc.m_Cont[1].eq[3] = 0;
    // The copy is held by the app, so pasting into the source document restores the value it had
    // when copied.
    doc.OnInsertProgram();
    EXPECT_EQ(doc.m_Cont[1].eq[3], 5);
}

TEST_F(ReadFixture, NewProgramOnlineChoices)
{
    Online({1});
    int offered = -1;
    // Records the choice the dialog is opened with, then cancels; with a controller online it is
    // offered as 1.
    dialogs.neuesProgramm = [&](int& choice) {
        offered = choice;
        return IDCANCEL;
    };
    {
        CFennickDoc d(app);
        d.SetDialogs(&dialogs);
        EXPECT_FALSE(d.OnNewDocument());
        EXPECT_EQ(offered, 1);
    }
    // Choice 0 asks for default values, which needs a Yes on the warning that follows.
    dialogs.neuesProgramm = [](int& choice) {
        choice = 0;
        return IDOK;
    };
    {
        CFennickDoc d(app);
        d.SetDialogs(&dialogs);
        ui.QueueAnswer(IDNO);
        EXPECT_FALSE(d.OnNewDocument());
        EXPECT_EQ(ui.Boxes().back().text,
                  "All current settings of controllers will be lost.\n\nAre you sure you want to "
                  "set default values ?");
        EXPECT_EQ(ui.Boxes().back().type, unsigned(MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2));
        ui.QueueAnswer(IDYES);
        // The default program is valid, is not read from controllers, and has hi cut 8.
        EXPECT_TRUE(d.OnNewDocument());
        EXPECT_TRUE(d.IsValid());
        EXPECT_FALSE(d.TestReadFromCont());
        EXPECT_EQ(d.m_Cont[0].hiCut, 8);
    }
    // Keeps the offered choice (1), which reads values from the online controllers.
    dialogs.neuesProgramm = [](int&) { return IDOK; };
    {
        CFennickDoc d(app);
        RecordingHost h;
        d.SetHost(&h);
        d.SetDialogs(&dialogs);
        EXPECT_TRUE(d.OnNewDocument());
        // Only online controller 1 gets a value request; the read leaves the document unmodified
        // and turns the wait cursor on, then off.
        EXPECT_EQ(Sent(), std::vector<std::string>{"C1 15"});
        EXPECT_FALSE(d.IsModified());
        EXPECT_EQ(h.waitCursor, (std::vector<bool>{true, false}));
        // Its first program change sends nothing; the next one does.
        d.RunProgramChange();
        EXPECT_TRUE(Sent().empty());
        d.RunProgramChange();
        EXPECT_EQ(Sent().size(), 1u);
    }
}
