#include <gtest/gtest.h>

#include <atomic>

#include "LinkTestUtil.h"
#include "link/Startup.h"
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

// The polls written since the rig's link was cleared, with their times.
std::vector<Poll> PollsOf(const SimLink& link)
{
    std::vector<Poll> polls;
    for (const auto& m : link.TimedMessages()) {
        if (m.bytes.size() == 2 && m.bytes[0] >= 0xC0 && m.bytes[0] <= 0xDF && m.bytes[1] == 0x14)
            polls.push_back({m.bytes[0] - 0xC0, m.at});
    }
    return polls;
}

int StepsIn(const TraceCapture& trace)
{
    const auto lines = trace.Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), "CheckContState()\n"));
}

// The program's threads on the rig, online with these controllers in the loop and present,
// the poll schedule starting now; `box` tells the clock of each box the scan thread shows.
struct ScanRig : ThreadedRig {
    explicit ScanRig(std::initializer_list<int> present)
    {
        GoOnlineOnChain(app, link, chain(), present);
        start = clock.Now();
        app.m_nLastPoll = start;
        ui.OnBox([this](const FakeUiServices::Box&) { shownAt = clock.Now(); });
    }
    int32_t start = 0;
    std::atomic<int32_t> shownAt{0};
};

} // namespace

TEST(ScanThread, WithNothingPendingTimeMovesFromPollSlotToPollSlot)
{
    ScanRig rig({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31});
    TraceCapture trace;
    ASSERT_EQ(rig.app.StartScanThread(), 1);
    EXPECT_FALSE(rig.RunUntil([] { return false; }, 16000 + 250));
    rig.app.StopScanThread();
    // One step a slot, each with its poll, answered before the next.
    EXPECT_EQ(StepsIn(trace), 32);
    const auto polls = PollsOf(rig.link);
    ASSERT_EQ(polls.size(), 32u);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(polls[k].n, k);
        EXPECT_EQ(ClockDiff(polls[k].at, rig.start), 500 * (k + 1)) << k;
    }
    EXPECT_TRUE(rig.ui.Boxes().empty());
}

