#pragma once
// The chain rig: the program's link against the simulated adapter and controllers (SimChain),
// in process and on virtual time. ChainRig runs on the test's thread alone: each wait of the
// program hands it the chain's answers that fall due meanwhile, as the receive thread would.
// ThreadedRig runs the program's threads as the program does (the test's thread as the UI
// thread, the scan thread, a receive thread of the open port); its clock moves only when
// every thread waits, so no result depends on how busy the machine is.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeUiServices.h"
#include "RigClock.h"
#include "SimChain.h"
#include "SimLink.h"
#include "VirtualClock.h"
#include "link/FennickApp.h"
#include "platform/Settings.h"

// Recording UI services that know their UI thread (the one that built them) and record the
// redraws of the active program's views. Boxes are answered on the thread that raises them.
class RigUi : public FakeUiServices {
public:
    bool IsUiThread() const override { return std::this_thread::get_id() == m_ui; }
    void UpdateAllViews(int hint) override
    {
        std::lock_guard<std::mutex> guard(m_viewLock);
        m_hints.push_back(hint);
    }
    std::vector<int> Hints() const
    {
        std::lock_guard<std::mutex> guard(m_viewLock);
        return m_hints;
    }

private:
    const std::thread::id m_ui = std::this_thread::get_id();
    mutable std::mutex m_viewLock;  // guards m_hints
    std::vector<int> m_hints;
};

// Counts the limiter window's show and hide calls.
class LimiterCounter : public ILimiterWindow {
public:
    void UpdateLeds(int) override {}
    void ShowWindow() override { ++shown; }
    void HideWindow() override { ++hidden; }
    int shown = 0;
    int hidden = 0;
};

// One thread: the application with defaults and reset done, `chain` behind COM1 (no
// controller in the loop yet, the port closed).
struct ChainRig {
    explicit ChainRig(int32_t start = 1000) : clock(start)
    {
        link.AddPort(chain);
        app.SetSerialLink(&link);
        app.InitDefaults();
        app.ResetContData();
    }
    // Online with the adapter found, the port open and `present` in the loop and present.
    void Online(std::initializer_list<int> present) { GoOnlineOnChain(app, link, chain, present); }
    // Bytes straight into the receive decoder.
    void Feed(const CByteArray& bytes)
    {
        app.DatenEmpfangen(bytes.data(), static_cast<int>(bytes.size()));
    }
    // The chain's answers due by now go to the decoder (as after a wait of no time).
    void Deliver() { clock.Advance(0); }
    // Every message sent was taken and acknowledged by its controller, once the answers due
    // by now are in: no controller is still waited for, no message came back.
    void ExpectAllAcknowledged()
    {
        Deliver();
        for (int n = 0; n < CONT_MAX; ++n) {
            EXPECT_EQ(app.IsContWaiting(n), 0) << "unacknowledged command of controller " << n + 1;
            EXPECT_EQ(app.m_bRemoved[n], 0) << "message to channel " << n + 1 << " came back";
        }
    }

    StepClock clock;
    MemorySettings settings;
    RigUi ui;
    CFennickApp app{clock, settings, ui};
    SimChain chain;
    SimLink link{app, clock};
};

// A test on the one-thread rig, with a limiter window that counts.
struct ChainRigTest : ::testing::Test, ChainRig {
    ChainRigTest() { app.SetLimiterWindow(&limiter); }
    LimiterCounter limiter;
};

// The program's threads: the application with defaults and reset done, `ports` ports with a
// chain each (the adapter answers on every one until told otherwise), `controllers` in the
// loop of the last one. `Clock` is the VirtualClock or a class built on it.
template <class Ui = RigUi, class Clock = VirtualClock>
struct ThreadedRigOf {
    explicit ThreadedRigOf(std::initializer_list<int> controllers = {}, int ports = 1,
                           int32_t start = 1000)
        : clock(start)
    {
        for (int i = 0; i < ports; ++i) {
            chains.push_back(std::make_unique<SimChain>());
            link.AddPort(*chains.back());
        }
        for (int n : controllers)
            chain().SetController(n, true);
        app.SetSerialLink(&link);
        app.InitDefaults();
        app.ResetContData();
    }
    ~ThreadedRigOf()
    {
        app.StopScanThread();
        link.Close();
    }
    ThreadedRigOf(const ThreadedRigOf&) = delete;
    ThreadedRigOf& operator=(const ThreadedRigOf&) = delete;

    // The chain of the last port.
    SimChain& chain() { return *chains.back(); }
    // Lets the program's threads run until pred() holds (true) or `ms` of the program's
    // clock have passed (false); see VirtualClock::RunUntil for what pred may do.
    bool RunUntil(const std::function<bool()>& pred, int32_t ms = 120000)
    {
        return clock.RunUntil(pred, ms);
    }

    Clock clock;
    MemorySettings settings;
    Ui ui;
    CFennickApp app{clock, settings, ui};
    std::vector<std::unique_ptr<SimChain>> chains;
    SimLink link{app, clock};
};

using ThreadedRig = ThreadedRigOf<>;
