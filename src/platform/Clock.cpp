/*
 * Backs the process clock with the steady clock: Now counts milliseconds since one process-wide
 * origin, and the sleeps wait on a WakeSignal that a notification can end early.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/Wait.h"

namespace {
const std::chrono::steady_clock::time_point g_origin = std::chrono::steady_clock::now();
}

int64_t IClock::TimeOfDay()
{
    return static_cast<int64_t>(std::time(nullptr));
}

int32_t SystemClock::Now()
{
    auto elapsed = std::chrono::steady_clock::now() - g_origin;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Keeps the low 32 bits, so after 2^31 ms (about 24.8 days) the values turn negative; compare
    // them only through ClockDiff.
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

void SystemClock::SleepMs(int32_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen)
{
    const int32_t left = ClockDiff(deadline, Now());
    if (left > 0)
        wake.WaitFor(seen, std::chrono::milliseconds(left));
}

void SystemClock::SleepUntilWoken(WakeSignal& wake, uint64_t seen)
{
    wake.Wait(seen);
}

IClock& ProcessClock()
{
    static SystemClock clock;
    return clock;
}
