// The engine on three threads at once: a receive thread that plays the adapter and a chain
// of controllers, the scan thread, and this thread as the UI. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <random>
#include <thread>

#include "LinkTestUtil.h"
#include "link/LinkWait.h"
#include "platform/Trace.h"

using namespace linktest;

namespace {

// Fake time that runs 20 times faster than real time, so deadlines and scan slots pass
// quickly while every thread really runs.
class FastClock : public IClock {
public:
    int32_t Now() override
    {
        const auto elapsed = std::chrono::steady_clock::now() - m_start;
        return 1000 + static_cast<int32_t>(
                          std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() /
                          50);
    }
    void SleepMs(int32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (ms > 0 ? ms : 1)));
    }
    void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen) override
    {
        const int32_t left = ClockDiff(deadline, Now());
        if (left > 0)
            wake.WaitFor(seen, std::chrono::microseconds(50 * left));
    }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The process clock; counts the sleeps of the waits and tells when the first one begins.
class CountingClock : public SystemClock {
public:
    void SleepMs(int32_t ms) override
    {
        Entered();
        SystemClock::SleepMs(ms);
    }
    void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen) override
    {
        Entered();
        SystemClock::SleepUntil(deadline, wake, seen);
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
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_nSleeps;
        }
        m_entered.notify_all();
    }
    std::mutex m_lock;  // guards m_nSleeps
    std::condition_variable m_entered;
    int m_nSleeps = 0;
};

// The adapter and controllers 0..5 on a loop. Written bytes are queued; the receive thread
// takes them apart, echoes the line-test bytes, answers each message and hands the answers
// to the decoder in chunks cut at arbitrary places. Every seventh message is first answered
// with an invalid command, which makes the engine repeat it.
class ChainPort : public ISerialPort {
public:
    explicit ChainPort(CFennickApp& app) : m_app(app) {}
    ~ChainPort() override { Stop(); }

    int Write(const void* buf, uint32_t count) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto* p = static_cast<const uint8_t*>(buf);
        m_in.insert(m_in.end(), p, p + count);
        m_cv.notify_one();
        return 1;
    }
    void Start() { m_thread = std::thread([this] { Run(); }); }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bStop = true;
            m_cv.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    int FramingErrors() const { return m_nFramingErrors; }
    int Answered() const { return m_nAnswered; }
    int Polls() const { return m_nPolls; }

private:
    void Run()
    {
        std::mt19937 rng(7);
        CByteArray message;
        for (;;) {
            std::deque<uint8_t> bytes;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_cv.wait(guard, [this] { return m_bStop || !m_in.empty(); });
                if (m_bStop)
                    return;
                bytes.swap(m_in);
            }
            CByteArray out;
            for (uint8_t b : bytes) {
                if (b == 0xFD || b == 0xFB) {
                    out.push_back(b);
                    continue;
                }
                if (b >= 0x80 && b != 0xF7) {
                    if (!message.empty())
                        ++m_nFramingErrors;  // a message cut short by another one
                    message.assign(1, b);
                } else if (!message.empty()) {
                    message.push_back(b);
                } else {
                    ++m_nFramingErrors;
                    continue;
                }
                if (Complete(message)) {
                    Answer(message, out);
                    message.clear();
                }
            }
            // Hand the answers over in pieces of random length.
            size_t pos = 0;
            while (pos < out.size()) {
                const size_t len = std::min(out.size() - pos, size_t{1} + rng() % 9);
                m_app.DatenEmpfangen(out.data() + pos, static_cast<int>(len));
                pos += len;
            }
        }
    }
    static bool Complete(const CByteArray& m)
    {
        if (m[0] >= 0xC0 && m[0] <= 0xDF)
            return m.size() == 2;
        if (m[0] >= 0x80 && m[0] <= 0x9F)
            return m.size() == 3;
        return m[0] == 0xF0 && m.back() == 0xF7;
    }
    void Answer(const CByteArray& m, CByteArray& out)
    {
        const int n = m[0] == 0xF0 ? m[1] : (m[0] & 0x1F);
        if (m[0] == 0xF0 && m[m.size() - 2] != CalcChecksum(static_cast<int>(m.size()) - 2, m))
            ++m_nFramingErrors;
        if (n > 5) {
            out.insert(out.end(), m.begin(), m.end());  // nobody takes it: it comes back
            return;
        }
        ++m_nAnswered;
        if (m[0] == static_cast<uint8_t>(0xC0 + n) && m[1] == 0x14)
            ++m_nPolls;
        if (m_nAnswered % 7 == 0) {
            out.push_back(static_cast<uint8_t>(0xC0 + n));
            out.push_back(0x17);  // invalid: ask again
            return;
        }
        if (m_nAnswered % 5 == 0) {
            const uint8_t limiter = static_cast<uint8_t>(m_nAnswered & 0x3F);
            out.insert(out.end(), {static_cast<uint8_t>(0x80 + n), 0x17, limiter});
            return;
        }
        if (m[0] == static_cast<uint8_t>(0xC0 + n) && m[1] == 0x14) {
            CByteArray alive = Sysex(n, ALIVE_ADVANCED, LEN_ALIVE_ADVANCED,
                                     Bytes({0x00, m_nAnswered & 0x07}));
            out.insert(out.end(), alive.begin(), alive.end());
            return;
        }
        out.push_back(static_cast<uint8_t>(0xC0 + n));
        out.push_back(0x19);
    }

    CFennickApp& m_app;
    std::mutex m_lock;  // guards m_in and m_bStop
    std::condition_variable m_cv;
    std::deque<uint8_t> m_in;
    bool m_bStop = false;
    std::thread m_thread;
    // Receive thread only while it runs; read after Stop.
    int m_nFramingErrors = 0;
    int m_nAnswered = 0;
    std::atomic<int> m_nPolls{0};
};

