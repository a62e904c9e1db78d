// The engine on three threads at once: the rig's receive thread with the simulated adapter
// and controllers behind it, the scan thread, and this thread as the UI. Run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include "ChainRig.h"
#include "FakeSerialPort.h"
#include "LinkTestUtil.h"
#include "link/LinkWait.h"
#include "platform/Trace.h"

using namespace linktest;

namespace {

// A clock that counts the sleeps of the thread that built it (the UI thread) and tells when
// the first one begins.
template <class Base>
class CountingClock : public Base {
public:
    using Base::Base;
    void SleepMs(int32_t ms) override
    {
        Entered();
        Base::SleepMs(ms);
    }
    void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen) override
    {
        Entered();
        Base::SleepUntil(deadline, wake, seen);
    }
    void AwaitFirstSleep()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_entered.wait(guard, [this] { return m_nSleeps > 0; });
    }
    int Sleeps()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_nSleeps;
    }

private:
    void Entered()
    {
        if (std::this_thread::get_id() != m_owner)
            return;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_nSleeps;
        }
        m_entered.notify_all();
    }
    const std::thread::id m_owner = std::this_thread::get_id();
    std::mutex m_lock;  // guards m_nSleeps
    std::condition_variable m_entered;
    int m_nSleeps = 0;
};

// Message boxes of other threads wait until the UI thread serves them.
class MarshallingUi : public RigUi {
public:
    int MessageBox(const std::string& text, unsigned type) override
    {
        if (IsUiThread())
            return RigUi::MessageBox(text, type);
        std::promise<int> answer;
        auto result = answer.get_future();
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            m_queue.push_back({text, type, &answer});
        }
        NotifyRequestQueued();
        return result.get();
    }
    // Boxes of other threads waiting to be served.
    size_t Queued()
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        return m_queue.size();
    }
    void ServeRequests() override
    {
        for (;;) {
            Request request;
            {
                std::lock_guard<std::mutex> guard(m_queueLock);
                if (m_queue.empty())
                    return;
                request = m_queue.front();
                m_queue.pop_front();
            }
            request.answer->set_value(RigUi::MessageBox(request.text, request.type));
        }
    }

private:
    struct Request {
        std::string text;
        unsigned type = 0;
        std::promise<int>* answer = nullptr;
    };
    std::mutex m_queueLock;  // guards m_queue
    std::deque<Request> m_queue;
};

using MarshallingRig = ThreadedRigOf<MarshallingUi>;
using CountingRig = ThreadedRigOf<MarshallingUi, CountingClock<VirtualClock>>;

// Lets time pass on the UI thread, serving the boxes of the other threads, until pred holds.
bool RunServing(MarshallingRig& rig, const std::function<bool()>& pred)
{
    return rig.clock.RunUntil(pred, 600000, [&] { rig.ui.ServeRequests(); }, &rig.app.Wake());
}

} // namespace

TEST(ThreadedLink, UiAndScanThreadsSendWhileTheReceiveThreadDecodes)
{
    MarshallingRig rig;
    GoOnlineOnChain(rig.app, rig.link, rig.chain(), {0, 1, 2, 3, 4, 5});
    SimChain& chain = rig.chain();
    chain.SetAnswerDelayMs(2);
    // The answers reach the decoder in pieces of random length; every seventh answer is
    // garbled on the line into an invalid command (the engine repeats that command), every
    // fifth message to a controller brings an unasked limiter report, and every eleventh
    // message's answer is lost (its deadline passes).
    rig.link.SetChunking(7, 9);
    int answers = 0;
    rig.link.OnAnswer([&](CByteArray& answer) {
        if (answer.size() == 2 && answer[1] == BEF_ACK && ++answers % 7 == 0)
            answer[1] = 0x17;
    });
    std::atomic<int> toControllers{0};
    std::atomic<int> polls{0};
    rig.link.OnMessage([&](const CByteArray& m) {
        const int n = m[0] == SYSEX_START ? m[1] : (m[0] & 0x1F);
        if (m.size() < 2 || m[0] < CMD3_BASE || n > 5)
            return;
        const int count = ++toControllers;
        if (m == Bytes({CMD2_BASE + n, BEF_IS_ALIVE}))
            ++polls;
        if (count % 5 == 0)
            chain.QueueLimiterReport(n, static_cast<uint8_t>(count & 0x3F), rig.clock.Time());
        if (count % 11 == 0)
            chain.DropAnswers(n, 1);
    });
    TraceCapture quiet;  // keeps the many trace lines off the console

    ASSERT_EQ(rig.app.StartScanThread(), 1);
    int accepted = 0;
    const int count = 1200;
    for (int i = 0; i < count; ++i) {
        const int n = i % 6;
        CByteArray msg = i % 4 == 0 ? Sysex(n, DAT_GRUND, LEN_DAT_GRUND)
                                    : Bytes({0x80 + n, i % 4, 0x6E});
        accepted += rig.app.ContDatenSenden(n, msg);
        if (i % 50 == 0)
            quiet.Clear();
    }
    // The scan thread polled in between (and keeps polling while we wait).
    EXPECT_TRUE(RunServing(rig, [&] { return polls >= 3; }));
    // A channel without a controller: its message comes back and removes it; the report follows.
    rig.app.ContDatenSenden(9, Bytes({0x89, 0x00, 0x6E}));
    EXPECT_TRUE(RunServing(rig, [&] {
        for (int n = 0; n < CONT_MAX; ++n)
            if (rig.app.IsContWaiting(n))
                return false;
        return true;
    }));
    EXPECT_TRUE(RunServing(rig, [&] { return rig.app.m_bRemoved[9] == 0; }));
    rig.app.StopScanThread();
    rig.link.Close();

    EXPECT_EQ(rig.app.m_LimTemp.m_bStopped, 1);
    EXPECT_EQ(rig.app.m_LimTemp.m_bRun, 0);
    EXPECT_EQ(rig.link.FramingErrors(), 0);  // no two messages ever interleaved on the line
    EXPECT_GE(accepted, count - 20);
    EXPECT_GT(toControllers, count);  // repetitions and polls besides
    EXPECT_GT(answers, count);
    for (int n = 0; n < CONT_MAX; ++n) {
        std::lock_guard<std::mutex> guard(rig.app.m_ChannelLock[n]);
        EXPECT_EQ(rig.app.m_bWaitAck[n] != 0, !rig.app.m_aLastCommand[n].empty()) << n;
    }
    bool removalShown = false;
    for (const auto& text : rig.ui.BoxTexts())
        removalShown |= text == "Controller 10 has probably been\nremoved from the configuration !";
    EXPECT_TRUE(removalShown);
}

