// A termination signal while a procedure of the link blocks the UI thread: every wait ends
// at once, nothing more is sent, and the program ends in order with its settings written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "FakeClock.h"
#include "FakeSerialPort.h"
#include "FakeUiServices.h"
#include "StartedShell.h"
#include "link/Serial.h"
#include "platform/Settings.h"
#include "shell/FennickShell.h"

namespace {

// A fake clock that steps 1 ms per wait until the time it is stopped at; from then on it
// stands still and a wait sleeps until something wakes it. A wait that nothing wakes ends
// after a real bound by jumping to its deadline, where the real clock would have let it
// end, and the clock steps again.
class StoppingClock : public FakeClock {
public:
    void StopAt(int32_t at)
    {
        m_nStopAt = at;
        m_bArmed = true;
    }
    void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen) override
    {
        if (!m_bArmed || ClockDiff(Now(), m_nStopAt) < 0) {
            SleepMs(1);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_nStoppedSleeps;
        }
        m_asleep.notify_all();
        wake.WaitFor(seen, std::chrono::seconds(5));
        if (wake.Count() == seen) {
            Set(deadline);
            m_bArmed = false;
        }
    }
    // Blocks until a wait sleeps on the stopped clock; false after a generous real bound.
    bool AwaitStoppedSleep()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_asleep.wait_for(guard, std::chrono::seconds(60),
                                 [this] { return m_nStoppedSleeps > 0; });
    }

private:
    std::atomic<int32_t> m_nStopAt{0};
    std::atomic<bool> m_bArmed{false};
    std::mutex m_lock;  // guards m_nStoppedSleeps
    std::condition_variable m_asleep;
    int m_nStoppedSleeps = 0;
};

// A started program whose link writes to a recording port; online with the adapter found
// and controller 5 present, the wallpaper changed since the start.
struct SignalFixture : StartedShell<FakeUiServices, StoppingClock> {
    FakeSerialPort port;

    SignalFixture()
    {
        CFennickApp& app = App();
        app.SetSerialPort(&port);  // the serial link itself stays closed
        app.m_bDongleFound = 1;
        app.m_bOnline = 1;
        app.m_bPresent[4] = 1;
        app.m_nWallpaper = 163;
        ui.Clear();
    }
};

} // namespace

TEST(ShellSignal, SignalDuringAProcedureEndsEveryWaitAndTheProgramInOrder)
{
    struct Case {
        const char* name;
        int signal;
        std::function<void(CFennickApp&)> run;  // nothing acknowledges what it sends
        int32_t stopAfterMs;                     // the signal comes at this time of the run
        bool beforeMainLoop;  // as the start-up's update: only processEvents ran meanwhile
    };
    const Case cases[] = {
        {"SIGTERM in a reload's 15 s pause", SIGTERM,
         [](CFennickApp& app) { app.ReloadBlk(4, 7); }, 500, false},
        {"SIGHUP while a reload waits for the speaker type file", SIGHUP,
         [](CFennickApp& app) { app.ReloadBlk(4, 7); }, 20000, false},
        {"SIGINT in the configuration update", SIGINT,
         [](CFennickApp& app) { app.ContKonfigAktual(); }, 300, false},
        {"SIGTERM in the configuration update before the main loop runs", SIGTERM,
         [](CFennickApp& app) { app.ContKonfigAktual(); }, 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignalFixture f;
        CFennickApp& app = f.shell->App();
        f.clock.StopAt(ClockAdd(f.clock.Now(), c.stopAfterMs));
        int32_t signalled = 0;
        size_t written = 0;
        std::thread raiser([&] {
            if (!f.clock.AwaitStoppedSleep())
                return;
            signalled = f.clock.Now();
            written = f.port.Writes().size();
            std::raise(c.signal);
        });
        bool returned = false;
        auto run = [&] {
            c.run(app);
            returned = true;
        };
        if (c.beforeMainLoop) {
            run();
            QCoreApplication::processEvents();  // as the start-up's wait boxes do
        } else {
            QTimer::singleShot(0, run);
        }
        EXPECT_EQ(ExecUntilLeft(), 0);  // the signal, not the hang guard, ended it
        f.shell->ExitInstance();  // what the program does after its main loop
        raiser.join();

        ASSERT_TRUE(returned);
        ASSERT_NE(signalled, 0);
        EXPECT_LT(ClockDiff(f.clock.Now(), signalled), 1000);
        EXPECT_EQ(f.port.Writes().size(), written);  // nothing sent after the signal
        EXPECT_TRUE(f.ui.Boxes().empty());
        EXPECT_TRUE(f.ui.AnsweringUnseen());
        EXPECT_EQ(f.settings.GetInt("Settings", "Wallpaper", 0), 163);
        EXPECT_EQ(f.settings.GetInt("Settings", "Online", -1), 1);
        EXPECT_EQ(app.m_LimTemp.m_bStopped, 1);
    }
}

TEST(ShellSignal, NoWriteStartsOnceTheSignalHasArrivedAndAWriteBegunIsFinished)
{
    // The signal comes within a message (after its second byte) or right before one; the
    // thread that writes is the one the handler interrupts, so nothing else runs in between.
    struct RaisingPort : FakeSerialPort {
        int raiseAt = -1;  // the byte written before the signal, counted from 0
        int bytes = 0;
        int Write(const void* buf, uint32_t count) override
        {
            const int result = FakeSerialPort::Write(buf, count);
            if (bytes++ == raiseAt)
                std::raise(SIGTERM);
            return result;
        }
    };
    const CByteArray command = {0x84, 0x02, 0x6E};
    for (const int raiseAt : {1, -1}) {
        SCOPED_TRACE(raiseAt < 0 ? "before a message" : "within a message");
        SignalFixture f;
        RaisingPort port;
        port.raiseAt = raiseAt;
        CFennickApp& app = f.shell->App();
        app.SetSerialPort(&port);
        if (raiseAt < 0)
            std::raise(SIGTERM);
        app.DatenSenden(command);
        app.DatenSenden(command);
        EXPECT_EQ(port.AllBytes(), raiseAt < 0 ? CByteArray{} : command);
        EXPECT_EQ(ExecUntilLeft(), 0);  // and the program ends in order
        f.shell->ExitInstance();
        app.SetSerialPort(&f.port);
    }
}
