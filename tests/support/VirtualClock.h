#pragma once
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RigClock.h"

// Virtual time for the program's threads at once: the UI (test) thread, the scan thread, the
// rig's receive thread and any thread a test starts. Time stands still while any thread of
// the process runs. When every thread waits, in this clock or outside it (on a lock, a
// condition, a join, a real-time wait), the time jumps to the earliest deadline of the
// threads sleeping in the clock or to the next timed action, and what is due is woken.
//
// Whether a thread waits is read from the kernel (/proc/self/task/<tid>/stat), twice, with
// each thread's count of runs (schedstat) unchanged in between: a thread woken meanwhile is
// seen, so the time never moves while a thread has work. The last thread to go to sleep in
// the clock makes the check; the clock's own watcher thread makes it when the last one blocks
// outside the clock. When those files cannot be read, the clock stops the test with a message
// saying so rather than guess.
//
// What it cannot see: a thread blocked on something outside the process (another process, a
// pseudo-terminal, a pipe, a socket, the X server) counts as waiting, although what it waits
// for moves on in real time. Do not use it where the program's threads talk to another
// process or a terminal (the pty tests, a real display): the time would run ahead of them.
class VirtualClock : public RigClock {
public:
    // `tasks`: where the threads' states are read (another folder only to test the refusal).
    explicit VirtualClock(int32_t start = 1000, std::string tasks = "/proc/self/task");
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void SleepMs(int32_t ms) override;
    void SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen) override;
    void SleepUntilWoken(WakeSignal& wake, uint64_t seen) override;

    // Lets time pass on the calling thread until pred() holds (true) or `ms` have passed
    // (false). pred is also called, before the time moves on, by the thread that finds every
    // thread waiting: it must be safe on any thread and must not use this clock. `serve`, when
    // given, runs on the calling thread each time `wake` moves (a UI thread serving the
    // requests of other threads sleeps on the application's wake signal).
    bool RunUntil(const std::function<bool()>& pred, int32_t ms,
                  const std::function<void()>& serve = {}, WakeSignal* wake = nullptr);
    // Runs `action` when the time reaches the clock value `when`, while every thread waits.
    void At(int32_t when, std::function<void()> action);

private:
    struct Sleeper {
        int64_t deadline;
        WakeSignal* wake;
        uint64_t seen;
        const std::function<bool()>* pred;
    };
    void Sleep(int64_t deadline, WakeSignal& wake, uint64_t seen,
               const std::function<bool()>* pred);
    // Moves the time on when every other thread waits; true when it woke anything.
    bool TryAdvance(pid_t self);
    void Watch();

    // Wakes the watcher when the first sleeper or action comes.
    void KickWatcher();

    // Guards m_sleepers, m_actions and m_nEvents. The watcher thread, which the check leaves
    // out, takes it only inside TryAdvance: a thread blocked on it would otherwise look
    // waiting while it is about to sleep with a deadline of its own.
    const std::string m_strTasks;
    std::mutex m_lock;
    std::vector<Sleeper*> m_sleepers;
    std::multimap<int64_t, std::function<void()>> m_actions;
    uint64_t m_nEvents = 0;  // sleeps begun and ended
    std::atomic<int> m_nPending{0};  // sleepers and actions
    std::atomic<bool> m_bStuck{false};  // every thread waits and nothing is due
    std::mutex m_checkLock;  // one thread checks at a time
    std::mutex m_watchLock;  // guards m_bStop and m_bKick
    std::condition_variable m_watchCv;
    bool m_bStop = false;
    bool m_bKick = false;
    std::thread m_watcher;
};
