#pragma once
// A port with a scripted adapter and controller chain behind it, answering on the waiting
// thread: every SleepMs of the clock first hands the queued answers to DatenEmpfangen, as the
// receive thread would, so the waits of the link see them without a real thread.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "ChainRig.h"
#include "FakeClock.h"
#include "FakeUiServices.h"
#include "link/FennickApp.h"
#include "link/SerialLink.h"

class PumpClock : public FakeClock {
public:
    void SleepMs(int32_t ms) override
    {
        if (m_pump)
            m_pump();
        FakeClock::SleepMs(ms);
    }
    std::function<void()> m_pump;
};

// The answers of an adapter and a loop of controllers on the given channels.
struct ScriptedChain {
    bool adapter = true;
    bool rs232Echo = true;
    bool loop = true;
    bool token = true;           // 0xFC comes back
    bool autoSetupReply = true;  // BEF_AUTO_SETUP is answered
    int wrongProbe = 0;          // added to the probe answer
    std::set<int> present;

    CByteArray Answer(const CByteArray& msg) const
    {
        if (!adapter)
            return {};
        const uint8_t b0 = msg[0];
        if (b0 == TEST_RS232)
            return rs232Echo ? msg : CByteArray{};
        if (!loop)
            return {};
        if (b0 == TEST_MIDI_LOOP)
            return msg;
        if (b0 == SETUP_TOKEN)
            return token ? msg : CByteArray{};
        if (b0 == CMD3_BASE && msg[1] == BEF_AUTO_SETUP)
            return autoSetupReply ? msg : CByteArray{};
        const int n = b0 == SYSEX_START ? msg[1] : (b0 & 0x1F);
        if (!present.count(n))
            return msg;  // returned round the loop
        if (b0 == SYSEX_START && msg[2] == IS_ALIVE_ADVANCED) {
            CByteArray alive{SYSEX_START, static_cast<uint8_t>(n), ALIVE_ADVANCED, 0, 0, 0,
                             SYSEX_END};
            alive[5] = static_cast<uint8_t>(CalcChecksum(5, alive));
            return alive;
        }
        if (b0 >= CMD3_BASE && b0 < CMD3_BASE + 32 && msg[1] == BEF_LD_TXT_FILT)
            return {static_cast<uint8_t>(CMD2_BASE + n), BEF_FILT_END};
        return {static_cast<uint8_t>(CMD2_BASE + n), BEF_ACK};
    }
};

class ScriptedLink : public ISerialLink {
public:
    ScriptedLink(CFennickApp& app, PumpClock& clock) : m_App(app)
    {
        clock.m_pump = [this] { Pump(); };
    }

    int Write(const void* buf, uint32_t count) override
    {
        if (!m_bOpen || m_bGone)
            return 0;
        const auto* p = static_cast<const uint8_t*>(buf);
        for (uint32_t i = 0; i < count; ++i)
            Take(p[i]);
        return 1;
    }
    int Open() override
    {
        ++m_nOpens;
        if (m_bRefuseOpen)
            return 0;
        m_bOpen = true;
        m_bGone = false;
        m_nProbeLeft = 4;
        m_partial.clear();
        m_pending.clear();  // purged, as the port's open does
        return 1;
    }
    int Close() override
    {
        if (m_bOpen)
            ++m_nCloses;
        m_bOpen = false;
        return 1;
    }
    int IsOpen() const override { return m_bOpen; }
    int IsGone() const override { return m_bOpen && m_bGone; }
    void SetPort(int n) override { m_nPort = n; }
    int GetPort() const override { return m_nPort; }
    void ScanComPorts() override {}
    int GetPortCount() const override { return 1; }
    void FindDongle() override {}

    // Answers that arrived so far go to the decoder.
    void Pump()
    {
        if (m_pending.empty())
            return;
        CByteArray chunk;
        chunk.swap(m_pending);
        m_App.DatenEmpfangen(chunk.data(), static_cast<int>(chunk.size()));
    }
    // The adapter was found before: no probe is expected.
    void SkipProbe() { m_nProbeLeft = 0; }
    // Every message written since the last Clear, the probe as one message.
    std::vector<CByteArray> Messages() const { return m_messages; }
    void Clear() { m_messages.clear(); }

    ScriptedChain chain;
    // Called with every whole message written (the adapter may be pulled out there).
    std::function<void(const CByteArray&)> onMessage;
    bool m_bGone = false;  // pulled out: every write fails until the next open
    bool m_bRefuseOpen = false;
    int m_nOpens = 0;
    int m_nCloses = 0;

private:
    void Take(uint8_t b)
    {
        m_partial.push_back(b);
        if (m_nProbeLeft > 0) {
            if (--m_nProbeLeft == 0) {
                m_messages.push_back(m_partial);
                if (chain.adapter)
                    m_pending.push_back(
                        static_cast<uint8_t>(CalcChecksum(4, m_partial) + chain.wrongProbe));
                m_partial.clear();
            }
            return;
        }
        const uint8_t b0 = m_partial[0];
        bool complete = b0 >= 0xF8 || (b0 >= 0xC0 && b0 < 0xE0 && m_partial.size() == 2) ||
                        (b0 >= 0x80 && b0 < 0xA0 && m_partial.size() == 3) ||
                        (b0 == SYSEX_START && b == SYSEX_END);
        if (!complete)
            return;
        m_messages.push_back(m_partial);
        const CByteArray answer = chain.Answer(m_partial);
        m_pending.insert(m_pending.end(), answer.begin(), answer.end());
        if (onMessage)
            onMessage(m_partial);
        m_partial.clear();
    }

    CFennickApp& m_App;
    bool m_bOpen = false;
    int m_nPort = 1;
    int m_nProbeLeft = 0;
    CByteArray m_partial;
    CByteArray m_pending;
    std::vector<CByteArray> m_messages;
};

// An application on the scripted link, with defaults and reset done.
class ScriptedLinkTest : public ::testing::Test {
protected:
    ScriptedLinkTest() : app(clock, settings, ui), link(app, clock)
    {
        app.SetSerialLink(&link);
        app.SetLimiterWindow(&limiter);
        app.InitDefaults();
        app.ResetContData();
    }

    PumpClock clock;
    MemorySettings settings;
    FakeUiServices ui;
    CFennickApp app;
    ScriptedLink link;
    RecordingLimiter limiter;
};
