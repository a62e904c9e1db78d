/*
 * StepClock moves virtual time only inside a sleep or Advance, on the calling thread. RunTo lets
 * NextEvent pick the earlier of the line's next answer and the first timed action, jumps m_nTime
 * there, and lets RunDue deliver and run what is due. m_lock is never held while the line delivers
 * or an action runs, so an action may add further actions.
 */
#include "RigClock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Wait.h"

void StepClock::SetLine(ILine* line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pLine = line;
}

void StepClock::At(int32_t when, std::function<void()> action)
{
    // A clock value already past is clamped to now, so the action runs at the next RunDue.
    const int64_t time = std::max(TimeOf(when), Time());
    std::lock_guard<std::mutex> guard(m_lock);
    m_actions.emplace(time, std::move(action));
}

int64_t StepClock::NextEvent()
{
    ILine* line;
    int64_t next = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        line = m_pLine;
        if (!m_actions.empty())
            next = m_actions.begin()->first;
    }
    const int64_t due = line ? line->NextDue() : -1;
    if (due >= 0 && (next < 0 || due < next))
        next = due;
    return next;
}

void StepClock::RunDue()
{
    const int64_t now = Time();
    ILine* line;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        line = m_pLine;
    }
    if (line)
        line->DeliverDue(now);
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto first = m_actions.begin();
            // Actions are taken one at a time, so one that a running action adds for now runs in
            // this same pass; actions at equal times run in the order they were added.
            if (first == m_actions.end() || first->first > now)
                return;
            action = std::move(first->second);
            m_actions.erase(first);
        }
        action();
    }
}

void StepClock::RunTo(int64_t end, const std::function<bool()>& stop)
{
    RunDue();
    while (!(stop && stop()) && Time() < end) {
        const int64_t next = NextEvent();
        // Nothing is due before `end`: time lands on `end` exactly, and whatever falls due there
        // still runs.
        if (next < 0 || next >= end) {
            m_nTime = end;
            RunDue();
            break;
        }
        if (next > Time())
            m_nTime = next;
        RunDue();
    }
}

void StepClock::SleepMs(int32_t ms)
{
    RunTo(Time() + std::max(ms, 0), {});
    if (onSleep)
        onSleep(Now());
}

void StepClock::SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen)
{
    RunTo(TimeOf(deadline), [&] { return wake.Count() != seen; });
    if (onSleep)
        onSleep(Now());
}

void StepClock::SleepUntilWoken(WakeSignal&, uint64_t)
{
    std::fprintf(stderr, "StepClock: a wait without deadline needs the threaded clock\n");
    std::abort();
}

void StepClock::Advance(int32_t ms)
{
    RunTo(Time() + std::max(ms, 0), {});
}

void StepClock::Set(int32_t now)
{
    const int32_t diff = ClockDiff(now, Now());
    if (diff >= 0)
        Advance(diff);
    else
        m_nStart = static_cast<int32_t>(static_cast<uint32_t>(m_nStart.load()) +
                                        static_cast<uint32_t>(diff));
}
