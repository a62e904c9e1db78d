#pragma once
// Shared pieces of the link engine tests: an adapter that echoes the line-test bytes, a
// clock with a hook on every sleep, and an application object set up online.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ChainRig.h"
#include "FakeClock.h"
#include "FakeSerialPort.h"
#include "FakeUiServices.h"
#include "link/FennickApp.h"
#include "platform/Settings.h"

namespace linktest {

inline CByteArray Bytes(std::initializer_list<int> values)
{
    CByteArray out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// A SysEx message of `length` bytes: head, the given data from offset 3, checksum, 0xF7.
inline CByteArray Sysex(int n, int command, int length, const CByteArray& data = {})
{
    CByteArray msg(static_cast<size_t>(length), 0);
    msg[0] = 0xF0;
    msg[1] = static_cast<uint8_t>(n);
    msg[2] = static_cast<uint8_t>(command);
    for (size_t i = 0; i < data.size() && 3 + i < msg.size() - 2; ++i)
        msg[3 + i] = data[i];
    msg[length - 2] = static_cast<uint8_t>(CalcChecksum(length - 2, msg));
    msg[length - 1] = 0xF7;
    return msg;
}

// Calls a hook whenever a wait sleeps, with the time after the sleep.
class HookClock : public FakeClock {
public:
    void SleepMs(int32_t ms) override
    {
        FakeClock::SleepMs(ms);
        if (onSleep)
            onSleep(Now());
    }
    std::function<void(int32_t)> onSleep;
};

// Counts the redraws of the active program's views.
class ViewUi : public FakeUiServices {
public:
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
    mutable std::mutex m_viewLock;  // guards m_hints
    std::vector<int> m_hints;
};

// The adapter and a MIDI loop that passes the line tests: every 0xFD and 0xFB written comes
// straight back. Everything else is only recorded.
class EchoPort : public FakeSerialPort {
public:
    CFennickApp* app = nullptr;
    bool echo = true;

    bool failMessages = false;  // every byte but the line-test bytes fails
    std::function<void(uint8_t)> onByte;  // after each byte written

    int Write(const void* buf, uint32_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(buf);
        const bool testByte = count == 1 && (p[0] == 0xFD || p[0] == 0xFB);
        if (failMessages && !testByte)
            return 0;
        const int ok = FakeSerialPort::Write(buf, count);
        if (ok && echo && app && testByte)
            app->DatenEmpfangen(p, 1);
        if (ok && onByte)
            for (uint32_t i = 0; i < count; ++i)
                onByte(p[i]);
        return ok;
    }

    // The writes that are not line-test bytes, joined per message start.
    std::vector<CByteArray> Messages() const
    {
        std::vector<CByteArray> out;
        for (const auto& w : Writes()) {
            for (uint8_t b : w) {
                if (b == 0xFD || b == 0xFB)
                    continue;
                if (b >= 0x80 && b != 0xF7)
                    out.emplace_back();
                if (out.empty())
                    out.emplace_back();
                out.back().push_back(b);
            }
        }
        return out;
    }
    int TestBytes(uint8_t which) const
    {
        int count = 0;
        for (const auto& w : Writes())
            for (uint8_t b : w)
                count += b == which ? 1 : 0;
        return count;
    }
};

// Defaults and reset done, the adapter found, online, writing to `port`.
inline void SetOnline(CFennickApp& app, ISerialPort& port)
{
    app.InitDefaults();
    app.ResetContData();
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    app.SetSerialPort(&port);
}

// An application object online with the adapter found, writing to an EchoPort.
struct OnlineApp {
    HookClock clock;
    MemorySettings settings;
    ViewUi ui;
    EchoPort port;
    CFennickApp app{clock, settings, ui};

    OnlineApp()
    {
        SetOnline(app, port);
        port.app = &app;
    }
    void Feed(const CByteArray& bytes) { app.DatenEmpfangen(bytes.data(), static_cast<int>(bytes.size())); }
};

// An application online with the adapter found and the port open to the simulated chain;
// the controllers given are in the loop and take their messages without ever answering.
// Nothing is marked present.
struct OnlineRig : ChainRig {
    explicit OnlineRig(std::initializer_list<int> silent = {})
    {
        Online({});
        for (int n : silent) {
            chain.SetController(n, true);
            chain.SetSilent(n, true);
        }
    }
    // The messages written, without the line-test bytes.
    std::vector<CByteArray> Sent() const
    {
        std::vector<CByteArray> out;
        for (auto& m : link.Messages()) {
            if (m != CByteArray{TEST_RS232} && m != CByteArray{TEST_MIDI_LOOP})
                out.push_back(std::move(m));
        }
        return out;
    }
    // The line-test bytes `which` written.
    int TestBytes(uint8_t which) const
    {
        const auto messages = link.Messages();
        return static_cast<int>(std::count(messages.begin(), messages.end(), CByteArray{which}));
    }
};

} // namespace linktest
