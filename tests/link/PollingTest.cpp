#include <gtest/gtest.h>

#include "LinkTestUtil.h"
#include "platform/Trace.h"

using namespace linktest;

namespace {

struct Poll {
    int n;
    int32_t at;
};

// Runs scan steps every 100 ms of the clock for `ms`; returns the polls written (the
// controllers answer them).
std::vector<Poll> RunSteps(OnlineRig& o, int32_t ms)
{
    for (int32_t t = 0; t < ms; t += 100) {
        o.clock.Advance(100);
        o.app.CheckContState();
    }
    std::vector<Poll> polls;
    for (const auto& m : o.link.TimedMessages()) {
        if (m.bytes.size() == 2 && m.bytes[0] >= 0xC0 && m.bytes[0] <= 0xDF && m.bytes[1] == 0x14)
            polls.push_back({m.bytes[0] - 0xC0, m.at});
    }
    return polls;
}

} // namespace

TEST(Polling, OnlyPresentChannelsArePolledOneSlotEach)
{
    // Also with the clock running across its wrap during the round.
    for (int32_t start : {1000, INT32_MAX - 3000}) {
        OnlineRig o;
        o.clock.Set(start);
        o.app.m_nLastPoll = start;
        for (int n : {0, 5}) {
            o.chain.SetController(n, true);
            o.app.m_bPresent[n] = 1;
        }
        const int32_t reset = o.app.m_nLastPoll;
        const auto polls = RunSteps(o, 16600);
        ASSERT_EQ(polls.size(), 3u) << start;
        EXPECT_EQ(polls[0].n, 0);
        EXPECT_EQ(ClockDiff(polls[0].at, reset), 500) << start;
        EXPECT_EQ(polls[1].n, 5);
        EXPECT_EQ(ClockDiff(polls[1].at, polls[0].at), 2500) << start;
        EXPECT_EQ(polls[2].n, 0);
        EXPECT_EQ(ClockDiff(polls[2].at, polls[0].at), 16000) << start;
        EXPECT_EQ(o.app.m_nPollIndex, 1);
        // Nothing but the polls was written, and every poll was answered.
        EXPECT_EQ(o.Sent().size(), 3u) << start;
        EXPECT_TRUE(o.ui.Boxes().empty());
        EXPECT_EQ(o.app.IsContWaiting(0) + o.app.IsContWaiting(5), 0);
    }
}

TEST(Polling, SwitchesTurnOffPollsAndDeadlineChecks)
{
    struct Case {
        int polling;
        int ackCheck;
    };
    const Case cases[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const CByteArray pending = Bytes({0x87, 0x0C, 0x01});
    for (const Case& c : cases) {
        OnlineRig o({7});  // controller 8 never answers
        o.chain.SetController(0, true);
        o.app.m_bPolling = c.polling;
        o.app.m_bAckCheck = c.ackCheck;
        o.app.m_bPresent[0] = 1;
        o.app.m_bRemoved[9] = 1;
        ASSERT_EQ(o.app.ContDatenSenden(7, pending), 1);
        o.clock.Advance(2001);
        o.app.CheckContState();
        const auto messages = o.Sent();
        int polls = 0;
        int repeats = 0;
        for (const auto& m : messages) {
            polls += m == Bytes({0xC0, 0x14}) ? 1 : 0;
            repeats += m == pending ? 1 : 0;
        }
        EXPECT_EQ(polls, c.polling) << c.polling << c.ackCheck;
        EXPECT_EQ(repeats, 1 + c.ackCheck) << c.polling << c.ackCheck;
        EXPECT_EQ(o.ui.BoxTexts(),
                  std::vector<std::string>{
                      "Controller 10 has probably been\nremoved from the configuration !"});
        EXPECT_EQ(o.ui.Hints(), std::vector<int>{0});
    }
}

TEST(Polling, OverdueChannelsGiveUpOnePerStep)
{
    OnlineRig o({2, 6});
    o.app.m_bPolling = 0;
    for (int n : {2, 6}) {
        ASSERT_EQ(o.app.ContDatenSenden(n, Bytes({0x80 + n, 0x00, 0x6E})), 1);
        o.app.m_nRetries[n] = 2;
    }
    o.clock.Advance(2001);
    EXPECT_EQ(o.app.CheckContState(), 1);
    EXPECT_EQ(o.ui.BoxTexts(), std::vector<std::string>{"No feedback from controller 3 !"});
    EXPECT_FALSE(o.app.IsContWaiting(2));
    EXPECT_TRUE(o.app.IsContWaiting(6));
    EXPECT_EQ(o.app.CheckContState(), 1);
    EXPECT_EQ(o.ui.BoxTexts(), (std::vector<std::string>{"No feedback from controller 3 !",
                                                         "No feedback from controller 7 !"}));
    EXPECT_FALSE(o.app.IsContWaiting(6));
    EXPECT_EQ(o.Sent().size(), 2u);  // no repetition
}

TEST(Polling, OverdueChannelIsRepeatedWithItsWindow)
{
    // The last start puts the extended deadline just past the wrap of the clock.
    for (int32_t start : {1000, INT32_MAX - 4000}) {
        OnlineRig o({4});
        o.clock.Set(start);
        o.app.m_bPolling = 0;
        const CByteArray blk = Sysex(4, BLK_FILT, 2 * 30 + 7);
        ASSERT_EQ(o.app.ContDatenSenden(4, blk), 1);
        o.app.ExtendContTimeout(4, 3000);
        const int32_t deadline = o.app.m_nAckDeadline[4];

        o.clock.Set(deadline);  // at the deadline: not yet overdue
        o.app.CheckContState();
        EXPECT_EQ(o.Sent().size(), 1u);

        const int32_t overdue = ClockAdd(deadline, 1);
        o.clock.Set(overdue);
        TraceCapture trace;
        o.app.CheckContState();
        EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{blk, blk})) << start;
        EXPECT_EQ(o.app.m_nRetries[4], 1);
        EXPECT_EQ(o.app.m_nSendTime[4], overdue);
        EXPECT_EQ(ClockDiff(o.app.m_nAckDeadline[4], o.app.m_nSendTime[4]), 5000) << start;
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "CheckContState hat mit clock=%d Timeout=%d für Controller 5 festgestellt, "
                      "letzten Befehl wiederholen !!!!!!!!!!!!\n",
                      overdue, deadline);
        EXPECT_TRUE(trace.Contains(expected)) << start;
    }
}

