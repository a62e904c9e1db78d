/*
 * Tests the adapter probe (CheckDongle), the line check (CheckMidi) and the two error questions
 * (CheckRS232Error, CheckMidiError) against the simulated chain of ChainRigTest. In that chain,
 * link records every written message, clock can be set, and ui queues answers to message boxes.
 * Each test shapes the chain (adapter present, loop broken, echo delay) and the app's flags, runs
 * one call, then checks what was written, which flags changed, what was traced and how much
 * simulated time passed. A probe follows a fresh open of the port, so probe tests reopen the link
 * first. Line-check tests start from AdapterFound instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "ChainRig.h"
#include "link/FennickApp.h"
#include "platform/Settings.h"
#include "platform/Trace.h"

namespace {

// Counts only one-byte messages equal to byte. The test bytes of the line check are expected as
// single-byte writes, so a longer message that merely contains the byte is not counted.
int CountBytes(const std::vector<CByteArray>& messages, uint8_t byte)
{
    int count = 0;
    for (const auto& m : messages)
        count += (m.size() == 1 && m[0] == byte) ? 1 : 0;
    return count;
}

class ProbeTest : public ChainRigTest {
protected:
    // The port opened anew: the chain expects a probe.
    void OpenForProbe()
    {
        link.Close();
        link.Open();
    }
    // The adapter answered an earlier probe.
    void AdapterFound()
    {
        link.OpenFound();
        // Setting the found flag directly stands for a successful probe, so line checks can run
        // without one.
        app.m_bDongleFound = 1;
    }
};

TEST_F(ProbeTest, AdapterAnswersTheChecksumOfItsPatternThenTheLineIsChecked)
{
    OpenForProbe();
    TraceCapture trace;
    app.CheckDongle();

    const auto messages = link.Messages();
    // The first message is the four-byte test pattern, and the expected answer is the checksum
    // over all four of its bytes.
    ASSERT_GE(messages.size(), 1u);
    ASSERT_EQ(messages[0].size(), 4u);
    EXPECT_EQ(app.m_nDongleAnswer, CalcChecksum(4, messages[0]));
    EXPECT_TRUE(app.IsDongleFound());
    EXPECT_EQ(app.m_bDongleProbe, 0);
    // A successful probe is followed by one line check: ten RS-232 test bytes and ten loop test
    // bytes, each echoed at the first attempt.
    EXPECT_EQ(CountBytes(messages, TEST_RS232), 10);
    EXPECT_EQ(CountBytes(messages, TEST_MIDI_LOOP), 10);
    // A found adapter switches the display to present channels only; the failure test expects the
    // reverse.
    EXPECT_EQ(app.m_bShowPresentOnly, 1);
    EXPECT_TRUE(trace.Contains("CApp::CheckDongle on Port COM1\n"));
    // The trace prints each pattern byte and the checksum as two hex digits, so the expected line
    // is built from the bytes actually sent.
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "CApp::Send Testpattern 0x%2.2x, 0x%2.2x, 0x%2.2x, 0x%2.2x, CS = 0x%2.2x\n",
                  messages[0][0], messages[0][1], messages[0][2], messages[0][3],
                  app.m_nDongleAnswer.load());
    EXPECT_TRUE(trace.Contains(expected));
}

TEST_F(ProbeTest, PatternIsDrawnFromTheTimeOfDay)
{
    // Each probe seeds the C library's generator with the time of day: the same second gives
    // the same pattern, another second another one. The bytes are the low bytes of glibc's
    // first four rand() results after srand(seconds), worked out once from its documented
    // generator (seeded by 16807 modulo 2^31 - 1, then r[i] = r[i-3] + r[i-31], shifted
    // right by one), apart from this program.
    const struct {
        int64_t day;
        CByteArray pattern;
        int answer;  // the 7-bit sum of the pattern
    } cases[] = {
        {946684800, {0x61, 0xB3, 0x22, 0x28}, 0x5E},   // 2000-01-01 00:00:00 UTC
        {946684801, {0xA1, 0x05, 0x42, 0x95}, 0x7D},   // a second later
        {1709208000, {0x9C, 0x3D, 0xC2, 0x6C}, 0x07},  // 2024-02-29 12:00:00 UTC
        {946684800, {0x61, 0xB3, 0x22, 0x28}, 0x5E},   // the first second again
    };
    // Each case reopens the port and clears the record so that Messages()[0] is this case's
    // pattern. The repeated first case shows the generator is reseeded by every probe rather than
    // continued.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        clock.SetTimeOfDay(c.day);
        OpenForProbe();
        link.Clear();
        app.CheckDongle();
        ASSERT_FALSE(link.Messages().empty());
        EXPECT_EQ(link.Messages()[0], c.pattern);
        EXPECT_EQ(app.m_nDongleAnswer, c.answer);
        EXPECT_TRUE(app.IsDongleFound());
    }
}

TEST_F(ProbeTest, ProbeWithoutOrWithAWrongAnswerLeavesTheSystemOfflineShowingAllChannels)
{
    // With wrongBy 0 the adapter is absent and no answer comes. With wrongBy 1 it is present, but
    // the first answer byte is raised by one, so the probe sees a mismatch.
    for (int wrongBy : {0, 1}) {
        SCOPED_TRACE(wrongBy);
        chain.SetAdapterPresent(wrongBy != 0);
        bool answered = false;  // the first answer after the open is the probe's
        link.OnAnswer([&](CByteArray& answer) {
            if (!answered)
                answer[0] = static_cast<uint8_t>(answer[0] + wrongBy);
            answered = true;
        });
        OpenForProbe();
        link.Clear();
        // Start online, showing present channels only, with the limiter shown, so that each reset
        // expected below is visible.
        app.m_bOnline = 1;
        app.m_bShowPresentOnly = 1;
        limiter.hidden = 0;
        const int32_t start = clock.Now();

        app.CheckDongle();

        EXPECT_FALSE(app.IsDongleFound());
        EXPECT_EQ(link.Messages().size(), 1u);  // the four pattern bytes only
        EXPECT_EQ(app.m_bOnline, 0);
        EXPECT_EQ(app.m_bShowPresentOnly, 0);
        EXPECT_EQ(limiter.hidden, 1);
        // A failed probe waits out a timeout of at least 1000 ms of simulated time.
        EXPECT_GE(clock.Now() - start, 1000);
        EXPECT_EQ(answered, wrongBy != 0);
    }
}

// expectFD and expectFB are the counts of single RS-232 and loop test bytes written. expectTrace
// is a line that must appear in the trace, or null.
struct LineCase {
    const char* name;
    bool rs232;
    bool loop;
    int expectResult;
    int expectFD;
    int expectFB;
    const char* expectTrace;
};

TEST_F(ProbeTest, LineCheckAttemptsTracesAndFailureFlags)
{
    // A failing check writes three attempts of ten bytes, 30 in all. A failing RS-232 check stops
    // before the loop test, so no loop bytes follow it.
    const LineCase cases[] = {
        {"both echo", true, true, 1, 10, 10, nullptr},
        {"no RS-232 echo", false, true, 0, 30, 0,
         "Prüfbefehl für RS-232 mehrmals nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n"},
        {"loop open", true, false, 0, 10, 30,
         "Prüfbefehl für MIDI-Schleife mehrmals nicht innerhalb Timeout empfangen "
         "!!!!!!!!!!!!!!!!!!!!\n"},
    };
    AdapterFound();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        chain.SetAdapterPresent(c.rs232);  // a quiet adapter echoes nothing
        chain.SetLoopBroken(!c.loop);
        link.Clear();
        // Flags are cleared and channel 7 is given a waiting command before each case, so only
        // this case's effects are seen.
        app.m_bRS232Error = 0;
        app.m_bLoopError = 0;
        app.SetContWaiting(7);

        EXPECT_EQ(app.CheckMidi(), c.expectResult);

        EXPECT_EQ(CountBytes(link.Messages(), TEST_RS232), c.expectFD);
        EXPECT_EQ(CountBytes(link.Messages(), TEST_MIDI_LOOP), c.expectFB);
        EXPECT_EQ(app.m_bRS232Error, c.rs232 ? 0 : 1);
        // The loop error is set only when RS-232 passed and the loop failed.
        EXPECT_EQ(app.m_bLoopError, (c.rs232 && !c.loop) ? 1 : 0);
        EXPECT_EQ(app.IsContWaiting(7), c.expectResult);  // a failure abandons every command
        EXPECT_EQ(app.m_bCheckMidiBusy, 0);
        if (c.expectTrace) {
            EXPECT_TRUE(trace.Contains(c.expectTrace));
        }
        // Clearing channel 7 lets the next case start from a known command state.
        app.ClearContCommand(7);
    }
}

TEST_F(ProbeTest, LineCheckCutShortWritesNothingAndFlagsNothing)
{
    struct Case {
        const char* name;
        std::function<void()> cut;
        int expectResult;  // 1: concludes nothing; 0: not passed, so a repetition is dropped
    };
    const Case cases[] = {
        {"the program ends", [&] { app.SetEnding(); }, 1},
        {"a question took the system offline",
         [&] {
             // Answering Yes takes the system offline before CheckMidi runs. The question also
             // clears the RS-232 flag, which the expectation of zero below relies on.
             ui.QueueAnswer(IDYES);
             app.m_bRS232Error = 1;
             app.CheckRS232Error();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The adapter is marked found again for every case, since the previous case may have gone
        // offline.
        AdapterFound();
        app.m_bOnline = 1;
        c.cut();
        link.Clear();
        app.SetContWaiting(7);

        EXPECT_EQ(app.CheckMidi(), c.expectResult);

        EXPECT_TRUE(link.Messages().empty());
        EXPECT_EQ(app.m_bRS232Error, 0);
        EXPECT_EQ(app.m_bLoopError, 0);
        EXPECT_EQ(app.m_bCheckMidiBusy, 0);
        EXPECT_EQ(app.IsContWaiting(7), 1);  // no failure abandons the commands
        app.ClearContCommand(7);
        // The ending flag is reset so the next case runs normally.
        app.m_bEnding = 0;
    }
}

TEST_F(ProbeTest, LateRs232EchoPassesInTheSecondAttemptAfterOneTrace)
{
    AdapterFound();
    TraceCapture trace;
    // The echo of the first ten bytes comes after their wait has ended.
    chain.SetAnswerDelayMs(1200);
    link.Clear();
    EXPECT_EQ(app.CheckMidi(), 1);
    // Two attempts of ten bytes: the first times out before the delayed echo and the second
    // passes, so only the "einmal" trace line appears.
    EXPECT_EQ(CountBytes(link.Messages(), TEST_RS232), 20);
    EXPECT_TRUE(trace.Contains(
        "Prüfbefehl für RS-232 einmal nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n"));
    EXPECT_FALSE(trace.Contains(
        "Prüfbefehl für RS-232 zweimal nicht innerhalb Timeout empfangen !!!!!!!!!!!!!!!!!!!!\n"));
}

TEST_F(ProbeTest, LineCheckWhileOneRunsSucceedsWithoutSending)
{
    AdapterFound();
    // With a check already marked busy, a second check returns 1 without writing anything.
    app.m_bCheckMidiBusy = 1;
    link.Clear();
    EXPECT_EQ(app.CheckMidi(), 1);
    EXPECT_TRUE(link.Messages().empty());
}

TEST_F(ProbeTest, LoopBreakIsAnnouncedAskedAndClearedWhateverTheAnswer)
{
    AdapterFound();
    app.m_bOnline = 1;
    app.CheckMidiError();  // flag clear: nothing
    EXPECT_TRUE(link.Messages().empty());
    EXPECT_TRUE(ui.Boxes().empty());

    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        link.Clear();
        ui.Clear();
        ui.QueueAnswer(answer);
        app.m_bLoopError = 1;

        app.CheckMidiError();

        const auto boxes = ui.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  "MIDI-Loop open !\nNo data transfer possible.\n\nChange to offline mode ?");
        EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2);
        const auto sent = link.Messages();
        // After Yes the port is closed: the second announcement cannot be written.
        ASSERT_EQ(sent.size(), answer == IDNO ? 64u : 32u);
        // Each announcement carries the channel at byte 1, running through 32 channels. Byte 3 is
        // 7 in the first round and 3 in the second.
        for (int n = 0; n < static_cast<int>(sent.size()); ++n) {
            EXPECT_EQ(sent[n][1], n % 32);
            EXPECT_EQ(sent[n][3], n < 32 ? 7 : 3);
        }
        EXPECT_EQ(app.m_bLoopError, 0);
        EXPECT_EQ(app.m_bAliveAdvBit2, 0);
        // No keeps the system online with the port open; Yes goes offline and closes the port. The
        // flag and m_bAliveAdvBit2 are cleared either way.
        EXPECT_EQ(app.IsOnline(), answer == IDNO ? 1 : 0);
        EXPECT_EQ(link.IsOpen(), answer == IDNO ? 1 : 0);
    }
}

TEST_F(ProbeTest, Rs232FailureQuestionGoesOfflineOnYesOnly)
{
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        ui.Clear();
        ui.QueueAnswer(answer);
        app.m_bOnline = 1;
        app.m_bRS232Error = 1;
        app.CheckRS232Error();
        ASSERT_EQ(ui.BoxTexts().size(), 1u);
        EXPECT_EQ(ui.BoxTexts()[0], "Please check connections to dongle !\nNo data transfer "
                                    "possible.\n\nChange to offline mode ?");
        EXPECT_EQ(app.m_bRS232Error, 0);
        EXPECT_EQ(app.IsOnline(), answer == IDNO ? 1 : 0);
    }
}

TEST_F(ProbeTest, TwoThreadsFindingTheSameFlagAskOnce)
{
    std::atomic<bool> secondReturned{false};
    app.m_bRS232Error = 1;
    // While the first thread's question is open, the second finds the flag too.
    ui.OnBox([&](const FakeUiServices::Box&) {
        std::thread second([&] {
            app.CheckRS232Error();
            secondReturned = true;
        });
        second.join();
    });
    app.CheckRS232Error();
    EXPECT_TRUE(secondReturned);
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(app.m_bRS232Error, 0);

    ui.Clear();
    // The same pattern for the loop-break question, which is run online as in the other loop-error
    // tests.
    app.m_bLoopError = 1;
    app.m_bOnline = 1;
    ui.OnBox([&](const FakeUiServices::Box&) {
        std::thread second([&] { app.CheckMidiError(); });
        second.join();
    });
    app.CheckMidiError();
    EXPECT_EQ(ui.Boxes().size(), 1u);
}

} // namespace

TEST_F(ProbeTest, ProbeAndLineCheckTimeOutAcrossTheClockWrap)
{
    // The clock starts 500 ms before the largest int32 value, so the probe's 1000 ms timeout runs
    // across the wrap; ClockDiff gives the elapsed time regardless.
    clock.Set(INT32_MAX - 500);
    chain.SetAdapterPresent(false);
    OpenForProbe();
    app.m_bOnline = 1;
    int32_t start = clock.Now();
    app.CheckDongle();
    EXPECT_FALSE(app.IsDongleFound());
    EXPECT_EQ(ClockDiff(clock.Now(), start), 1000);

    chain.SetAdapterPresent(true);
    chain.SetLoopBroken(true);
    AdapterFound();
    // Starting 2500 ms before the wrap puts the 6000 ms of loop attempts across it.
    clock.Set(INT32_MAX - 2500);
    start = clock.Now();
    EXPECT_EQ(app.CheckMidi(), 0);
    EXPECT_EQ(app.m_bLoopError, 1);
    // The RS-232 echo comes at once; the loop test waits three times 2000 ms.
    EXPECT_GE(ClockDiff(clock.Now(), start), 6000);
    // The 10 ms upper bound leaves room only for the RS-232 part, which the chain echoes at once.
    EXPECT_LT(ClockDiff(clock.Now(), start), 6010);
}
