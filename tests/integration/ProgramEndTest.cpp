// A termination signal at each moment of the link: from the signal on nothing more is written
// to the port and no box is raised, the wait it cut ends at once and concludes nothing (no
// adapter "not found", no failed line check, no setting changed), and the adapter search
// probes no further port. The signal comes from another thread, as the shell's signal reader
// marks the application ending.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ChainRig.h"
#include "WireKinds.h"
#include "link/Startup.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"

using namespace wire;

namespace {

// The rig of one case: the adapter answers on the last of `ports` ports only; controller 0 in
// its loop; "Online" and "View" stored as 1 and read.
struct EndRig : ThreadedRig {
    explicit EndRig(int ports) : ThreadedRig({0}, ports)
    {
        for (int i = 0; i + 1 < ports; ++i)
            chains[static_cast<size_t>(i)]->SetAdapterPresent(false);
        settings.SetInt("Settings", "Online", 1);
        settings.SetInt("Settings", "View", 1);
        app.ReadSettings();
    }
    // Online on the last port with controller 0 present, the scan thread not started.
    void Online()
    {
        StartupScanPorts(app);
        StartupConnect(app);
        ASSERT_EQ(app.IsOnline(), 1);
        ASSERT_EQ(app.GetNumPresentControllers(), 1);
    }
    // The signal `ms` after the first message that `pick` chooses is written.
    void SignalAfter(std::function<bool(const Bytes&)> pick, int32_t ms)
    {
        link.OnMessage([this, pick, ms](const Bytes& m) {
            if (pick(m) && armed.exchange(false))
                clock.At(ClockAdd(clock.Now(), ms), [this] { Signal(); });
        });
    }
    void Signal()
    {
        written = link.Messages().size();
        boxes = ui.Boxes().size();
        foundAtSignal = app.m_bDongleFound.load();
        signalledAt = clock.Now();
        signalled = true;
        app.SetEnding();
        signalDone = true;
    }
    // The thread that ran the signal has left the application (before the rig ends).
    void AwaitSignalDone()
    {
        while (signalled && !signalDone)
            std::this_thread::yield();
    }

    std::atomic<bool> armed{true};
    std::atomic<bool> signalled{false};
    std::atomic<bool> signalDone{false};
    std::atomic<size_t> written{0};
    std::atomic<size_t> boxes{0};
    std::atomic<int32_t> foundAtSignal{0};
    std::atomic<int32_t> signalledAt{0};
};

bool IsProbe(const Bytes& m) { return m.size() == 4; }
bool IsLineTest(const Bytes& m) { return m == Bytes{TEST_RS232}; }
bool IsLoopTest(const Bytes& m) { return m == Bytes{TEST_MIDI_LOOP}; }
bool IsToken(const Bytes& m) { return m == Bytes{SETUP_TOKEN}; }

} // namespace

