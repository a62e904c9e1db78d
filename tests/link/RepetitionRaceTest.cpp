// Repetitions against newer commands on the same channel. Each repeater (a failed write, a
// decoder's request, an overdue deadline) writes only the command it was raised for; while a
// repetition is on its way no newer command of its channel reaches the line; and the
// repetition that a failed write asks for follows as soon as another repeater lets go. The
// program's threads run on the threaded rig, whose clock moves only when every thread waits;
// each interleaving is forced at the port, the line test or the write lock. Run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "LinkTestUtil.h"
#include "platform/Trace.h"

using namespace linktest;

namespace {

const CByteArray X = Bytes({0x83, 0x00, 0x6E});  // Master level of channel index 3
const CByteArray Y = Bytes({0x83, 0x01, 0x64});  // Bass level
const CByteArray POLL5 = Bytes({0xC5, 0x14});    // another thread's write to controller 6

// Rig UI services that let a test act where the UI thread serves requests inside a wait.
class ServingHookUi : public RigUi {
public:
    void ServeRequests() override
    {
        if (onServe)
            onServe();
    }
    std::function<void()> onServe;  // UI thread only
};

// The bytes written, in short: "X", "Y", "P" (POLL5), "r" and "l" for RS-232 and loop test
// bytes with their count ("r10"), "X-" and "Y-" for a message whose last byte failed.
std::string Wire(const CByteArray& bytes)
{
    std::string out;
    std::string run;
    int count = 0;
    auto flushRun = [&] {
        if (count > 0)
            out += (out.empty() ? "" : " ") + run + std::to_string(count);
        count = 0;
    };
    auto put = [&](const std::string& token) {
        flushRun();
        out += (out.empty() ? "" : " ") + token;
    };
    auto at = [&](size_t i, const CByteArray& msg, size_t len) {
        return i + len <= bytes.size() && std::equal(msg.begin(), msg.begin() + len, &bytes[i]);
    };
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == TEST_RS232 || bytes[i] == TEST_MIDI_LOOP) {
            const std::string kind = bytes[i] == TEST_RS232 ? "r" : "l";
            if (kind != run)
                flushRun();
            run = kind;
            ++count;
            ++i;
            continue;
        }
        static const std::pair<const CByteArray*, const char*> kinds[] = {
            {&X, "X"}, {&Y, "Y"}, {&POLL5, "P"}};
        bool matched = false;
        for (const auto& [pmsg, name] : kinds) {
            const CByteArray& msg = *pmsg;
            if (at(i, msg, msg.size())) {
                put(name);
                i += msg.size();
                matched = true;
                break;
            }
            if (msg.size() == 3 && at(i, msg, 2)) {
                put(std::string(name) + "-");
                i += 2;
                matched = true;
                break;
            }
        }
        if (!matched) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
            put(hex);
            ++i;
        }
    }
    flushRun();
    return out;
}

// Online on the threaded rig; controller 4 (channel index 3) takes its messages and never
// answers, and 6 (index 5) answers. No polls; the tests start the scan thread where it repeats.
struct RaceRig : ThreadedRigOf<ServingHookUi> {
    RaceRig() : ThreadedRigOf<ServingHookUi>({3, 5})
    {
        GoOnlineOnChain(app, link, chain(), {});
        chain().SetSilent(3, true);
        app.m_bPolling = 0;
    }
    ~RaceRig()
    {
        JoinSecond();
        app.StopScanThread();
        link.OnByte(nullptr);
        link.SetWriteFails(nullptr);
    }
    uint32_t Seq()
    {
        std::lock_guard<std::mutex> guard(app.m_ChannelLock[3]);
        return app.m_nCommandSeq[3];
    }
    // X's acknowledgement, as the decoder applies it.
    void Acknowledge()
    {
        ackAt = clock.Now();
        app.ClearContCommand(3);
        acked = true;
    }
    // A second thread sends `msg` to channel index 3.
    void SendFromSecond(const CByteArray& msg)
    {
        second = std::thread([this, msg] {
            EXPECT_EQ(app.ContDatenSenden(3, msg), 1);
            secondDone = true;
        });
    }
    void JoinSecond()
    {
        if (!second.joinable())
            return;
        RunUntil([this] { return secondDone.load(); });
        second.join();
    }
    // The next write of Y's last byte fails.
    void FailYOnce()
    {
        link.SetWriteFails([this](uint8_t b) { return b == Y.back() && !yFailed.exchange(true); });
    }
    // The repetition of X runs its line test and finds no echo for its first RS-232 attempt;
    // the adapter answers the second. Returns once the first attempt is out.
    void HoldRepetitionInLineTest()
    {
        chain().SetAdapterPresent(false);
        ASSERT_EQ(app.StartScanThread(), 1);
        ASSERT_TRUE(RunUntil([this] {
            const CByteArray bytes = link.AllBytes();
            return app.m_bRepeatBusy[3] &&
                   std::count(bytes.begin(), bytes.end(), TEST_RS232) == 10;
        }));
        clock.At(ClockAdd(clock.Now(), 500), [this] { chain().SetAdapterPresent(true); });
    }
    int Whole(const CByteArray& msg) const
    {
        int count = 0;
        for (const auto& m : link.Messages())
            count += m == msg ? 1 : 0;
        return count;
    }
    // The clock when the first whole Y was written, relative to the acknowledgement.
    int32_t FirstYAfterAck() const
    {
        for (const auto& m : link.TimedMessages()) {
            if (m.bytes == Y)
                return ClockDiff(m.at, ackAt);
        }
        return INT32_MAX;
    }

