/*
 * Blocks the caller for a delay measured on an IClock, sleeping again until the clock reaches the
 * target.
 */
#include "platform/Wait.h"

void DelaySeconds(IClock& clock, float seconds)
{
    const int32_t start = clock.Now();
    const int32_t end = ClockAdd(start, static_cast<int32_t>(seconds * 1000.0f));
    for (int32_t now = start; !ClockReached(now, end); now = clock.Now())
        clock.SleepMs(ClockDiff(end, now));
}

void DelaySeconds(float seconds)
{
    DelaySeconds(ProcessClock(), seconds);
}
