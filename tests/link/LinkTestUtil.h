#pragma once
// Shared pieces of the link engine tests: message builders, and an application online on the
// chain rig.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ChainRig.h"
#include "FakeSerialPort.h"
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

// Defaults and reset done, the adapter found, online, writing to `port`.
inline void SetOnline(CFennickApp& app, ISerialPort& port)
{
    app.InitDefaults();
    app.ResetContData();
    app.m_bDongleFound = 1;
    app.m_bOnline = 1;
    app.SetSerialPort(&port);
}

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
