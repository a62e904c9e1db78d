#pragma once
#include <atomic>

#include "platform/Clock.h"

// A clock that only moves when told to; SleepMs advances it, so waits end at once.
class FakeClock : public IClock {
public:
    explicit FakeClock(int32_t start = 1000) : m_nNow(start) {}
    int32_t Now() override { return m_nNow.load(); }
    void SleepMs(int32_t ms) override { m_nNow += ms > 0 ? ms : 1; }
    void Advance(int32_t ms) { m_nNow += ms; }
    void Set(int32_t now) { m_nNow = now; }
    // The time of day stands at the test's choice.
    int64_t TimeOfDay() override { return m_nDay.load(); }
    void SetTimeOfDay(int64_t seconds) { m_nDay = seconds; }

private:
    std::atomic<int32_t> m_nNow;
    std::atomic<int64_t> m_nDay{1700000000};
};