// Message boxes of other threads wait until the UI thread serves them.
class MarshallingUi : public ViewUi {
public:
    int MessageBox(const std::string& text, unsigned type) override
    {
        if (IsUiThread())
            return ViewUi::MessageBox(text, type);
        std::promise<int> answer;
        auto result = answer.get_future();
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            m_queue.push_back({text, type, &answer});
        }
        NotifyRequestQueued();
        return result.get();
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
            request.answer->set_value(ViewUi::MessageBox(request.text, request.type));
        }
    }
    bool IsUiThread() const override { return std::this_thread::get_id() == m_ui; }

private:
    struct Request {
        std::string text;
        unsigned type = 0;
        std::promise<int>* answer = nullptr;
    };
    const std::thread::id m_ui = std::this_thread::get_id();
    std::mutex m_queueLock;  // guards m_queue
    std::deque<Request> m_queue;
};

// Waits (really) until pred holds; fails after a generous bound instead of hanging.
template <class Pred>
bool Eventually(Pred pred, IUiServices* ui = nullptr)
{
    for (int i = 0; i < 20000; ++i) {
        if (pred())
            return true;
        if (ui)
            ui->ServeRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

} // namespace

TEST(ThreadedLink, UiAndScanThreadsSendWhileTheReceiveThreadDecodes)
{
    FastClock clock;
    MemorySettings settings;
    MarshallingUi ui;
    CFennickApp app(clock, settings, ui);
    app.InitDefaults();
    app.ResetContData();
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    for (int n = 0; n < 6; ++n)
        app.m_bPresent[n] = 1;
    ChainPort port(app);
    app.SetSerialPort(&port);
    TraceCapture quiet;  // keeps the many trace lines off the console

    port.Start();
    ASSERT_EQ(app.StartScanThread(), 1);
    int accepted = 0;
    const int count = 1200;
    for (int i = 0; i < count; ++i) {
        const int n = i % 6;
        CByteArray msg = i % 4 == 0 ? Sysex(n, DAT_GRUND, LEN_DAT_GRUND)
                                    : Bytes({0x80 + n, i % 4, 0x6E});
        accepted += app.ContDatenSenden(n, msg);
        if (i % 50 == 0)
            quiet.Clear();
    }
    // The scan thread polled in between (and keeps polling while we wait).
    EXPECT_TRUE(Eventually([&] { return port.Polls() >= 3; }, &ui));
    // A channel that nobody serves comes back and is removed; the report follows.
    app.ContDatenSenden(9, Bytes({0x89, 0x00, 0x6E}));
    EXPECT_TRUE(Eventually([&] {
        for (int n = 0; n < CONT_MAX; ++n)
            if (app.IsContWaiting(n))
                return false;
        return true;
    }, &ui));
    EXPECT_TRUE(Eventually([&] { return app.m_bRemoved[9] == 0; }, &ui));
    app.StopScanThread();
    port.Stop();

    EXPECT_EQ(app.m_LimTemp.m_bStopped, 1);
    EXPECT_EQ(app.m_LimTemp.m_bRun, 0);
    EXPECT_EQ(port.FramingErrors(), 0);  // no two messages ever interleaved on the line
    EXPECT_GE(accepted, count - 20);
    EXPECT_GT(port.Answered(), count);
    for (int n = 0; n < CONT_MAX; ++n) {
        std::lock_guard<std::mutex> guard(app.m_ChannelLock[n]);
        EXPECT_EQ(app.m_bWaitAck[n] != 0, !app.m_aLastCommand[n].empty()) << n;
    }
    bool removalShown = false;
    for (const auto& text : ui.BoxTexts())
        removalShown |= text == "Controller 10 has probably been\nremoved from the configuration !";
    EXPECT_TRUE(removalShown);
}

TEST(ThreadedLink, StoppingServesTheBoxTheScanThreadWaitsFor)
{
    FastClock clock;
    MemorySettings settings;
    MarshallingUi ui;
    CFennickApp app(clock, settings, ui);
    app.InitDefaults();
    app.ResetContData();
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    app.m_bPolling = 0;
    TraceCapture quiet;
    std::atomic<int> shown{0};
    ui.OnBox([&](const FakeUiServices::Box&) { ++shown; });

    ASSERT_EQ(app.StartScanThread(), 1);
    app.m_bRemoved[4] = 1;  // the next step raises its box on the scan thread
    // Give the scan thread time to block in the box; nothing serves it until the stop.
    EXPECT_TRUE(Eventually([&] { return app.m_bRemoved[4] == 0; }));
    app.StopScanThread();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(app.m_LimTemp.m_bStopped, 1);
    const auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());  // shown by the UI thread
}

