#include <gtest/gtest.h>

#include "LinkTestUtil.h"
#include "platform/Trace.h"

using namespace linktest;

namespace {

const CByteArray FIRST = Bytes({0x83, 0x00, 0x6E});   // Master level of channel index 3
const CByteArray SECOND = Bytes({0x83, 0x01, 0x64});  // Bass level

int Count(const std::vector<CByteArray>& messages, const CByteArray& msg)
{
    int count = 0;
    for (const auto& m : messages)
        count += m == msg ? 1 : 0;
    return count;
}

} // namespace

TEST(SendEngine, UnansweredCommandIsRepeatedTwiceThenGivenUp)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    TraceCapture trace;
    const int32_t start = o.clock.Now();
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    EXPECT_EQ(o.app.ContDatenSenden(3, SECOND), 0);

    EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{FIRST, FIRST, FIRST}));
    // Every repetition ran the line test first.
    EXPECT_EQ(o.TestBytes(0xFD), 20);
    EXPECT_EQ(o.TestBytes(0xFB), 20);
    const auto boxes = o.ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No feedback from controller 4 !");
    EXPECT_EQ(boxes[0].type, MB_ICONHAND | MB_OK);
    EXPECT_GE(o.clock.Now() - start, 6000);
    EXPECT_LT(o.clock.Now() - start, 6100);
    EXPECT_FALSE(o.app.IsContWaiting(3));
    EXPECT_TRUE(o.app.m_aLastCommand[3].empty());
    EXPECT_TRUE(trace.Contains("WaitContReady vermisst Quittierung von Controller 4"));
    EXPECT_TRUE(trace.Contains("CApp::ContSendenWiederholen für Controller 4\n"));

    // The channel is free again: the next message goes out.
    EXPECT_EQ(o.app.ContDatenSenden(3, SECOND), 1);
    EXPECT_EQ(o.Sent().back(), SECOND);
    EXPECT_EQ(o.app.m_nRetries[3], 0);
}

TEST(SendEngine, AcknowledgementDuringTheWaitLetsTheNextGoAtOnce)
{
    OnlineRig o;
    o.chain.SetController(3, true);
    o.chain.SetAnswerDelayMs(300);  // controller 4 acknowledges 300 ms after each message
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    const int32_t sent = o.clock.Now();
    EXPECT_EQ(o.app.ContDatenSenden(3, SECOND), 1);
    EXPECT_EQ(o.clock.Now() - sent, 300);
    EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{FIRST, SECOND}));
    EXPECT_TRUE(o.ui.Boxes().empty());
    EXPECT_TRUE(o.app.IsContWaiting(3));
    EXPECT_EQ(o.app.m_aLastCommand[3], SECOND);
    EXPECT_EQ(o.app.m_nAckDeadline[3] - o.app.m_nSendTime[3], 2000);
}

TEST(SendEngine, ExtendedWindowSurvivesRepetitions)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    const CByteArray blk = Sysex(3, BLK_FILT, 2 * 30 + 7);
    ASSERT_EQ(o.app.ContDatenSenden(3, blk), 1);
    const int32_t sent = o.clock.Now();
    o.app.ExtendContTimeout(3, 15000);
    std::vector<int32_t> repeats;
    o.link.OnByte([&](uint8_t b) {
        if (b == 0xF0)
            repeats.push_back(o.clock.Now() - sent);
    });
    EXPECT_EQ(o.app.ContDatenSenden(3, SECOND), 0);
    EXPECT_EQ(Count(o.Sent(), blk), 3);
    ASSERT_GE(repeats.size(), 2u);
    // First repetition when the extended deadline passed, the second a full window later.
    EXPECT_GE(repeats[0], 17000);
    EXPECT_LT(repeats[0], 17100);
    EXPECT_GE(repeats[1] - repeats[0], 17000);
    EXPECT_LT(repeats[1] - repeats[0], 17100);
}

TEST(SendEngine, RemovedOrDoubleChannelRefusesExactlyOneMessage)
{
    for (int which = 0; which < 2; ++which) {
        OnlineRig o({3});  // controller 4 takes its messages and never answers
        const char* text = which == 0
                               ? "Controller 3 has probably been\nremoved from the configuration !"
                               : "More than one controller is\nassigned to channel 3 !";
        if (which == 0)
            o.app.m_bRemoved[2] = 1;
        else
            o.app.m_bDoubleChannel[2] = 1;
        EXPECT_EQ(o.app.ContDatenSenden(2, FIRST), 0) << text;
        EXPECT_TRUE(o.Sent().empty()) << text;
        EXPECT_FALSE(o.app.IsContWaiting(2)) << text;
        const auto boxes = o.ui.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << text;
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].type, MB_ICONHAND | MB_OK);
        EXPECT_EQ(o.ui.Hints(), std::vector<int>{0}) << text;
        EXPECT_EQ(o.app.m_bRemoved[2] + o.app.m_bDoubleChannel[2], 0) << text;

        EXPECT_EQ(o.app.ContDatenSenden(2, FIRST), 1) << text;
        EXPECT_EQ(o.Sent(), std::vector<CByteArray>{FIRST}) << text;
        EXPECT_EQ(o.ui.Boxes().size(), 1u) << text;
    }
}

