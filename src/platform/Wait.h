#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

// Wakes the threads that wait for something other threads do (an acknowledgement, an echo, a
// box queued for the UI thread). A waiter takes Count() before it tests its condition and
// sleeps only while the count is still that value, so no notification is lost.
class WakeSignal {
public:
    uint64_t Count() const { return m_nCount.load(); }
    void Notify()
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_nCount;
        }
        m_Changed.notify_all();
    }
    // Notify() when cond() holds; cond runs under the signal's lock.
    template <class Cond>
    void NotifyIf(Cond cond)
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            if (!cond())
                return;
            ++m_nCount;
        }
        m_Changed.notify_all();
    }
    // Runs f under the signal's lock and returns the count.
    template <class F>
    uint64_t CountWith(F f)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        f();
        return m_nCount.load();
    }
    // Blocks until the count differs from `seen`.
    void Wait(uint64_t seen)
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        m_Changed.wait(guard, [&] { return m_nCount.load() != seen; });
    }
    // Blocks until the count differs from `seen` or `timeout` has passed (real time).
    template <class Duration>
    void WaitFor(uint64_t seen, Duration timeout)
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        m_Changed.wait_for(guard, timeout, [&] { return m_nCount.load() != seen; });
    }

private:
    std::mutex m_Lock;  // guards the changes of m_nCount
    std::condition_variable m_Changed;
    std::atomic<uint64_t> m_nCount{0};
};

// A mutex that a thread can wait for on a WakeSignal (see LockServing): its unlock notifies
// the signal while someone waits.
class WakingMutex {
public:
    explicit WakingMutex(WakeSignal& wake) : m_Wake(wake) {}
    WakingMutex(const WakingMutex&) = delete;
    WakingMutex& operator=(const WakingMutex&) = delete;

    void lock() { m_Mutex.lock(); }
    bool try_lock() { return m_Mutex.try_lock(); }
    void unlock()
    {
        m_Mutex.unlock();
        m_Wake.NotifyIf([this] { return m_nWaiters.load() > 0; });
    }
    WakeSignal& Wake() { return m_Wake; }
    // A waiter announces itself; the count it gets is the one to sleep on first.
    uint64_t BeginWait() { return m_Wake.CountWith([this] { ++m_nWaiters; }); }
    void EndWait() { --m_nWaiters; }

private:
    std::mutex m_Mutex;
    WakeSignal& m_Wake;
    std::atomic<int> m_nWaiters{0};
};

// Blocks the calling thread until `seconds` (x 1000, truncated to whole ms) have passed on the
// clock. Processes no UI events; sleeps through to the end.
void DelaySeconds(IClock& clock, float seconds);

// The same on the process clock.
void DelaySeconds(float seconds);
