#include "platform/Wait.h"

void DelaySeconds(IClock& clock, float seconds)
{
    const int32_t end = ClockAdd(clock.Now(), static_cast<int32_t>(seconds * 1000.0f));
    while (!ClockReached(clock.Now(), end))
        clock.SleepMs(1);
}

void DelaySeconds(float seconds)
{
    DelaySeconds(ProcessClock(), seconds);
}
