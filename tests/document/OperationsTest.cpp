// Groups, selection, associations and solo.
#include "DocFixture.h"

namespace {
struct OpsFixture : DocFixture {
    // Every controller is online and sent once, and Sent() drains the port, so each test sees only
    // the messages its own changes cause.
    OpsFixture()
    {
        Defaults();
        Online({0, 1, 2, 3, 4, 5});
        for (int n = 0; n < 6; ++n) {
            doc.SendContAll(n);
        }
        Sent();
    }
    // Adds groups through the document's own command, so slots, names and the modified flag are
    // set as a user would set them.
    void AddGroups(int count)
    {
        for (int k = 0; k < count; ++k)
            doc.OnGroupAdd();
    }
};
}  // namespace

TEST_F(OpsFixture, AddTakesLowestFreeSlot)
{
    AddGroups(5);
    EXPECT_EQ(doc.GetGrupCount(), 5);
    doc.OnGroupAdd();
    // The stored name is "Untitled", but GetGrupName shows "Group 6" (slot 5 plus one) until the
    // name is changed.
    EXPECT_EQ(doc.m_Grup[5].name, "Untitled");
    EXPECT_EQ(doc.GetGrupName(5), "Group 6");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(host.hints.back(), HINT_LAYOUT);
    doc.m_Grup[5].name = "Delay line";
    EXPECT_EQ(doc.GetGrupName(5), "Delay line");
}

