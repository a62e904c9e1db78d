#pragma once
#include <cstdint>

class WakeSignal;

// Clock values are 32-bit milliseconds that wrap; sums and differences wrap with them.
inline int32_t ClockAdd(int32_t time, int32_t ms)
{
    return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(ms));
}

inline int32_t ClockDiff(int32_t later, int32_t earlier)
{
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// True once `now` is at or past `deadline`, compared as signed 32-bit values.
inline bool ClockReached(int32_t now, int32_t deadline)
{
    return ClockDiff(now, deadline) >= 0;
}

// Millisecond clock of elapsed time since process start, shared by all threads.
class IClock {
public:
    virtual ~IClock() = default;
    virtual int32_t Now() = 0;
    // Sleep (or, in tests, advance) by ms milliseconds.
    virtual void SleepMs(int32_t ms) = 0;
    // Sleeps until `deadline` or until `wake` is notified after it counted `seen`. A clock
    // that moves only when slept on (tests) steps 1 ms, so every step is looked at.
    virtual void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen)
    {
        (void)deadline;
        (void)wake;
        (void)seen;
        SleepMs(1);
    }
    // Sleeps until `wake` is notified after it counted `seen`, with no deadline. A clock that
    // moves only when slept on steps 1 ms.
    virtual void SleepUntilWoken(WakeSignal& wake, uint64_t seen)
    {
        (void)wake;
        (void)seen;
        SleepMs(1);
    }
    // The calendar time in seconds since 1970 (the system's time of day; tests choose it).
    virtual int64_t TimeOfDay();
};

// Monotonic clock; every instance shares the one process origin.
class SystemClock : public IClock {
public:
    int32_t Now() override;
    void SleepMs(int32_t ms) override;
    void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen) override;
    void SleepUntilWoken(WakeSignal& wake, uint64_t seen) override;
};

// The process-wide clock.
IClock& ProcessClock();
