#pragma once
// The clocks of the chain rig. Time is virtual: it moves only when the program waits, and
// then straight to the next thing that is due (a deadline, an answer of the chain, a timed
// action of the test). StepClock serves one thread at a time; VirtualClock (VirtualClock.h)
// serves the program's threads at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/Clock.h"

class WakeSignal;

// The line of the rig as a clock sees it: what the chain has due for the PC, and the delivery.
class ILine {
public:
    virtual ~ILine() = default;
    // Time of the next answer due, or -1.
    virtual int64_t NextDue() = 0;
    // Hands the answers due at `time` to the receive decoder.
    virtual void DeliverDue(int64_t time) = 0;
};

// A program clock over an unwrapped time line: Now() is the 32-bit wrapping clock of the
// program, Time() the milliseconds since the clock's start (the chain's time).
class RigClock : public IClock {
public:
    explicit RigClock(int32_t start) : m_nStart(start) {}
    int32_t Now() override { return ToClock(Time()); }
    int64_t Time() const { return m_nTime.load(); }
    // The time of a clock value, taken as at or after now when it lies ahead, else as past.
    int64_t TimeOf(int32_t clockValue) const
    {
        const int64_t now = Time();
        return now + ClockDiff(clockValue, ToClock(now));
    }
    // The clock value of a time.
    int32_t ClockOf(int64_t time) const { return ToClock(time); }
    // Sleeps until `wake` moves past `seen`, with no deadline (a receive thread with nothing
    // due). Only a clock that serves several threads supports it.
    void SleepUntilWoken(WakeSignal& wake, uint64_t seen) override = 0;
    // The time of day: the test's choice (SetTimeOfDay, else a fixed day), moving on with the
    // virtual time in whole seconds.
    int64_t TimeOfDay() override
    {
        std::lock_guard<std::mutex> guard(m_dayLock);
        return m_nDay + (Time() - m_nDaySetAt) / 1000;
    }
    // The time of day is `seconds` now.
    void SetTimeOfDay(int64_t seconds)
    {
        std::lock_guard<std::mutex> guard(m_dayLock);
        m_nDay = seconds;
        m_nDaySetAt = Time();
    }

protected:
    int32_t ToClock(int64_t time) const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(m_nStart) + static_cast<uint32_t>(time));
    }
    std::atomic<int64_t> m_nTime{0};
    std::atomic<int32_t> m_nStart;

private:
    std::mutex m_dayLock;  // guards m_nDay and m_nDaySetAt
    int64_t m_nDay = 1700000000;
    int64_t m_nDaySetAt = 0;
};

// Single-threaded virtual time: the thread that sleeps also plays the receive thread. Each
// sleep runs the time line up to its end (or until `wake` moves): answers of the line are
// handed to the decoder and timed actions run when they fall due, in time order.
class StepClock : public RigClock {
public:
    explicit StepClock(int32_t start = 1000) : RigClock(start) {}

    void SleepMs(int32_t ms) override;
    void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen) override;
    void SleepUntilWoken(WakeSignal& wake, uint64_t seen) override;

    // Time passes by `ms` outside any wait (the answers and actions due meanwhile happen).
    void Advance(int32_t ms);
    // Moves the clock to `now`: forward as Advance; backward only relabels the clock.
    void Set(int32_t now);
    // Runs `action` once the time reaches the clock value `when` (or at the next step when
    // that has passed).
    void At(int32_t when, std::function<void()> action);
    void SetLine(ILine* line);
    // Called after every sleep with the clock value (on the sleeping thread).
    std::function<void(int32_t)> onSleep;

private:
    // Runs the time line to `end` or until `stop` (checked after each event) holds.
    void RunTo(int64_t end, const std::function<bool()>& stop);
    // Delivers the answers and runs the actions due at the current time.
    void RunDue();
    int64_t NextEvent();

    std::mutex m_lock;  // guards m_actions and m_pLine
    std::multimap<int64_t, std::function<void()>> m_actions;
    ILine* m_pLine = nullptr;
};
