// Settings messages as bytes at the port, through the real send engine.
#include "DocFixture.h"
#include "document/DocWire.h"

namespace {

// Joins copies of item with single spaces, matching the format of Hex().
std::string Repeat(const std::string& item, int times)
{
    std::string s;
    for (int k = 0; k < times; ++k)
        s += (s.empty() ? "" : " ") + item;
    return s;
}

// The 17 data bytes of a defaulted basic block: four levels at 110 (6E), zeros, then 08 and 14.
const std::string GRUND_DEFAULTS = "6E 6E 6E 6E 00 00 00 00 00 00 00 00 00 08 14 00 00";

struct SendFixture : DocFixture {
    SendFixture()
    {
        Defaults();
        Online({0, 2, 5});
    }
    // Sends the defaults once so that later sends compare against them.
    void SendDefaults(int i)
    {
        doc.SendContAll(i);
        Sent();
    }
};

}  // namespace

TEST_F(SendFixture, WorkedBlocksOfTheDefaults)
{
    doc.CalcContValues(0);
    // The third byte picks the block: 02 for basic values and 0A for EQ gain plus the 32 flat
    // bands (3C = 60); the byte before F7 varies with the contents.
    EXPECT_EQ(Hex(docwire::BuildDatGrund(0, doc.m_ContSend)), "F0 00 02 " + GRUND_DEFAULTS + " 46 F7");
    EXPECT_EQ(Hex(docwire::BuildLevPeq(0, doc.m_ContSend)), "F0 00 0A 3C " + Repeat("3C", 31) + " 7A F7");

    doc.SendContAll(0);
    // The first send of a controller is the full data set (third byte 00): the basic bytes
    // followed by the EQ bytes in a single message.
    EXPECT_EQ(Sent(), std::vector<std::string>{"F0 00 00 " + GRUND_DEFAULTS + " 3C " +
                                               Repeat("3C", 31) + " 44 F7"});
    EXPECT_EQ(app.m_bSentOnce[0], 1);
    // The copy keeps wire values: master level 0 is stored as 110.
    EXPECT_EQ(app.m_LastSent[0].masterLevel, 110);
}

TEST_F(SendFixture, SingleParameterOrBlockByCount)
{
    SendDefaults(2);
    doc.m_Cont[2].level[0] = -12;
    doc.SendContGrund(2);
    // One changed value goes as a single: controller 2, parameter 01 (level 0), 110 - 12 = 98 =
    // 0x62.
    EXPECT_EQ(Sent(), std::vector<std::string>{"82 01 62"});

    doc.m_Cont[2].level[0] = 0;
    doc.SendContAll(2);
    Sent();
    // 300 splits into 7-bit halves: 300 >> 7 = 2, 300 & 127 = 44 = 0x2C.
    doc.m_Cont[2].masterDelay = 300;
    doc.SendContGrund(2);
    auto grund = Sent();
    ASSERT_EQ(grund.size(), 1u);
    EXPECT_EQ(grund[0].substr(0, 8), "F0 02 02");
    // SendContGrund sends a basic block for the two delay bytes, which are bytes 7 and 8 of the
    // message.
    EXPECT_EQ(grund[0].substr(21, 5), "02 2C");  // master delay high, low

    doc.m_Cont[2].masterDelay = 0;
    doc.SendContAll(2);
    Sent();
    doc.m_Cont[2].masterDelay = 300;
    doc.SendContAll(2);
    // SendContAll allows two singles, so the same change goes as parameters 04 and 05.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"82 04 02", "82 05 2C"}));
}

// Thresholds: a block goes when singles would be more than 1 (basic or EQ) or 2 (all).
TEST_F(SendFixture, Thresholds)
{
    struct Case {
        const char* what;
        std::function<void(ContValues&)> change;
        void (CFennickDoc::*send)(int);
        // Each expected string is compared only over its own length, so "F0 00 00" checks just the
        // block header.
        std::vector<std::string> expected;  // "" prefix match on the block's first bytes
    };
    const std::vector<Case> cases = {
        {"all: one band delay", [](ContValues& c) { c.delay[1] = 200; }, &CFennickDoc::SendContAll,
         {"80 08 01", "80 09 48"}},
        {"all: level and band", [](ContValues& c) { c.level[2] = 4; c.eq[3] = 2; },
         &CFennickDoc::SendContAll, {"80 03 72", "80 25 3E"}},
        {"all: three units", [](ContValues& c) { c.level[2] = 4; c.eq[3] = 2; c.eqGain = 1; },
         &CFennickDoc::SendContAll, {"F0 00 00"}},
        {"grund: one band delay", [](ContValues& c) { c.delay[0] = 1; },
         &CFennickDoc::SendContGrund, {"F0 00 02"}},
        {"grund: mute and phase flags of one output", [](ContValues& c) { c.mute[2] = 1; },
         &CFennickDoc::SendContGrund, {"80 0C 04"}},
        {"eq: gain and band", [](ContValues& c) { c.eqGain = -2; c.eq[30] = 4; },
         &CFennickDoc::SendContEQ, {"F0 00 0A"}},
        {"eq: one band", [](ContValues& c) { c.eq[30] = 4; }, &CFennickDoc::SendContEQ,
         {"80 40 40"}},
        {"eq: nothing differs", [](ContValues&) {}, &CFennickDoc::SendContEQ, {}},
        {"all: nothing differs", [](ContValues&) {}, &CFennickDoc::SendContAll, {}},
    };
    for (const Case& c : cases) {
        // Each case starts from defaults that were already sent, so only its own change differs.
        Defaults();
        SendDefaults(0);
        c.change(doc.m_Cont[0]);
        (doc.*c.send)(0);
        auto sent = Sent();
        ASSERT_EQ(sent.size(), c.expected.size()) << c.what;
        for (size_t k = 0; k < sent.size(); ++k)
            EXPECT_EQ(sent[k].substr(0, c.expected[k].size()), c.expected[k]) << c.what;
    }
}

