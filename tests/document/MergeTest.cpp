// Merge of a controller with its groups into wire values.
#include "DocFixture.h"
#include "LimitCases.h"

namespace {
// One row of the merge table: the name shown by SCOPED_TRACE, a setup that edits a freshly
// defaulted document, and checks that run against the merged wire values in m_ContSend.
struct MergeCase {
    const char* what;
    std::function<void(CFennickDoc&)> setup;  // controller 0, groups 0..2
    // Gets the merged values, which are in wire units, so its expectations include the wire
    // offsets (110 for levels, 60 for EQ bands and EQ gain), not document units.
    std::function<void(const ContValues&)> check;
};
}  // namespace

TEST_F(DocFixture, MergeTable)
{
    // With no group associated, the wire value is the document value plus the offset: master level
    // -60 + 110 = 50, while untouched level 1 and band 12 stay at 110 and 60.
    const std::vector<MergeCase> cases = {
        {"no group", [](CFennickDoc& d) { d.m_Cont[0].masterLevel = -60; },
         [](const ContValues& t) {
             EXPECT_EQ(t.masterLevel, 50);
             EXPECT_EQ(t.level[1], 110);
             EXPECT_EQ(t.eq[12], 60);
             EXPECT_EQ(t.eqGain, 60);
         }},
        {"own bypass, group adds",
         [](CFennickDoc& d) {
             d.m_Cont[0].eqBypass = 1;
             d.m_Cont[0].eq[5] = 10;
             d.m_bAssoc[0][0] = 1;
             d.m_Grup[0].eq[5] = 4;
         },
         [](const ContValues& t) {
             // Own bypass drops the controller's own band (10) but keeps the group's: 60 + 4 = 64,
             // and the controller's bypass flag is still sent.
             EXPECT_EQ(t.eq[5], 64);
             EXPECT_EQ(t.eqBypass, 1);
         }},
        {"own and group bypass",
         [](CFennickDoc& d) {
             d.m_Cont[0].eqBypass = 1;
             d.m_Cont[0].eq[5] = 10;
             d.m_bAssoc[0][0] = 1;
             d.m_Grup[0].eq[5] = 4;
             d.m_Grup[0].eqBypass = 1;
         },
         [](const ContValues& t) { EXPECT_EQ(t.eq[5], 60); }},
        {"phase inverted by two groups",
         [](CFennickDoc& d) {
             for (int g = 0; g < 2; ++g) {
                 d.m_bAssoc[0][g] = 1;
                 d.m_Grup[g].masterPhaseRev = 1;
                 d.m_Grup[g].phaseRev[1] = 1;
             }
         },
         [](const ContValues& t) {
             // Phase flags combine by parity, not by OR: two inverting groups cancel to 0, and
             // three (next case) leave 1.
             EXPECT_EQ(t.masterPhaseRev, 0);
             EXPECT_EQ(t.phaseRev[1], 0);
         }},
        {"phase inverted by three groups",
         [](CFennickDoc& d) {
             for (int g = 0; g < 3; ++g) {
                 d.m_bAssoc[0][g] = 1;
                 d.m_Grup[g].masterPhaseRev = 1;
             }
         },
         [](const ContValues& t) { EXPECT_EQ(t.masterPhaseRev, 1); }},
        {"mute only added",
         [](CFennickDoc& d) {
             d.m_Cont[0].mute[0] = 1;
             d.m_bAssoc[0][0] = 1;
             d.m_Grup[0].mute[2] = 1;
         },
         [](const ContValues& t) {
             // Mutes are ORed: own mute 0 and the group's mute 2 both appear, and output 1 stays
             // unmuted.
             EXPECT_EQ(t.mute[0], 1);
             EXPECT_EQ(t.mute[1], 0);
             EXPECT_EQ(t.mute[2], 1);
         }},
        {"clamps",
         [](CFennickDoc& d) {
             d.m_Cont[0].masterLevel = -60;
             d.m_Cont[0].eq[0] = 24;
             d.m_Cont[0].eqGain = -24;
             d.m_bAssoc[0][0] = d.m_bAssoc[0][1] = 1;
             d.m_Grup[0].masterLevel = -40;
             d.m_Grup[0].eq[0] = 24;
             d.m_Grup[1].eq[0] = 24;
             d.m_Grup[0].eqGain = -24;
             d.m_Grup[0].level[2] = 12;
             d.m_Cont[0].level[2] = 12;
         },
         [](const ContValues& t) {
             // Each sum is held at the end of its range, not wrapped: master -60 - 40 = -100 gives
             // 30, not 10; band 0 24 + 24 + 24 = 72 gives 60 + 24 = 84; EQ gain -48 gives 60 - 30
             // = 30; level 2 24 gives 110 + 12 = 122.
             EXPECT_EQ(t.masterLevel, 30);
             EXPECT_EQ(t.eq[0], 84);
             EXPECT_EQ(t.eqGain, 30);
             EXPECT_EQ(t.level[2], 122);
         }},
        {"delays not clamped",
         [](CFennickDoc& d) {
             d.m_Cont[0].masterDelay = 5512;
             d.m_bAssoc[0][2] = 1;
             d.m_Grup[2].masterDelay = 5512;
             d.m_Grup[2].delay[0] = 254;
         },
         [](const ContValues& t) {
             // Delays are added with no clamp in the merge: 5512 + 5512 = 11024, and band delay 0
             // is 0 + 254 = 254.
             EXPECT_EQ(t.masterDelay, 11024);
             EXPECT_EQ(t.delay[0], 254);
         }},
        {"hi cut with Expert Sub",
         [](CFennickDoc& d) {
             d.m_Cont[0].expertSub = 1;
             d.m_Cont[0].state = 1;
         },
         [](const ContValues& t) {
             // With expertSub set, the merged hi cut is 0x48 (72), and the state field is sent as
             // 0 whatever the document holds.
             EXPECT_EQ(t.hiCut, 0x48);
             EXPECT_EQ(t.state, 0);
         }},
        {"group not used still merges when associated",
         [](CFennickDoc& d) {
             d.m_bAssoc[0][7] = 1;
             d.m_Grup[7].level[0] = -6;
         },
         [](const ContValues& t) { EXPECT_EQ(t.level[0], 104); }},
    };
    // Each case gets its own document so setups cannot leak between rows; the trace is pushed
    // after the merge, so it tags only the failures from check.
    for (const MergeCase& c : cases) {
        CFennickDoc d(app);
        d.LoadContDefault();
        c.setup(d);
        d.CalcContValues(0);
        SCOPED_TRACE(c.what);
        c.check(d.m_ContSend);
    }
}

