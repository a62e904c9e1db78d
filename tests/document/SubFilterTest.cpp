// Expert Sub low-pass stages: codes and DAT_PEQ messages.
#include "DocFixture.h"

TEST(SubFilterCodes, WorkedValues)
{
    struct Freq {
        float shift;
        int hiCut;
        int code;
    };
    // Each row gives shift, hi cut and expected code; at the same shift of 0.9, a hi cut of 0
    // gives 71 where 8 gives 143.
    for (const Freq& f : {Freq{0.9f, 8, 143}, Freq{0.9f, 0, 71}, Freq{0.93f, 8, 148},
                          Freq{0.67f, 8, 107}, Freq{1.1f, 8, 176}, Freq{0.96f, 8, 153},
                          Freq{2.0f, 32, 800}})
        EXPECT_EQ(CFennickDoc::SubFreqCode(f.hiCut, f.shift), f.code) << f.shift << " " << f.hiCut;
    struct Q {
        float q;
        int code;
    };
    // Codes step by one for each 0.05 of Q above 0.2, so 0.2 gives 0 and 3.0 gives (3.0 - 0.2) /
    // 0.05 = 56.
    for (const Q& q : {Q{0.2f, 0}, Q{0.375f, 3}, Q{0.6f, 8}, Q{0.8f, 12}, Q{1.225f, 21},
                       Q{2.0f, 36}, Q{2.2f, 40}, Q{3.0f, 56}})
        EXPECT_EQ(CFennickDoc::SubQCode(q.q), q.code) << q.q;
}

TEST(SubFilterCodes, StoredQCodesComeBackForEveryByte)
{
    // Every byte 0..255, turned into its Q by the same step, must map back to itself, so float
    // error in 0.2 + 0.05·c never moves the code off c.
    for (int c = 0; c < 256; ++c) {
        const float q = 0.2f + 0.05f * static_cast<float>(c);
        EXPECT_EQ(CFennickDoc::SubQCode(q), c) << c;
    }
}

namespace {
struct SubFixture : DocFixture {
    SubFixture()
    {
        // Controller 0 comes online with expertSub and bassOnly both set, so the sends below reach
        // the sub stages.
        Defaults();
        Online({0});
        doc.m_Cont[0].expertSub = 1;
        doc.m_Cont[0].bassOnly = 1;
    }
    std::vector<std::string> PeqMessages()
    {
        std::vector<std::string> peq;
        // Keeps only messages that start "F0 00 09", the filter messages; the rest, such as "80 0F
        // 48", are dropped.
        for (const auto& m : Sent())
            if (m.substr(0, 8) == "F0 00 09")
                peq.push_back(m);
        return peq;
    }
};
}  // namespace

TEST_F(SubFixture, WorkedMessagesOfSlope12dB)
{
    doc.m_Cont[0].hiCutSlope = 0;
    doc.SendContAll(0);
    EXPECT_EQ(PeqMessages(), (std::vector<std::string>{"F0 00 09 1D 00 01 0F 0C 3C 01 6F F7",
                                                       "F0 00 09 1C 01 43 28 60 3C 04 21 F7",
                                                       "F0 00 09 1B 01 1C 20 60 3C 04 71 F7"}));
    EXPECT_EQ(app.m_bSubSent[0], 1);
}

TEST_F(SubFixture, SlotsBySlope)
{
    struct Case {
        int slope;
        // substr(9, 14) picks bytes 3..7, since each byte takes three characters, "XX ".
        std::vector<std::string> slotsFreqQ;  // bytes 3..7
    };
    const std::vector<Case> cases = {
        {1, {"1D 00 01 14 24", "1C 00 00 6B 08", "1B 01 1C 20 60"}},
        {2, {"1D 00 01 30 0C", "1C 00 00 6B 08", "1B 00 01 19 28"}},
        {3, {}},
    };
    for (const Case& c : cases) {
        // Cleared before each send so each case shows the send set it again, even slope 3, which
        // sends no filter message.
        app.m_bSubSent[0] = 0;
        doc.m_Cont[0].hiCutSlope = c.slope;
        doc.SendContAll(0);
        auto peq = PeqMessages();
        ASSERT_EQ(peq.size(), c.slotsFreqQ.size()) << c.slope;
        for (size_t k = 0; k < peq.size(); ++k)
            EXPECT_EQ(peq[k].substr(9, 14), c.slotsFreqQ[k]) << c.slope;
        EXPECT_EQ(app.m_bSubSent[0], 1) << c.slope;
    }
}

TEST_F(SubFixture, RackModeBassOnlyToExpertSub)
{
    doc.m_Cont[0].expertSub = 0;
    doc.SendContAll(0);
    // Drains what the rack-mode send produced, so only the output of SendContGrund is counted
    // below.
    Sent();
    doc.m_Cont[0].expertSub = 1;
    doc.SendContGrund(0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);  // slope 1: two stages and the slot given back, then hi cut
    EXPECT_EQ(sent[0].substr(0, 11), "F0 00 09 1D");
    EXPECT_EQ(sent[3], "80 0F 48");

    // Off again: the test fires once, but nothing goes out as a filter.
    doc.m_Cont[0].expertSub = 0;
    doc.SendContGrund(0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"80 0F 08"});
    // A second call with nothing changed sends nothing.
    doc.SendContGrund(0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SubFixture, NotInExpertSubLeavesTheFlag)
{
    doc.m_Cont[0].expertSub = 0;
    doc.SendContSub(0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(app.m_bSubSent[0], 0);
}

TEST_F(SubFixture, DamagedSubConfigurationIsClampedAtTheWire)
{
    doc.m_Cont[0].hiCutSlope = 0;
    app.m_fSubQ[0] = 7.0f;  // code 136
    TraceCapture traces;
    doc.SendContSub(0);
    auto peq = PeqMessages();
    ASSERT_EQ(peq.size(), 3u);
    // Byte 7 of the first message carries the Q code: 136 goes out as 7F (127), and the trace
    // still names 136.
    EXPECT_EQ(peq[0].substr(21, 2), "7F");
    EXPECT_TRUE(traces.Contains("136"));
}
