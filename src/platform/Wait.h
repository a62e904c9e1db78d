#pragma once
#include "platform/Clock.h"

// Blocks the calling thread until `seconds` (x 1000, truncated to whole ms) have passed on the
// clock. Processes no UI events; sleeps in steps of at most 1 ms.
void DelaySeconds(IClock& clock, float seconds);

// The same on the process clock.
void DelaySeconds(float seconds);