TEST_F(OpsFixture, AddBeyond32Refused)
{
    AddGroups(32);
    // The modified flag is cleared so the check below shows that a refused add leaves the document
    // unmodified.
    doc.SetModifiedFlag(false);
    doc.OnGroupAdd();
    EXPECT_EQ(ui.BoxTexts().back(), "More than 32 Groups\nare not possible !");
    EXPECT_EQ(ui.Boxes().back().type, unsigned(MB_OK | MB_ICONHAND));
    EXPECT_EQ(doc.GetGrupCount(), 32);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(OpsFixture, DeleteShiftsLaterGroupsWithMembers)
{
    AddGroups(5);
    // Group 2 holds controller 1 with a -10 level offset, already sent; groups 3 and 4 have
    // members so their shift can be checked.
    doc.m_Grup[2].masterLevel = -10;
    doc.m_bAssoc[1][2] = 1;
    doc.SendContAll(1);
    doc.m_Grup[3].name = "Fills";
    doc.m_bAssoc[4][3] = 1;
    doc.m_bAssoc[5][4] = 1;
    Sent();
    doc.SelectGrup(2);
    doc.SetModifiedFlag(false);
    doc.OnGroupDelete();
    // The member is first sent without the group's offset.
    EXPECT_EQ(Sent(), std::vector<std::string>{"81 00 6E"});
    EXPECT_EQ(doc.m_Grup[2].name, "Fills");
    // Group 3 ("Fills") and group 4 each move down one slot along with their members'
    // associations; the old top slot 4 ends up free and unassociated.
    EXPECT_EQ(doc.m_bAssoc[4][2], 1);
    EXPECT_EQ(doc.m_bAssoc[5][3], 1);
    EXPECT_EQ(doc.m_bAssoc[4][3], 0);
    EXPECT_EQ(doc.m_Grup[4].used, 0);
    EXPECT_EQ(doc.m_bAssoc[5][4], 0);
    EXPECT_EQ(doc.GetGrupCount(), 4);
    // Deleting also clears selection marks, so no group is left in a selected or member state.
    for (int g = 0; g < GRUP_MAX; ++g)
        EXPECT_EQ(doc.GetGrupState(g), 0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(OpsFixture, DeleteLastSlot)
{
    AddGroups(32);
    doc.m_bAssoc[0][31] = 1;
    doc.m_Grup[31].masterMute = 1;
    doc.SendContAll(0);
    Sent();
    doc.SelectGrup(31);
    doc.OnGroupDelete();
    // Parameter 0C holds the mute flags; 00 shows the master mute that came only from group 31 is
    // gone.
    EXPECT_EQ(Sent(), std::vector<std::string>{"80 0C 00"});
    EXPECT_EQ(doc.m_Grup[31].used, 0);
    EXPECT_EQ(doc.m_bAssoc[0][31], 0);
}

TEST_F(OpsFixture, DeleteWithoutSelection)
{
    AddGroups(2);
    doc.SetModifiedFlag(false);
    doc.OnGroupDelete();
    EXPECT_EQ(ui.BoxTexts().back(), "There is no Group selected !\nSelect a Group before !");
    EXPECT_EQ(ui.Boxes().back().type, unsigned(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetGrupCount(), 2);
}

TEST_F(OpsFixture, SelectionAndToggles)
{
    AddGroups(3);
    doc.m_bAssoc[2][1] = 1;
    doc.SelectCont(2);
    // Selecting a controller marks it with state 1 and the groups it belongs to with state 2.
    EXPECT_EQ(doc.GetContState(2), 1);
    EXPECT_EQ(doc.GetGrupState(1), 2);
    int c = -1;
    EXPECT_TRUE(doc.GetSelectedCont(c));
    EXPECT_EQ(c, 2);

    doc.m_Grup[0].masterLevel = 4;
    doc.ToggleGrupOfCont(2, 0);
    EXPECT_EQ(doc.m_bAssoc[2][0], 1);
    EXPECT_EQ(doc.GetGrupState(0), 2);
    // Associating group 0 adds its +4 at once: 110 + 4 = 114 = 0x72 for controller 2's master
    // level.
    EXPECT_EQ(Sent(), std::vector<std::string>{"82 00 72"});

    doc.ClearSelection();
    c = -1;
    EXPECT_FALSE(doc.GetSelectedCont(c));
    EXPECT_EQ(c, -1);
    doc.SelectGrup(0);
    doc.ToggleContOfGrup(2, 0);
    EXPECT_EQ(doc.m_bAssoc[2][0], 0);
    EXPECT_EQ(doc.GetContState(2), 0);
    // Taking controller 2 out of selected group 0 removes the offset again (0x6E = 110) and clears
    // the controller's member mark.
    EXPECT_EQ(Sent(), std::vector<std::string>{"82 00 6E"});
    EXPECT_EQ(host.hints.back(), HINT_REPAINT);
}

TEST_F(OpsFixture, TogglesRefusedWhileLocked)
{
    AddGroups(1);
    app.m_bGroupLock = 1;
    doc.SetModifiedFlag(false);
    doc.ToggleGrupOfCont(0, 0);
    doc.ToggleContOfGrup(0, 0);
    EXPECT_EQ(doc.m_bAssoc[0][0], 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(doc.IsModified());
    // Each refused toggle shows its own message, so two toggles give two boxes.
    ASSERT_EQ(ui.BoxTexts().size(), 2u);
    EXPECT_EQ(ui.BoxTexts()[0],
              "Associations of controllers\nand groups are locked.\nUnlock it in menu \"Group\".");
}

TEST_F(OpsFixture, ControllerSoloMutesOthersAndRestores)
{
    doc.m_Cont[3].masterMute = 1;
    doc.SendContAll(3);
    Sent();
    doc.SetContSolo(1, 1);
    // Controller 3 is already muted and controller 1 is the solo, so only 0, 2, 4 and 5 get the
    // mute flag (08 in parameter 0C).
    EXPECT_EQ(Sent(), (std::vector<std::string>{"80 0C 08", "82 0C 08", "84 0C 08", "85 0C 08"}));
    EXPECT_EQ(doc.m_Cont[1].masterMute, 0);
    doc.SetContSolo(1, 0);
    // Ending the solo unmutes only the controllers that solo muted; controller 3 keeps its own
    // mute, and solo never marks the document modified.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"80 0C 00", "82 0C 00", "84 0C 00", "85 0C 00"}));
    EXPECT_EQ(doc.m_Cont[3].masterMute, 1);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(OpsFixture, GroupSoloNamesMutedMembers)
{
    AddGroups(1);
    for (int n : {0, 2, 3})
        doc.m_bAssoc[n][0] = 1;
    doc.m_Cont[0].masterMute = 1;
    doc.m_Cont[3].masterMute = 1;
    doc.m_Cont[5].masterMute = 1;
    doc.SetGrupSolo(0, 1);
    // Members 0 and 3 were muted before the solo; they are listed by number plus one ("1, 4").
    // Non-member 5 is muted too but not listed.
    EXPECT_EQ(ui.BoxTexts().back(),
              "Attention !!!\n\nController(s) in this group muted.\n\nChannel(s): 1, 4");
    // The non-member 1 is muted by the solo, and member 0 keeps its mute instead of being unmuted.
    EXPECT_EQ(doc.m_Cont[1].masterMute, 1);
    EXPECT_EQ(doc.m_Cont[0].masterMute, 1);
    ui.Clear();
    doc.SetGrupSolo(0, 0);
    EXPECT_TRUE(ui.BoxTexts().empty());
    // Ending the solo unmutes controller 1, which solo muted, but leaves controller 5 with the
    // mute it had before; no message is shown this time.
    EXPECT_EQ(doc.m_Cont[1].masterMute, 0);
    EXPECT_EQ(doc.m_Cont[5].masterMute, 1);
}