    std::thread second;
    std::atomic<bool> secondDone{false};
    std::atomic<bool> acked{false};
    std::atomic<bool> yFailed{false};
    std::atomic<int32_t> ackAt{0};
};

enum class Repeater { DECODER, DEADLINE };

// X goes out; the repeater of the row is asked for (the decoder's request is left pending
// by an invalid answer to X).
void SendXAndAskForItsRepetition(RaceRig& r, Repeater repeater)
{
    if (repeater == Repeater::DECODER) {
        r.chain().SetSilent(3, false);
        r.chain().SetInvalidAnswers(3, true);
    }
    ASSERT_EQ(r.app.ContDatenSenden(3, X), 1);
    if (repeater == Repeater::DECODER) {
        ASSERT_TRUE(r.RunUntil([&r] { return r.app.m_bRepeatPending[3] != 0; }));
        r.chain().SetInvalidAnswers(3, false);
        r.chain().SetSilent(3, true);
    }
}

// The scan thread repeats X and is held in its line test; X is acknowledged and the UI thread
// sends Y (whose write may fail once).
void AcknowledgeDuringTheLineTest(RaceRig& r, Repeater repeater, bool yFails)
{
    SendXAndAskForItsRepetition(r, repeater);
    r.HoldRepetitionInLineTest();
    r.Acknowledge();
    if (yFails)
        r.FailYOnce();
    EXPECT_EQ(r.app.ContDatenSenden(3, Y), 1);
    EXPECT_EQ(r.yFailed.load(), yFails);
    EXPECT_TRUE(r.RunUntil([&r] { return r.Whole(Y) == 1; }, 3000));
}

// The scan thread repeats X; while its copy is being written X is acknowledged, and the UI
// thread sends Y as far as it gets before the copy is out.
void AcknowledgeDuringTheRepetitionsWrite(RaceRig& r, Repeater repeater)
{
    SendXAndAskForItsRepetition(r, repeater);
    std::atomic<bool> fired{false};
    r.link.OnByte([&r, &fired](uint8_t b) {
        if (b != X[0] || fired.exchange(true))
            return;
        r.Acknowledge();
        r.RunUntil([&r] { return r.Seq() == 2; }, 50);
    });
    ASSERT_EQ(r.app.StartScanThread(), 1);
    ASSERT_TRUE(r.RunUntil([&r] { return r.acked.load(); }));
    EXPECT_EQ(r.app.ContDatenSenden(3, Y), 1);
    EXPECT_TRUE(r.RunUntil([&r] { return r.Whole(Y) == 1; }, 3000));
    r.link.OnByte(nullptr);
}

// The UI thread repeats X after its deadline; when the line test has passed, another thread
// holds the write lock (its poll of controller 6 stalls at the port). X is acknowledged while
// the repetition waits for the lock, and a second thread sends Y.
void AcknowledgeWhileTheRepetitionWaitsForTheWriteLock(RaceRig& r)
{
    r.chain().SetAnswerDelayMs(1);  // the loop echo comes only once the poll holds the lock
    ASSERT_EQ(r.app.ContDatenSenden(3, X), 1);
    r.RunUntil([] { return false; }, 2001);

    std::mutex gateLock;  // guards open
    std::condition_variable gate;
    bool open = false;
    std::atomic<bool> pollHolds{false};
    std::atomic<bool> fired{false};
    std::thread poll;
    int loopBytes = 0;  // UI thread only
    r.link.OnByte([&](uint8_t b) {
        if (b == TEST_MIDI_LOOP && ++loopBytes == 10)
            poll = std::thread([&r] { r.app.DatenSenden(POLL5); });
        if (b == POLL5[0]) {
            pollHolds = true;
            std::unique_lock<std::mutex> guard(gateLock);
            gate.wait(guard, [&] { return open; });
        }
    });
    r.ui.onServe = [&] {
        if (!pollHolds || !r.app.m_bLoopEcho || fired.exchange(true))
            return;
        r.Acknowledge();
        r.SendFromSecond(Y);
        {
            std::lock_guard<std::mutex> guard(gateLock);
            open = true;
        }
        gate.notify_all();
        r.RunUntil([&r] { return r.Whole(Y) == 1; }, 50);
    };
    r.app.CheckContState();
    r.ui.onServe = nullptr;
    EXPECT_TRUE(fired);
    r.JoinSecond();
    poll.join();
    r.link.OnByte(nullptr);
}

} // namespace