TEST(ThreadedLink, StoppingServesTheBoxTheScanThreadWaitsFor)
{
    MarshallingRig rig;
    rig.app.m_bDongleFound = 1;
    rig.app.m_bOnline = 1;
    rig.app.m_bPolling = 0;
    TraceCapture quiet;
    std::atomic<int> shown{0};
    rig.ui.OnBox([&](const FakeUiServices::Box&) { ++shown; });

    ASSERT_EQ(rig.app.StartScanThread(), 1);
    // Raised as the decoder does; the step it wakes raises its box on the scan thread.
    rig.app.EntferneController(4);
    // The scan thread blocks in the box; nothing serves it until the stop.
    EXPECT_TRUE(rig.RunUntil([&] { return rig.app.m_bRemoved[4] == 0; }));
    rig.app.StopScanThread();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rig.app.m_LimTemp.m_bStopped, 1);
    const auto boxes = rig.ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());  // shown by the UI thread
}

TEST(ThreadedLink, TheScanThreadStopsItselfWithoutWaitingForItself)
{
    ThreadedRig rig;  // boxes answered on the thread that raises them
    rig.app.m_bDongleFound = 1;
    rig.app.m_bOnline = 1;
    rig.app.m_bPolling = 0;
    TraceCapture quiet;
    std::atomic<int> stopsOnScanThread{0};
    const auto testThread = std::this_thread::get_id();
    rig.ui.OnBox([&](const FakeUiServices::Box& box) {
        if (box.thread != testThread) {
            rig.app.StopScanThread();  // as going offline from an offline question does
            ++stopsOnScanThread;
        }
    });

    ASSERT_EQ(rig.app.StartScanThread(), 1);
    rig.app.EntferneController(4);  // as the decoder raises it
    EXPECT_TRUE(rig.RunUntil([&] { return rig.app.m_LimTemp.m_bStopped == 1; }));
    EXPECT_EQ(stopsOnScanThread, 1);
    EXPECT_EQ(rig.app.m_LimTemp.m_bRun, 0);
    // A new start after a self-stop works and ends cleanly.
    ASSERT_EQ(rig.app.StartScanThread(), 1);
    rig.app.StopScanThread();
    EXPECT_EQ(rig.app.m_LimTemp.m_bStopped, 1);
}

TEST(ThreadedLink, NoNewScanThreadOnceTheStoppedOneTookTheSystemOffline)
{
    ThreadedRig rig;  // boxes answered on the thread that raises them
    rig.app.m_bDongleFound = 1;
    rig.app.m_bOnline = 1;
    rig.app.m_bPolling = 0;
    TraceCapture quiet;
    const auto testThread = std::this_thread::get_id();
    rig.ui.OnBox([&](const FakeUiServices::Box& box) {
        if (box.thread != testThread) {
            rig.app.StopScanThread();  // Yes to an offline question on the scan thread:
            rig.app.m_bOnline = 0;     // its run flag goes first, the online flag after
        }
    });

    ASSERT_EQ(rig.app.StartScanThread(), 1);
    rig.app.EntferneController(4);  // as the decoder raises it
    // The idle work found it not running while the system was still online.
    EXPECT_TRUE(rig.RunUntil([&] { return rig.app.m_LimTemp.m_bRun == 0; }));
    ASSERT_EQ(rig.app.StartScanThread(), 1);
    EXPECT_EQ(rig.app.m_LimTemp.m_bStopped, 1);
    EXPECT_EQ(rig.app.m_LimTemp.m_bRun, 0);  // nothing polls while offline
}