TEST(Polling, ReportsOfAStepInChannelOrder)
{
    OnlineRig o;
    o.app.m_bPolling = 0;
    o.app.m_nFiltError[1] = 3;
    o.app.m_nErrorCode[1] = 0x42;
    o.app.m_bDoubleChannel[1] = 1;
    o.app.m_bRemoved[0] = 1;
    o.app.CheckContState();
    EXPECT_EQ(o.ui.BoxTexts(),
              (std::vector<std::string>{
                  "Controller 1 has probably been\nremoved from the configuration !",
                  "More than one controller is\nassigned to channel 2 !",
                  "Controller 2 has sent an error.\nError code is 0x42",
                  "Controller 2 has sent an speaker type\nerror for speaker type number 3."}));
    EXPECT_EQ(o.ui.Hints().size(), 4u);
}

TEST(Polling, DecoderRepetitionIsWrittenByTheNextStep)
{
    OnlineRig o({3});
    o.app.m_bPolling = 0;
    ASSERT_EQ(o.app.ContDatenSenden(3, Bytes({0x83, 0x0C, 0x01})), 1);
    o.Feed(Bytes({0xC3, 0x00}));
    EXPECT_EQ(o.Sent().size(), 1u);
    o.app.CheckContState();
    EXPECT_EQ(o.Sent().size(), 2u);
    EXPECT_EQ(o.app.m_nRetries[3], 1);
    EXPECT_EQ(o.app.m_bRepeatPending[3], 0);
}

TEST(Polling, OfflineStepDoesNothing)
{
    OnlineRig o;
    o.app.m_bOnline = 0;
    o.app.m_bPresent[0] = 1;
    o.app.m_bRemoved[0] = 1;
    o.clock.Advance(1000);
    EXPECT_EQ(o.app.CheckContState(), 0);
    EXPECT_TRUE(o.link.Writes().empty());
    EXPECT_TRUE(o.ui.Boxes().empty());
}

TEST(Polling, LimTempClearTouchesOneChannel)
{
    CLimTemp store;
    for (int n : {3, 4})
        for (int band = 0; band < 3; ++band) {
            store.SetPeak(n, band, 1);
            store.SetTemp(n, band, 8);
        }
    store.Clear(3);
    for (int band = 0; band < 3; ++band) {
        EXPECT_EQ(store.GetPeak(3, band), 0);
        EXPECT_EQ(store.GetTemp(3, band), 0);
        EXPECT_EQ(store.GetPeak(4, band), 1);
        EXPECT_EQ(store.GetTemp(4, band), 8);
    }
}