TEST(RepetitionRace, NewerCommandsFollowTheRepetitionOnTheirChannel)
{
    struct Case {
        const char* name;
        std::function<void(RaceRig&)> run;
        const char* wire;
    };
    const Case cases[] = {
        {"failed write of X; X acknowledged and Y stored while its last byte fails",
         [](RaceRig& r) {
             // Once: X's last byte, with Y stored in its place.
             r.link.SetWriteFails([&r](uint8_t b) {
                 if (b != X.back() || r.acked)
                     return false;
                 r.Acknowledge();
                 r.SendFromSecond(Y);
                 r.RunUntil([&r] { return r.Seq() == 2; });
                 return true;
             });
             EXPECT_EQ(r.app.ContDatenSenden(3, X), 1);
             r.JoinSecond();
         },
         "X- Y"},
        {"decoder's request; X acknowledged during the line test",
         [](RaceRig& r) { AcknowledgeDuringTheLineTest(r, Repeater::DECODER, false); },
         "X r20 l10 Y"},
        {"decoder's request; X acknowledged during the line test, Y's write fails",
         [](RaceRig& r) { AcknowledgeDuringTheLineTest(r, Repeater::DECODER, true); },
         "X r20 l10 Y- r10 l10 Y"},
        {"overdue deadline; X acknowledged during the line test",
         [](RaceRig& r) { AcknowledgeDuringTheLineTest(r, Repeater::DEADLINE, false); },
         "X r20 l10 Y"},
        {"overdue deadline; X acknowledged during the line test, Y's write fails",
         [](RaceRig& r) { AcknowledgeDuringTheLineTest(r, Repeater::DEADLINE, true); },
         "X r20 l10 Y- r10 l10 Y"},
        {"decoder's request; X acknowledged during the repetition's write",
         [](RaceRig& r) { AcknowledgeDuringTheRepetitionsWrite(r, Repeater::DECODER); },
         "X r10 l10 X Y"},
        {"overdue deadline; X acknowledged during the repetition's write",
         [](RaceRig& r) { AcknowledgeDuringTheRepetitionsWrite(r, Repeater::DEADLINE); },
         "X r10 l10 X Y"},
        {"overdue deadline; X acknowledged while the repetition waits for the write lock",
         [](RaceRig& r) { AcknowledgeWhileTheRepetitionWaitsForTheWriteLock(r); },
         "X r10 l10 P Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RaceRig r;
        TraceCapture quiet;
        c.run(r);
        r.app.StopScanThread();

        EXPECT_EQ(Wire(r.link.AllBytes()), c.wire);
        // Y went out whole before any deadline of its own could have passed.
        EXPECT_LT(r.FirstYAfterAck(), 2000);
        {
            // Y is the channel's command with its own window and its whole budget.
            std::lock_guard<std::mutex> guard(r.app.m_ChannelLock[3]);
            EXPECT_EQ(r.app.m_aLastCommand[3], Y);
            EXPECT_EQ(r.app.m_bWaitAck[3], 1);
            EXPECT_EQ(r.app.m_bRepeatPending[3], 0);
            EXPECT_EQ(r.app.m_nRetries[3], 0);
            EXPECT_EQ(ClockDiff(r.app.m_nAckDeadline[3], r.app.m_nSendTime[3]), 2000);
        }
        EXPECT_EQ(r.app.WaitContReady(3), 0);
        EXPECT_EQ(r.Whole(Y), 3);
        EXPECT_EQ(r.ui.BoxTexts(), std::vector<std::string>{"No feedback from controller 4 !"});
    }
}

TEST(RepetitionRace, OneRepeaterAtATime)
{
    // While the scan thread's deadline repetition of X runs its line test, the UI thread tries
    // the other repeaters on the same channel: the overdue test and the decoder's request
    // leave it to the scan thread, and the repetition of a failed write follows it at once.
    RaceRig r;
    TraceCapture quiet;
    ASSERT_EQ(r.app.ContDatenSenden(3, X), 1);
    const uint32_t seqX = r.Seq();
    r.HoldRepetitionInLineTest();

    EXPECT_EQ(r.app.TakeOverdue(3, false, nullptr, nullptr), CFennickApp::ACK_BUSY);
    r.app.RequestRepeat(3);
    EXPECT_EQ(r.app.ServeRepeatRequest(3), 0);
    EXPECT_EQ(r.app.m_bRepeatPending[3], 1);
    r.app.ContSendenWiederholen(3, seqX);
    r.app.StopScanThread();

    // The scan thread's copy answered the request; the failed write's copy came right after.
    EXPECT_EQ(Wire(r.link.AllBytes()), "X r20 l10 X r10 l10 X");
    const auto messages = r.link.TimedMessages();
    std::vector<int32_t> copies;
    for (const auto& m : messages) {
        if (m.bytes == X)
            copies.push_back(m.at);
    }
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_LT(ClockDiff(copies[2], copies[1]), 100);
    EXPECT_EQ(r.app.m_bRepeatPending[3], 0);
    std::lock_guard<std::mutex> guard(r.app.m_ChannelLock[3]);
    EXPECT_EQ(r.app.m_nRetries[3], 2);
}