TEST(ProgramEnd, SignalAtEachMomentWritesNothingMoreAndConcludesNothing)
{
    struct Case {
        const char* name;
        int ports;
        bool online;                           // online on the last port first
        std::function<void(EndRig&)> prepare;  // then, before the signal is armed
        std::function<bool(const Bytes&)> pick;
        int32_t signalAfterMs;
        std::function<void(EndRig&)> run;
        std::function<void(EndRig&)> check;
        bool secondPortProbed = false;  // before the signal
    };
    const Case cases[] = {
        {"the start-up's adapter search, 0.3 s into the probe of a port without adapter", 2,
         false, nullptr, IsProbe, 300,
         [](EndRig& r) {
             StartupScanPorts(r.app);
             StartupConnect(r.app);
             ShutdownLink(r.app, nullptr);
         },
         [](EndRig& r) {
             // The next port is neither opened nor probed; the stored link settings stay.
             EXPECT_TRUE(r.chains[1]->Received().empty());
             EXPECT_EQ(r.settings.GetInt("Settings", "Online", -1), 1);
             EXPECT_EQ(r.settings.GetInt("Settings", "View", -1), 1);
             EXPECT_EQ(r.ui.WaitBoxes(),
                       (std::vector<std::string>{LoadStringId(61232), LoadStringId(61234)}));
             EXPECT_EQ(r.link.IsOpen(), 0);
         }},
        {"the start-up's adapter search, in the pause after the second port's probe answer",
         2, false, nullptr,
         [n = std::make_shared<int>(0)](const Bytes& m) { return IsProbe(m) && ++*n == 2; },
         100,
         [](EndRig& r) {
             StartupScanPorts(r.app);
             StartupConnect(r.app);
             ShutdownLink(r.app, nullptr);
         },
         [](EndRig& r) {
             // The first port's vain probe concluded before the signal; the cut one did not.
             EXPECT_EQ(r.foundAtSignal, 1);
             EXPECT_EQ(r.chains[1]->Received().size(), 1u);  // its probe only
             EXPECT_EQ(r.settings.GetInt("Settings", "Online", -1), 1);
             EXPECT_EQ(r.settings.GetInt("Settings", "View", -1), 1);
         },
         true},
        {"going online, in the pause after the probe's answer", 1, false, nullptr, IsProbe,
         100,
         [](EndRig& r) {
             StartupScanPorts(r.app);
             r.app.Connect(1);
         },
         [](EndRig& r) {
             EXPECT_EQ(r.foundAtSignal, 1);
             EXPECT_EQ(r.app.m_bShowPresentOnly, 1);  // no failed line check
             EXPECT_EQ(r.app.m_bRS232Error, 0);
         }},
        {"the line check of a repetition (no acknowledgement), 0.3 s into its loop test", 1,
         true, [](EndRig& r) { r.chain().SetLoopBroken(true); }, IsLoopTest, 300,
         [](EndRig& r) {
             r.app.ContDatenSenden(0, MakeCommand2(0, BEF_IS_ALIVE));
             r.app.WaitContReady(0);
         },
         [](EndRig& r) {
             EXPECT_EQ(r.app.m_bLoopError, 0);  // no failed line check
             EXPECT_EQ(r.app.m_bRS232Error, 0);
             EXPECT_EQ(r.app.m_bCheckMidiBusy, 0);
         }},
        {"the loop-break report, with its question up", 1, true,
         [](EndRig& r) {
             r.app.m_bLoopError = 1;
             r.ui.OnBox([&r](const FakeUiServices::Box& box) {
                 if (box.text == LOOP_QUESTION)
                     r.Signal();
             });
         },
         [](const Bytes&) { return false; }, 0,
         [](EndRig& r) { r.app.CheckMidiError(); },
         [](EndRig& r) {
             EXPECT_EQ(r.written, 32u);  // the first announcement only
             EXPECT_EQ(r.app.IsOnline(), 1);
         }},
        {"Auto Setup, waiting for the token", 1, true,
         [](EndRig& r) { r.chain().SetLoopBroken(true); }, IsToken, 300,
         [](EndRig& r) { r.app.OnAutoSetup(); },
         [](EndRig& r) {
             EXPECT_EQ(r.app.m_bLoopError, 0);  // no line check, no failure box
             EXPECT_EQ(r.app.m_bPolling, 1);
         }},
        {"the line check of going online, 0.3 s into it", 1, false,
         [](EndRig& r) { r.chain().SetLoopBroken(true); }, IsLineTest, 300,
         [](EndRig& r) {
             StartupScanPorts(r.app);
             r.app.Connect(1);
         },
         [](EndRig& r) {
             EXPECT_EQ(r.app.m_bShowPresentOnly, 1);
             EXPECT_EQ(r.app.m_bLoopError, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndRig r(c.ports);
        if (c.online)
            r.Online();
        if (c.prepare)
            c.prepare(r);
        r.link.Clear();
        r.ui.Clear();
        r.SignalAfter(c.pick, c.signalAfterMs);
        TraceCapture trace;

        c.run(r);
        r.AwaitSignalDone();

        ASSERT_TRUE(r.signalled);
        EXPECT_EQ(r.link.Messages().size(), r.written);
        EXPECT_EQ(r.ui.Boxes().size(), r.boxes);
        EXPECT_LT(ClockDiff(r.clock.Now(), r.signalledAt), 50);
        if (!c.secondPortProbed) {
            EXPECT_FALSE(trace.Contains("CApp::CheckDongle on Port COM2"));
        }
        c.check(r);
    }
}

TEST(ProgramEnd, NormalEndStillGoesOfflineAsUsual)
{
    // Without a signal the shut-down of an online program writes the settings and closes the
    // port as it always did; the loop-break report before it still announces twice.
    EndRig r(1);
    r.Online();
    r.app.m_bLoopError = 1;
    r.link.Clear();
    r.app.CheckMidiError();
    EXPECT_EQ(r.link.Messages().size(), 64u);
    ShutdownLink(r.app, nullptr);
    EXPECT_EQ(r.app.IsOnline(), 0);
    EXPECT_EQ(r.link.IsOpen(), 0);
    EXPECT_EQ(r.settings.GetInt("Settings", "Online", -1), 1);
    EXPECT_EQ(r.settings.GetInt("Settings", "View", -1), 1);
}
