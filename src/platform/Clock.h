#pragma once
#include <cstdint>

// Millisecond clock of elapsed time since process start, shared by all threads.
class IClock {
public:
    virtual ~IClock() = default;
    virtual int32_t Now() = 0;
    // Sleep (or, in tests, advance) by ms milliseconds.
    virtual void SleepMs(int32_t ms) = 0;
};

// True once `now` is at or past `deadline`, compared as signed 32-bit values.
inline bool ClockReached(int32_t now, int32_t deadline)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(deadline)) >= 0;
}

// Monotonic clock; every instance shares the one process origin.
class SystemClock : public IClock {
public:
    int32_t Now() override;
    void SleepMs(int32_t ms) override;
};

// The process-wide clock.
IClock& ProcessClock();