TEST(SendEngine, ErrorReportsComeFirstAndTheMessageIsStillSent)
{
    struct Case {
        int code;
        int filter;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0x1A2, 0, {"Controller 5 has sent an error.\nError code is 0x1a2"}},
        {0, 7, {"Controller 5 has sent an speaker type\nerror for speaker type number 7."}},
        {-1, 120,
         {"Controller 5 has sent an error.\nError code is 0xffffffff",
          "Controller 5 has sent an speaker type\nerror for speaker type number 120."}},
    };
    for (const Case& c : cases) {
        OnlineRig o({3});  // controller 4 takes its messages and never answers
        o.app.m_nErrorCode[4] = c.code;
        o.app.m_nFiltError[4] = c.filter;
        EXPECT_EQ(o.app.ContDatenSenden(4, FIRST), 1);
        EXPECT_EQ(o.ui.BoxTexts(), c.texts);
        for (const auto& box : o.ui.Boxes())
            EXPECT_EQ(box.type, MB_ICONHAND | MB_OK);
        EXPECT_EQ(o.ui.Hints().size(), c.texts.size());
        EXPECT_EQ(o.app.m_nErrorCode[4], 0);
        EXPECT_EQ(o.app.m_nFiltError[4], 0);
        EXPECT_EQ(o.Sent(), std::vector<CByteArray>{FIRST});
    }
}

TEST(SendEngine, OfflineOrWithoutAdapterNothingIsSent)
{
    for (int offline = 0; offline < 2; ++offline) {
        OnlineRig o({3});  // controller 4 takes its messages and never answers
        if (offline)
            o.app.m_bOnline = 0;
        else
            o.app.m_bDongleFound = 0;
        o.app.m_bRemoved[1] = 1;
        TraceCapture trace;
        EXPECT_EQ(o.app.ContDatenSenden(1, FIRST), 0);
        EXPECT_TRUE(trace.Contains(offline ? "Offline?" : "Dongle fehlt?\n"));
        EXPECT_TRUE(o.link.Writes().empty());
        EXPECT_TRUE(o.ui.Boxes().empty());
        EXPECT_TRUE(o.app.m_aLastCommand[1].empty());
        EXPECT_EQ(o.app.m_bRemoved[1], 1);  // reported by the next send that passes the gates
    }
}

TEST(SendEngine, RawWrite)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    TraceCapture trace;
    EXPECT_EQ(o.app.DatenSenden({}), 1);
    EXPECT_TRUE(o.link.Writes().empty());

    EXPECT_EQ(o.app.DatenSenden(Bytes({0x00, 0x83, 0x0F})), 1);
    EXPECT_EQ(o.link.Writes(), (std::vector<CByteArray>{{0x00}, {0x83}, {0x0F}}));
    EXPECT_TRUE(trace.Contains("W:0\nW:0x83\nW:0xf\n"));
    EXPECT_TRUE(trace.Contains("CApp::DatenSenden 3 Bytes mit clock()="));

    o.link.Clear();
    o.link.SetWriteFails([](uint8_t) { return true; });
    trace.Clear();
    EXPECT_EQ(o.app.DatenSenden(Bytes({0x01, 0x02})), 0);
    int errors = 0;
    for (const auto& line : trace.Lines())
        errors += line == "CApp::DatenSenden() write error?!\n" ? 1 : 0;
    EXPECT_EQ(errors, 2);  // every byte was tried
}

TEST(SendEngine, FailedWriteIsRepeatedAtOnceAndReportedWhenTheRepetitionFails)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    // Every byte but the line-test bytes fails.
    o.link.SetWriteFails([](uint8_t b) { return b != TEST_RS232 && b != TEST_MIDI_LOOP; });
    TraceCapture trace;
    EXPECT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    EXPECT_TRUE(trace.Contains("DatenSenden meldete FALSE, wiederholen"));
    EXPECT_EQ(o.ui.BoxTexts(),
              std::vector<std::string>{
                  "Retry of sending data to controllers failed.\nPlease update controllers manually."});
    EXPECT_EQ(o.ui.Boxes()[0].type, MB_ICONHAND | MB_OK);
    EXPECT_TRUE(o.app.IsContWaiting(3));
    EXPECT_EQ(o.app.m_aLastCommand[3], FIRST);
    EXPECT_EQ(o.app.m_nRetries[3], 0);  // the immediate repetition does not count
}