TEST(ThreadedLink, TheScanThreadStopsItselfWithoutWaitingForItself)
{
    FastClock clock;
    MemorySettings settings;
    ViewUi ui;  // answers on the calling thread
    CFennickApp app(clock, settings, ui);
    app.InitDefaults();
    app.ResetContData();
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    app.m_bPolling = 0;
    TraceCapture quiet;
    std::atomic<int> stopsOnScanThread{0};
    const auto testThread = std::this_thread::get_id();
    ui.OnBox([&](const FakeUiServices::Box& box) {
        if (box.thread != testThread) {
            app.StopScanThread();  // as going offline from an offline question does
            ++stopsOnScanThread;
        }
    });

    ASSERT_EQ(app.StartScanThread(), 1);
    app.m_bRemoved[4] = 1;
    EXPECT_TRUE(Eventually([&] { return app.m_LimTemp.m_bStopped == 1; }));
    EXPECT_EQ(stopsOnScanThread, 1);
    EXPECT_EQ(app.m_LimTemp.m_bRun, 0);
    // A new start after a self-stop works and ends cleanly.
    ASSERT_EQ(app.StartScanThread(), 1);
    app.StopScanThread();
    EXPECT_EQ(app.m_LimTemp.m_bStopped, 1);
}

TEST(ThreadedLink, WaitSleepsUntilTheAcknowledgementWakesIt)
{
    CountingClock clock;
    MemorySettings settings;
    ViewUi ui;
    EchoPort port;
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
    CountingClock clock;
    MemorySettings settings;
    MarshallingUi ui;
    CFennickApp app(clock, settings, ui);
    std::promise<void> locked;
    std::thread writer([&] {
        std::lock_guard<WakingMutex> guard(app.m_WriteLock);
        locked.set_value();
        clock.AwaitFirstSleep();
        EXPECT_EQ(ui.MessageBox("Wrong count of bytes !", MB_OK), IDOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still writing
    });
    locked.get_future().wait();
    LockServing(app, app.m_WriteLock);
    app.m_WriteLock.unlock();
    writer.join();

    const auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());
    EXPECT_LE(clock.Sleeps(), 3);  // woken by the box, then by the unlock; never polling
}
