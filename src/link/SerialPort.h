#pragma once
#include <cstdint>

// Where the link writes its bytes: the serial port in the program, a fake in tests.
class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    // Writes `count` bytes and waits until they are out; FALSE (0) on failure.
    virtual int Write(const void* buf, uint32_t count) = 0;
    // TRUE while the port is open but known to have vanished (hang-up, I/O error): every
    // write fails until it is closed and opened again.
    virtual int IsGone() const { return 0; }
};