TEST(SendEngine, DecoderRepetitionsAreWrittenByTheWaiterAndCount)
{
    // The controller answers every copy of FIRST with an invalid command.
    OnlineRig o;
    o.chain.SetController(3, true);
    o.chain.SetInvalidAnswers(3, true);
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    o.Deliver();
    EXPECT_EQ(o.app.m_bRepeatPending[3], 1);
    EXPECT_EQ(o.Sent().size(), 1u);  // nothing written on the decoding call

    const int32_t start = o.clock.Now();
    EXPECT_EQ(o.app.ContDatenSenden(3, SECOND), 0);
    EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{FIRST, FIRST, FIRST}));
    EXPECT_EQ(o.ui.BoxTexts(), std::vector<std::string>{"No feedback from controller 4 !"});
    // The two repetitions went out at once; the give-up waited for the last deadline.
    EXPECT_GE(o.clock.Now() - start, 2000);
    EXPECT_LT(o.clock.Now() - start, 2100);
}

TEST(SendEngine, DecoderRepetitionKeepsTheWindowAndEndsWithTheAcknowledgement)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    o.app.ExtendContTimeout(3, 3000);
    o.clock.Advance(700);
    o.Feed(Bytes({0x83, 0x1F, 0x00}));  // invalid: ask again
    bool acked = false;
    o.clock.onSleep = [&](int32_t) {
        if (!acked && o.Sent().size() == 2) {
            acked = true;
            EXPECT_EQ(o.app.m_nAckDeadline[3] - o.app.m_nSendTime[3], 5000);
            EXPECT_EQ(o.app.m_nRetries[3], 1);
            o.Feed(Bytes({0xC3, 0x19}));
        }
    };
    EXPECT_EQ(o.app.WaitContReady(3), 1);
    EXPECT_TRUE(acked);
    EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{FIRST, FIRST}));

    // An invalid answer with nothing pending only counts.
    o.Feed(Bytes({0xC3, 0x17}));
    EXPECT_EQ(o.app.m_bRepeatPending[3], 0);
    EXPECT_EQ(o.app.m_nRetries[3], 2);
}

TEST(SendEngine, AcknowledgementDropsAPendingRepetition)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    o.Feed(Bytes({0xC3, 0x17, 0xC3, 0x19}));
    EXPECT_EQ(o.app.m_bRepeatPending[3], 0);
    EXPECT_EQ(o.app.WaitContReady(3), 1);
    EXPECT_EQ(o.Sent().size(), 1u);
}

TEST(SendEngine, ChannelStateHelpers)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    o.app.SetContWaiting(7);
    EXPECT_EQ(o.app.IsContWaiting(7), 1);
    o.app.ClearContCommand(7);
    EXPECT_EQ(o.app.IsContWaiting(7), 0);
    o.app.m_bPresent[0] = 1;
    o.app.m_bPresent[31] = 1;
    o.app.m_bPresent[12] = 1;
    EXPECT_EQ(o.app.GetNumPresentControllers(), 3);
}

TEST(SendEngine, AcknowledgementDuringARepetitionNeverCutsTheBytesBeingWritten)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    o.app.m_bPolling = 0;
    const CByteArray blk = Sysex(3, BLK_FILT, 2 * 40 + 7);
    ASSERT_EQ(o.app.ContDatenSenden(3, blk), 1);
    size_t written = 0;
    o.link.OnByte([&](uint8_t b) {
        if (b == 0xFD || b == 0xFB)
            return;
        if (++written == 10)
            o.Feed(Bytes({0xC3, 0x19}));  // arrives while the copy is being written
    });
    o.clock.Advance(2001);
    o.app.CheckContState();
    EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{blk, blk}));
    EXPECT_FALSE(o.app.IsContWaiting(3));
    EXPECT_TRUE(o.app.m_aLastCommand[3].empty());
}

TEST(SendEngine, AcknowledgementDuringTheLineTestEndsTheRepetition)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    o.app.m_bPolling = 0;
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    bool acked = false;
    o.link.OnByte([&](uint8_t b) {
        if (b == 0xFD && !acked) {
            acked = true;
            o.Feed(Bytes({0xC3, 0x19}));
        }
    });
    o.clock.Advance(2001);
    o.app.CheckContState();
    EXPECT_TRUE(acked);
    EXPECT_EQ(o.Sent(), std::vector<CByteArray>{FIRST});  // nothing left to repeat
    EXPECT_FALSE(o.app.IsContWaiting(3));
    EXPECT_TRUE(o.ui.Boxes().empty());
}