// A report raised between two slots, or by the answer to a poll, is shown at the moment it
// was raised (the rig's time stands still while the threads work).
TEST(ScanThread, RaisedReportIsShownAtOnce)
{
    struct Case {
        const char* what;
        std::function<void(ScanRig&)> raise;  // at the start's clock + 1250
        int32_t shownAfter;                   // ms after the start
        const char* box;
    };
    const Case cases[] = {
        {"error code",
         [](ScanRig& r) { r.chain().QueueError(2, 0x42, r.clock.Time()); }, 1250,
         "Controller 3 has sent an error.\nError code is 0x42"},
        {"removed controller", [](ScanRig& r) { r.chain().SetController(3, false); }, 2000,
         "Controller 4 has probably been\nremoved from the configuration !"},
        {"doubled channel", [](ScanRig& r) { r.chain().SetDoubleChannel(3, true); }, 2000,
         "More than one controller is\nassigned to channel 4 !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRig rig({0, 1, 2, 3});
        TraceCapture quiet;
        ASSERT_EQ(rig.app.StartScanThread(), 1);
        rig.clock.At(ClockAdd(rig.start, 1250), [&] { c.raise(rig); });
        EXPECT_TRUE(rig.RunUntil([&] { return !rig.ui.Boxes().empty(); }, 5000));
        rig.app.StopScanThread();
        EXPECT_EQ(rig.ui.BoxTexts(), std::vector<std::string>{c.box});
        EXPECT_EQ(ClockDiff(rig.shownAt, rig.start), c.shownAfter);
    }
}

// A controller that answers its poll with an invalid command: the scan thread repeats the poll
// at once, twice, and gives up when the deadline has passed.
TEST(ScanThread, RepetitionAskedByTheDecoderIsWrittenAtOnce)
{
    ScanRig rig({0, 1});
    rig.chain().SetInvalidAnswers(1, true);
    TraceCapture quiet;
    ASSERT_EQ(rig.app.StartScanThread(), 1);
    EXPECT_TRUE(rig.RunUntil([&] { return !rig.ui.Boxes().empty(); }, 5000));
    rig.app.StopScanThread();
    std::vector<int32_t> polls;
    for (const Poll& p : PollsOf(rig.link))
        if (p.n == 1)
            polls.push_back(ClockDiff(p.at, rig.start));
    EXPECT_EQ(polls, (std::vector<int32_t>{1000, 1000, 1000}));
    EXPECT_EQ(rig.ui.BoxTexts(), std::vector<std::string>{"No feedback from controller 2 !"});
    EXPECT_EQ(ClockDiff(rig.shownAt, rig.start), 3001);
}

// With polling off nothing is due until a command is stored: its deadline then wakes the
// scan thread, which repeats it the moment it is overdue, twice, and then gives up.
TEST(ScanThread, StoredCommandIsRepeatedWhenOverdueWithoutWaitingForASlot)
{
    ScanRig rig({5});
    rig.chain().SetSilent(5, true);
    rig.app.m_bPolling = 0;
    TraceCapture quiet;
    ASSERT_EQ(rig.app.StartScanThread(), 1);
    EXPECT_FALSE(rig.RunUntil([] { return false; }, 737));
    const CByteArray command = Bytes({0x85, 0x00, 0x6E});
    const int32_t sent = rig.clock.Now();
    ASSERT_EQ(rig.app.ContDatenSenden(5, command), 1);
    EXPECT_TRUE(rig.RunUntil([&] { return !rig.ui.Boxes().empty(); }, 10000));
    rig.app.StopScanThread();
    std::vector<int32_t> writes;
    for (const auto& m : rig.link.TimedMessages())
        if (m.bytes == command)
            writes.push_back(ClockDiff(m.at, sent));
    EXPECT_EQ(writes, (std::vector<int32_t>{0, 2001, 4002}));
    EXPECT_EQ(rig.ui.BoxTexts(), std::vector<std::string>{"No feedback from controller 6 !"});
    EXPECT_EQ(ClockDiff(rig.shownAt, sent), 6003);
    EXPECT_EQ(StepsIn(quiet), 3);
}

// An overdue command is due at once, and a step repeats it; once the program is ending the
// step writes nothing, and nothing is due any more (the thread would else spin on it).
TEST(ScanThread, OverdueCommandIsDueAtOnceUntilTheProgramEnds)
{
    OnlineRig o({7});
    o.app.m_bPolling = 0;
    const CByteArray command = Bytes({0x87, 0x0C, 0x01});
    ASSERT_EQ(o.app.ContDatenSenden(7, command), 1);
    int32_t when = 0;
    ASSERT_TRUE(o.app.NextScanStep(&when));
    EXPECT_EQ(ClockDiff(when, o.app.m_nAckDeadline[7]), 1);
    o.clock.Set(when);
    ASSERT_TRUE(o.app.NextScanStep(&when));
    EXPECT_EQ(when, o.clock.Now());
    o.app.SetEnding();
    o.app.CheckContState();
    EXPECT_EQ(o.Sent(), std::vector<CByteArray>{command});
    EXPECT_FALSE(o.app.NextScanStep(&when));
}

// The idle work does what LinkIdleWorkPending tells and nothing else: afterwards nothing is
// pending, and where nothing was, nothing changed.
TEST(LinkIdle, WorkDoesWhatIsPendingAndLeavesNothingPending)
{
    struct Case {
        const char* what;
        bool online;
        bool running;
        bool ending;
        bool startScan;
        uint32_t reloads;
    };
    const Case cases[] = {
        {"offline", false, false, false, false, 0},
        {"online, no scan thread", true, false, false, true, 1u << 2},
        {"online, scan thread running", true, true, false, false, 1u << 2},
        {"online, program ending", true, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadedRig rig;
        rig.app.m_bOnline = c.online;
        rig.app.m_LimTemp.m_bRun = c.running;  // as if it ran: no thread is started here
        if (c.ending)
            rig.app.SetEnding();
        rig.app.m_bReloadDone[2] = 1;
        const LinkIdleTasks tasks = LinkIdleWorkPending(rig.app);
        EXPECT_EQ(tasks.startScan, c.startScan);
        EXPECT_EQ(tasks.reloads, c.reloads);
        LinkIdleWork(rig.app);
        EXPECT_FALSE(LinkIdleWorkPending(rig.app).Any());
        EXPECT_EQ(rig.app.m_pScanThread != nullptr, c.startScan);
        EXPECT_EQ(rig.app.m_bReloadDone[2], c.reloads ? 0 : 1);
        EXPECT_TRUE(rig.ui.Boxes().empty());
    }
}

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
