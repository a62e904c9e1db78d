#pragma once
// A frame clock whose screen refreshes come when the test says (Tick), never by a timer: the
// LED repaints of a limiter report happen at a frame the test chose.
#include "shell/LedFrames.h"

class ManualFrames : public CFrameClock {
public:
    void Tick() { Frame(); }
    // Ticks until the clock stands still (at most `bound` frames); how many that took.
    int TickUntilStill(int bound = 100)
    {
        int frames = 0;
        for (; IsTicking() && frames < bound; ++frames)
            Tick();
        return frames;
    }

protected:
    void StartTicks(int) override {}
    void StopTicks() override {}
};
