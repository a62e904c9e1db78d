#pragma once
#include <cstdint>
#include <vector>

#include "link/FennickApp.h"
#include "link/SerialPort.h"

// Records every byte; after each write every channel counts as acknowledged, so the send
// engine never waits.
class AckingPort : public ISerialPort {
public:
    explicit AckingPort(CFennickApp& app) : m_app(app) {}
    int Write(const void* buf, uint32_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(buf);
        bytes.insert(bytes.end(), p, p + count);
        for (auto& flag : m_app.m_bWaitAck)
            flag = 0;
        return 1;
    }
    std::vector<uint8_t> bytes;

private:
    CFennickApp& m_app;
};