TEST(ThreadedLink, WaitSleepsUntilTheAcknowledgementWakesIt)
{
    CountingClock<SystemClock> clock;
    MemorySettings settings;
    RigUi ui;
    FakeSerialPort port;  // this thread plays the receive thread
    CFennickApp app(clock, settings, ui);
    SetOnline(app, port);
    TraceCapture quiet;
    ASSERT_EQ(app.ContDatenSenden(3, Bytes({0x83, 0x00, 0x6E})), 1);

    std::thread receive([&] {
        clock.AwaitFirstSleep();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the waiter sleeps on
        const CByteArray ack = Bytes({0xC3, 0x19});
        app.DatenEmpfangen(ack.data(), 2);
    });
    EXPECT_EQ(app.WaitContReady(3), 1);
    receive.join();
    EXPECT_EQ(clock.Sleeps(), 1);  // one sleep, ended by the acknowledgement
}

TEST(ThreadedLink, UiThreadWaitingForTheWriteLockServesABoxAndWakesAtTheUnlock)
{
    CountingRig rig;
    std::promise<void> locked;
    std::thread writer([&] {
        std::lock_guard<WakingMutex> guard(rig.app.m_WriteLock);
        locked.set_value();
        rig.clock.AwaitFirstSleep();
        EXPECT_EQ(rig.ui.MessageBox("Wrong count of bytes !", MB_OK), IDOK);
        rig.clock.SleepMs(20);  // still writing
    });
    locked.get_future().wait();
    LockServing(rig.app, rig.app.m_WriteLock);
    const int64_t taken = rig.clock.Time();
    rig.app.m_WriteLock.unlock();
    writer.join();

    const auto boxes = rig.ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());
    EXPECT_LE(rig.clock.Sleeps(), 3);  // woken by the box, then by the unlock; never polling
    EXPECT_EQ(taken, 20);              // at the unlock, not at the bound of a sleep
}

TEST(ThreadedLink, QuestionOfAPulledDongleFollowsItsReportHoweverLongTheReportStaysOpen)
{
    const std::vector<std::string> expected = {
        "Error code: " + std::to_string(EIO),
        "Please check connections to dongle !\nNo data transfer possible.\n\n"
        "Change to offline mode ?"};
    for (const bool uiWaits : {true, false}) {
        SCOPED_TRACE(uiWaits ? "the UI thread waits for an acknowledgement" : "the UI thread is idle");
        MarshallingRig rig;
        GoOnlineOnChain(rig.app, rig.link, rig.chain(), {0, 1});
        rig.chain().SetSilent(0, true);
        TraceCapture quiet;
        ASSERT_EQ(rig.app.StartScanThread(), 1);  // polling, as the program does
        rig.ui.Clear();
        // The user leaves the report of the lost device open for 20 s; meanwhile nothing may
        // be asked (a question then would open on top of it).
        size_t askedMeanwhile = 99;
        rig.ui.OnBox([&](const FakeUiServices::Box& box) {
            if (box.text != expected[0])
                return;
            rig.clock.SleepMs(20000);
            askedMeanwhile = rig.ui.Queued();
        });
        rig.clock.At(ClockAdd(rig.clock.Now(), 500), [&] { rig.link.Unplug(1); });

        if (uiWaits) {
            ASSERT_EQ(rig.app.ContDatenSenden(0, MakeCommand2(0, BEF_IS_ALIVE)), 1);
            EXPECT_EQ(rig.app.WaitContReady(0), 0);
        }
        // The thread that asked keeps the system online once the box has returned No.
        EXPECT_TRUE(RunServing(rig, [&] {
            return rig.ui.BoxTexts().size() >= 2 && rig.app.PortConnection().State() != PortState::ASKED;
        }));
        EXPECT_EQ(askedMeanwhile, 0u);
        EXPECT_EQ(rig.ui.BoxTexts(), expected);
        EXPECT_EQ(rig.app.PortConnection().State(), PortState::KEPT);  // answered No
        rig.ui.OnBox(nullptr);
        rig.app.StopScanThread();
    }
}

TEST(ThreadedLink, TwoThreadsThatFindTheLostPortAskOneQuestion)
{
    ThreadedRig rig;
    GoOnlineOnChain(rig.app, rig.link, rig.chain(), {0});
    TraceCapture quiet;
    rig.link.Unplug(1);  // the receive thread reports it; the fake answers the report at once
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.app.PortConnection().State() == PortState::REPORTED; }));
    rig.ui.Clear();

    // Two threads find the question due at the same moment, as the scan thread and a send.
    std::atomic<bool> go{false};
    std::atomic<int> asked{0};
    auto finder = [&] {
        while (!go)
            std::this_thread::yield();
        asked += rig.app.PortConnection().Ask();
    };
    std::thread a(finder);
    std::thread b(finder);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rig.ui.BoxTexts(), std::vector<std::string>{CPortConnection::QUESTION});
    EXPECT_EQ(rig.app.PortConnection().State(), PortState::KEPT);  // answered No
    EXPECT_EQ(rig.app.IsOnline(), 1);
}