TEST_F(SendFixture, FirstSendIsAlwaysFullDataSet)
{
    // Neither controller has been sent to yet, so even an EQ-only or basic-only send goes as the
    // full data set.
    doc.SendContEQ(0);
    doc.SendContGrund(2);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].substr(0, 8), "F0 00 00");
    EXPECT_EQ(sent[1].substr(0, 8), "F0 02 00");
    EXPECT_EQ(app.m_bSentOnce[0], 1);
    EXPECT_EQ(app.m_bSentOnce[2], 1);
}

TEST_F(SendFixture, ControllerNotPresentGetsNothing)
{
    TraceCapture traces;
    doc.m_Cont[1].level[0] = 3;
    doc.SendContAll(1);
    doc.SendContGrund(1);
    doc.SendContEQ(1);
    // An offline controller gets no bytes and no trace, and neither its sent flag nor its
    // last-sent copy changes.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(app.m_bSentOnce[1], 0);
    EXPECT_EQ(app.m_LastSent[1].level[0], 0);
    EXPECT_TRUE(traces.Lines().empty());
}

TEST_F(SendFixture, UnacknowledgedSendStillUpdatesTheCopy)
{
    SendDefaults(0);
    app.m_bOnline = 0;  // the link refuses every message
    doc.m_Cont[0].masterLevel = -10;
    doc.SendContGrund(0);
    // The copy takes 110 - 10 = 100 even though the link refused the message, so sending again
    // once online finds no difference and sends nothing.
    EXPECT_EQ(app.m_LastSent[0].masterLevel, 100);
    app.m_bOnline = 1;
    doc.SendContGrund(0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SendFixture, GroupSendsMembersInAscendingOrder)
{
    SendDefaults(2);
    SendDefaults(5);
    doc.m_bAssoc[5][3] = 1;
    doc.m_bAssoc[2][3] = 1;
    doc.m_Grup[3].eq[0] = -4;
    doc.SendGrupEQ(3);
    // Members are sent in controller order (2, then 5), whatever order they were associated in; 60
    // - 4 = 56 = 0x38 on band 0 (parameter 22).
    EXPECT_EQ(Sent(), (std::vector<std::string>{"82 22 38", "85 22 38"}));
}

TEST_F(SendFixture, GroupEqBypassChangesMembersEq)
{
    SendDefaults(0);
    doc.m_bAssoc[0][0] = 1;
    doc.m_Grup[0].eq[7] = 6;
    doc.SendGrupAll(0);
    // Band 7 (parameter 29): 60 + 6 = 66 = 0x42.
    EXPECT_EQ(Sent(), std::vector<std::string>{"80 29 42"});
    doc.m_Grup[0].eqBypass = 1;
    doc.SendGrupAll(0);
    // Bypassing the group removes its bands from its members' sums, so band 7 goes back to 60
    // (0x3C).
    EXPECT_EQ(Sent(), std::vector<std::string>{"80 29 3C"});
}

// Values outside the 7-bit data range (only from files or large group sums) are clamped at
// the wire, with a trace; no data byte is ever 0x80 or above.
TEST_F(SendFixture, WireClampsKeepDataBytesBelow0x80)
{
    ContValues& c = doc.m_Cont[0];
    // The controller plus three groups at 5512 each sum to 22048, beyond what two 7-bit bytes can
    // hold (16383).
    c.masterDelay = 5512;
    for (int g = 0; g < 3; ++g) {
        doc.m_bAssoc[0][g] = 1;
        doc.m_Grup[g].masterDelay = 5512;
    }
    // A negative band delay, an input of 120 and a negative hi cut also fall outside their data
    // ranges.
    c.delay[0] = -5;
    c.input = 120;
    c.hiCut = -3;
    TraceCapture traces;
    doc.SendContAll(0);
    auto sent = SplitMessages(link.TakeBytes());
    ASSERT_EQ(sent.size(), 1u);
    const CByteArray& m = sent[0];
    for (size_t k = 1; k + 1 < m.size(); ++k)
        EXPECT_LT(m[k], 0x80) << "byte " << k;
    // Bytes 7 and 8 are master delay high and low, held at 16383 (7F 7F); bytes 9 and 10 hold band
    // 0's delay, held at 0.
    EXPECT_EQ(m[7], 0x7F);  // master delay 22048 -> 16383
    EXPECT_EQ(m[8], 0x7F);
    EXPECT_EQ(m[9], 0x00);  // Bass delay -5 -> 0
    EXPECT_EQ(m[10], 0x00);
    EXPECT_EQ(doc.m_ContSend.masterDelay, 22048);  // the merge itself is not clamped
    // The clamp trace names the value it clamped, 22048.
    bool traced = false;
    for (const auto& line : traces.Lines())
        traced = traced || line.find("22048") != std::string::npos;
    EXPECT_TRUE(traced);
}