TEST(CopyContValues, TakesEverythingButStateAndReducesHiCut)
{
    // The source is filled with values unlike the destination's, so each copied field can be told
    // apart after the call.
    ContValues src;
    src.state = 2;
    src.name = "Left Stack";
    // The string has 19 characters, including trailing NULs; the size check below shows they are
    // kept and not cut at the first NUL.
    src.speakerName = std::string("Sub 218         \0\0\0", 19);
    src.hiCut = 72;
    src.expertSub = 1;
    src.eq[30] = 7;
    src.mute[2] = 1;
    src.keylock = 1;
    ContValues dst;
    dst.state = 1;
    CFennickDoc::CopyContValues(src, &dst);
    // The destination keeps its own state (1), not the source's 2.
    EXPECT_EQ(dst.state, 1);
    EXPECT_EQ(dst.name, "Left Stack");
    EXPECT_EQ(dst.speakerName.size(), 19u);
    // Hi cut is reduced on copy: 72 becomes 8, which is 64 less.
    EXPECT_EQ(dst.hiCut, 8);
    EXPECT_EQ(dst.expertSub, 1);
    EXPECT_EQ(dst.eq[30], 7);
    EXPECT_EQ(dst.mute[2], 1);
    EXPECT_EQ(dst.keylock, 1);
}

// Values of a damaged or hostile program file anywhere in 32 bits: every merged value reaches
// the clamp on its own side, and every data byte of the full data set stays below 0x80.
TEST_F(DocFixture, MergedValuesAtThe32BitLimits)
{
    // Only controller 0 is online; groups 0 and 1 are associated so the limit values can come from
    // the controller and from both groups.
    Online({0});
    for (const LimitCase& c : ValuesAtThe32BitLimits()) {
        SCOPED_TRACE(c.what);
        CFennickDoc d(app);
        d.LoadContDefault();
        d.m_bAssoc[0][0] = d.m_bAssoc[0][1] = 1;
        c.setup(d.m_Cont[0], d.m_Grup[0], d.m_Grup[1]);
        // Clearing the sent-once flag makes SendContAll emit the full setup block rather than
        // single changes, so every value can be checked at a fixed offset.
        app.m_bSentOnce[0] = 0;
        d.SendContAll(0);
        const std::vector<CByteArray> sent = SplitMessages(link.TakeBytes());
        ASSERT_EQ(sent.size(), 1u);
        const CByteArray& setup = sent[0];
        ASSERT_EQ(setup.size(), size_t(LEN_DAT_SETUP));
        // Each limit case gives expected bytes at known offsets of the setup block.
        for (const auto& [offset, byte] : c.bytes)
            EXPECT_EQ(setup[offset], byte) << "offset " << offset;
        // Starts at 1 and stops one short of the end to skip the F0 start and F7 end bytes, which
        // are above 0x7F by design.
        for (size_t k = 1; k + 1 < setup.size(); ++k)
            EXPECT_LT(setup[k], 0x80) << "offset " << k;
    }
}
