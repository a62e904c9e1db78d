#pragma once
// The program's serial port on a real pseudo-terminal with the simulated chain behind it, at
// real time: the few tests of what only the terminal shows (the port table and exclusive
// open, the receive thread's poll, a hang-up). Everything else runs on the chain rig
// (ChainRig.h), whose time does not depend on the machine's load.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "FakeUiServices.h"
#include "PtySim.h"
#include "SimChain.h"
#include "link/FennickApp.h"
#include "link/Serial.h"
#include "platform/Settings.h"

// Recording UI services that know their UI thread (the test's thread).
class ThreadedUi : public FakeUiServices {
public:
    bool IsUiThread() const override { return std::this_thread::get_id() == m_ui; }

private:
    const std::thread::id m_ui = std::this_thread::get_id();
};

// The machine's clock, but a time of day that the test chose.
class PtyClock : public SystemClock {
public:
    int64_t TimeOfDay() override { return 1700000000; }
};

// Counts the closes that going offline asks of the port.
class CountingLink : public ISerialLink {
public:
    explicit CountingLink(CSerial& serial) : m_Serial(serial) {}
    int Write(const void* buf, uint32_t count) override { return m_Serial.Write(buf, count); }
    int Open() override { return m_Serial.Open(); }
    int Close() override
    {
        ++m_nCloses;
        return m_Serial.Close();
    }
    int IsOpen() const override { return m_Serial.IsOpen(); }
    int IsGone() const { return m_Serial.IsGone(); }
    void WatchReturn(IPortReturn& to) override { m_Serial.WatchReturn(to); }
    void SetPort(int n) override { m_Serial.SetPort(n); }
    int GetPort() const override { return m_Serial.GetPort(); }
    void ScanComPorts() override { m_Serial.ScanComPorts(); }
    int GetPortCount() const override { return m_Serial.GetPortCount(); }
    int GetListedPort(int i) const override { return m_Serial.GetListedPort(i); }
    std::vector<std::string> RefusedPorts() const override { return m_Serial.RefusedPorts(); }
    std::atomic<int> m_nCloses{0};

private:
    CSerial& m_Serial;
};


struct LinkRig {
    explicit LinkRig(std::vector<int> controllers, int portCount = 1)
    {
        for (int i = 0; i < portCount; ++i) {
            chains.push_back(std::make_unique<SimChain>());
            sims.push_back(std::make_unique<PtySim>(*chains.back()));
            sims.back()->Start();
        }
        for (int n : controllers)
            chain().SetController(n, true);
        std::vector<std::string> table;
        for (auto& sim : sims)
            table.push_back(sim->SlavePath());
        serial.SetPortTable(table);
        app.SetSerialLink(&link);
        app.InitDefaults();
        app.ResetContData();
    }
    ~LinkRig()
    {
        app.StopScanThread();
        serial.Close();
        for (auto& sim : sims)
            sim->Stop();
    }
    // The chain of the last port (the one with the adapter in the two-port set-up).
    SimChain& chain() { return *chains.back(); }
    PtySim& sim() { return *sims.back(); }

    std::vector<std::unique_ptr<SimChain>> chains;
    std::vector<std::unique_ptr<PtySim>> sims;
    PtyClock clock;
    MemorySettings settings;
    ThreadedUi ui;
    CFennickApp app{clock, settings, ui};
    CSerial serial{app, ui};
    CountingLink link{serial};
};
