#pragma once
#include <cstdint>

// Where the link writes its bytes: the serial port in the program, a fake in tests.
class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    // Hands `count` bytes to the device driver and returns once the driver has taken them,
    // waiting while the line holds them back (CTS) at most 2 ms per byte + 100 ms. FALSE (0)
    // when the port is closed or gone, or the device fails before taking a byte; a write that
    // ends short (an error after some bytes, or the bound passed) is reported (a box while
    // the adapter is found, else a trace) and still returns TRUE.
    virtual int Write(const void* buf, uint32_t count) = 0;
};