TEST(SendEngine, CommandAfterADroppedRepetitionKeepsItsOwnWindowAndBudget)
{
    // The deadline of FIRST passes; while its repetition runs the line test, FIRST is
    // acknowledged. Then a speaker type goes to the channel with its 15000 ms extension.
    // (A sender on another thread waits for the repetition: RepetitionRaceTest.)
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    o.app.m_bPolling = 0;
    const CByteArray blk = Sysex(3, BLK_FILT, 2 * 30 + 7);
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    o.chain.SetAdapterPresent(false);  // the first RS-232 attempt waits, and the clock hook runs
    bool acked = false;
    o.clock.onSleep = [&](int32_t) {
        if (acked)
            return;
        acked = true;
        EXPECT_EQ(o.app.m_bRepeatBusy[3], 1);
        o.Feed(Bytes({0xC3, 0x19}));
        o.chain.SetAdapterPresent(true);
    };
    o.clock.Advance(2001);
    o.app.CheckContState();
    o.clock.onSleep = nullptr;
    ASSERT_TRUE(acked);
    EXPECT_EQ(o.app.m_bRepeatBusy[3], 0);
    ASSERT_EQ(o.app.ContDatenSenden(3, blk), 1);
    o.app.ExtendContTimeout(3, 15000);

    EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{FIRST, blk}));
    EXPECT_EQ(o.app.m_nRetries[3], 0);
    EXPECT_EQ(o.app.m_aLastCommand[3], blk);
    EXPECT_EQ(o.app.m_nAckDeadline[3] - o.app.m_nSendTime[3], 17000);
    // The new command keeps its whole budget: two repetitions, then the box.
    EXPECT_EQ(o.app.WaitContReady(3), 0);
    EXPECT_EQ(Count(o.Sent(), blk), 3);
    EXPECT_EQ(o.ui.BoxTexts(), std::vector<std::string>{"No feedback from controller 4 !"});
}

TEST(SendEngine, DeadlineRepetitionAlsoAnswersAPendingDecoderRequest)
{
    OnlineRig o({3});  // controller 4 takes its messages and never answers
    o.app.m_bPolling = 0;
    ASSERT_EQ(o.app.ContDatenSenden(3, FIRST), 1);
    o.clock.Advance(1990);
    o.Feed(Bytes({0xC3, 0x17}));  // a bad reply just before the deadline
    o.clock.Advance(11);
    o.app.CheckContState();  // the deadline repetition
    o.app.CheckContState();  // the request was answered by it
    EXPECT_EQ(o.Sent(), (std::vector<CByteArray>{FIRST, FIRST}));
    EXPECT_EQ(o.app.m_nRetries[3], 1);
    EXPECT_EQ(o.app.m_bRepeatPending[3], 0);
}

TEST(SendEngine, DeadlinesAndRepetitionsRunAcrossTheClockWrap)
{
    // The first deadline, the repetitions and the give-up fall on either side of the wrap.
    for (int32_t start : {INT32_MAX - 100, INT32_MAX - 17050, INT32_MAX - 40000}) {
        OnlineRig o({3});  // controller 4 takes its messages and never answers
        o.clock.Set(start);
        const CByteArray blk = Sysex(3, BLK_FILT, 2 * 30 + 7);
        ASSERT_EQ(o.app.ContDatenSenden(3, blk), 1);
        o.app.ExtendContTimeout(3, 15000);
        std::vector<int32_t> repeats;
        o.link.OnByte([&](uint8_t b) {
            if (b == 0xF0)
                repeats.push_back(ClockDiff(o.clock.Now(), start));
        });
        EXPECT_EQ(o.app.ContDatenSenden(3, FIRST), 0) << start;
        ASSERT_EQ(repeats.size(), 2u) << start;
        EXPECT_GE(repeats[0], 17000) << start;
        EXPECT_LT(repeats[0], 17100) << start;
        EXPECT_GE(repeats[1] - repeats[0], 17000) << start;
        EXPECT_LT(repeats[1] - repeats[0], 17100) << start;
        const int32_t total = ClockDiff(o.clock.Now(), start);
        EXPECT_GE(total, 3 * 17000) << start;
        EXPECT_LT(total, 3 * 17000 + 300) << start;
        EXPECT_EQ(o.ui.BoxTexts(), std::vector<std::string>{"No feedback from controller 4 !"});
    }
}
