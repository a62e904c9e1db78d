/*
 * Runs a virtual time that moves only when every thread of the process, other than the calling one
 * and the watcher threads, is seen waiting in the kernel's task states. Sleep registers a Sleeper
 * under m_lock, counts it in m_nEvents and m_nPending, and lets the sleeping thread try TryAdvance
 * itself. A watcher thread started by the constructor retries TryAdvance on a backoff while
 * anything is pending. TryAdvance reads the task states twice and gives up if any sleep began or
 * ended meanwhile. Otherwise it wakes waiters whose predicate holds, or moves m_nTime to the
 * earliest deadline or action, runs due actions outside the lock and notifies sleepers whose
 * deadline has passed.
 */
#include "VirtualClock.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "platform/Wait.h"

namespace {

// The watcher threads of every clock: they never count as working.
std::mutex g_watchersLock;  // guards g_watchers
// Shared by all clocks, so one clock's check also passes over the watcher threads of other live
// clocks. Each Watch inserts its own tid on entry and erases it on exit.
std::set<pid_t> g_watchers;

bool IsWatcher(pid_t tid)
{
    std::lock_guard<std::mutex> guard(g_watchersLock);
    return g_watchers.count(tid) != 0;
}

// state is the letter after the name in stat, and 'X' here also marks a thread whose files
// vanished. runs is the third number of schedstat, compared across two readings to catch a thread
// that ran and went back to sleep in between.
struct TaskState {
    char state;
    unsigned long long runs;  // times the task was put on a CPU
};

// Without the threads' states the clock cannot tell work from waiting, and a guess would let
// the time run while threads work: the test stops here and says why.
[[noreturn]] void CannotSee(const std::string& what, int error)
{
    std::fprintf(stderr,
                 "VirtualClock: cannot read %s (%s), so it cannot tell whether the threads "
                 "wait; the test stops instead of guessing\n",
                 what.c_str(), std::strerror(error));
    std::abort();
}

// Reads a small /proc file into `buf`; false with errno set when it cannot.
bool ReadSmall(const std::string& path, char* buf, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A single read of at most size-1 bytes keeps the last byte for the terminator, and a longer
    // file is cut there.
    const ssize_t got = ::read(fd, buf, size - 1);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (got <= 0) {
        errno = got == 0 ? ENOENT : error;  // an empty file: the thread has ended
        return false;
    }
    buf[got] = '\0';
    return true;
}

// State and run count of every thread of the process, from `folder` (/proc/self/task). A
// thread that ends while it is read counts as ended; anything else unreadable stops the test.
std::map<pid_t, TaskState> ReadTasks(const std::string& folder)
{
    std::map<pid_t, TaskState> tasks;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        CannotSee(folder, errno);
    while (const dirent* entry = ::readdir(dir)) {
        // "." and ".." give 0 from atoi and are skipped by the check below.
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0)
            continue;
        const std::string task = folder + "/" + std::to_string(tid);
        char text[512];
        // The defaults stand for a thread that has ended: 'X' counts as waiting, with no runs.
        TaskState state{'X', 0};
        if (!ReadSmall(task + "/stat", text, sizeof text)) {
            // ENOENT or ESRCH mean the thread went away between readdir and open; any other error
            // aborts.
            if (errno != ENOENT && errno != ESRCH)
                CannotSee(task + "/stat", errno);
            tasks[tid] = state;  // ended meanwhile
            continue;
        }
        // "tid (name) S ...": the name may hold blanks and parentheses.
        const char* close = std::strrchr(text, ')');
        // The last ')' is used so that a name holding ')' cannot mislead. In "12 (a) b) S 1 …" the
        // state is the 'S' two bytes after the final ')'.
        if (!close || close[1] != ' ' || close[2] == '\0')
            CannotSee(task + "/stat", EINVAL);
        state.state = close[2];
        unsigned long long onCpu = 0, waited = 0, runs = 0;
        if (!ReadSmall(task + "/schedstat", text, sizeof text)) {
            const int error = errno;
            // A missing schedstat is only accepted when stat is gone too; a live thread without
            // run counts aborts.
            if (::access((task + "/stat").c_str(), F_OK) == 0)
                CannotSee(task + "/schedstat", error);  // the thread lives: no run counts
            state.state = 'X';  // ended meanwhile
        } else if (std::sscanf(text, "%llu %llu %llu", &onCpu, &waited, &runs) != 3) {
            CannotSee(task + "/schedstat", EINVAL);
        }
        state.runs = runs;
        tasks[tid] = state;
    }
    ::closedir(dir);
    if (tasks.empty())
        CannotSee(folder, ENOENT);  // not even the reading thread: not this process's threads
    return tasks;
}

bool Waiting(const TaskState& task)
{
    // Sleeping (S), or ending (Z, X). Running, runnable and disk waits count as working.
    return task.state == 'S' || task.state == 'Z' || task.state == 'X';
}

// True when every thread but `self` and the watchers waited throughout both readings.
bool OtherThreadsWait(const std::string& folder, pid_t self)
{
    const auto first = ReadTasks(folder);
    for (const auto& [tid, task] : first) {
        if (tid != self && !Waiting(task) && !IsWatcher(tid))
            return false;
    }
    // A second reading catches threads woken between the two. A changed size means a thread
    // started or ended, so time does not move.
    const auto second = ReadTasks(folder);
    if (second.size() != first.size())
        return false;
    for (const auto& [tid, task] : second) {
        if (tid == self || IsWatcher(tid))
            continue;
        const auto before = first.find(tid);
        // A tid missing from the first reading is treated as new work. A run count going from 41
        // to 42 means the thread ran in between, even though it is sleeping again.
        if (before == first.end() || !Waiting(task) || task.runs != before->second.runs)
            return false;
    }
    return true;
}

constexpr auto SAFETY_WAIT = std::chrono::seconds(10);  // a sleep re-checks at least this often
// The watcher's poll period starts at WATCH_MIN and doubles after each check that moved nothing:
// 250, 500, 1000, 2000, then 4000 µs, where it stays.
constexpr auto WATCH_MIN = std::chrono::microseconds(250);
constexpr auto WATCH_MAX = std::chrono::milliseconds(4);
// This much real time must pass with m_bStuck set before the watcher aborts the test.
constexpr auto STUCK_LIMIT = std::chrono::seconds(30);

} // namespace

VirtualClock::VirtualClock(int32_t start, std::string tasks)
    : RigClock(start), m_strTasks(std::move(tasks))
{
    // Started last, after m_strTasks is set, because Watch reads members through this at once.
    m_watcher = std::thread([this] { Watch(); });
}

VirtualClock::~VirtualClock()
{
    {
        std::lock_guard<std::mutex> guard(m_watchLock);
        // Set under m_watchLock so the watcher's wait predicate cannot miss it. The join then
        // happens before any member is destroyed.
        m_bStop = true;
    }
    m_watchCv.notify_all();
    m_watcher.join();
}

void VirtualClock::KickWatcher()
{
    {
        std::lock_guard<std::mutex> guard(m_watchLock);
        // Set under the lock so that a notify arriving between the watcher's predicate check and
        // its wait is not lost.
        m_bKick = true;
    }
    m_watchCv.notify_one();
}

void VirtualClock::Sleep(int64_t deadline, WakeSignal& wake, uint64_t seen,
                         const std::function<bool()>* pred)
{
    // me lives on this stack frame; its pointer in m_sleepers stays valid because it is erased
    // before the function returns.
    Sleeper me{deadline, &wake, seen, pred};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sleepers.push_back(&me);
        // Any change to m_nEvents makes a concurrent TryAdvance that read the task states earlier
        // give up.
        ++m_nEvents;
    }
    // The first pending item kicks the watcher out of its untimed wait.
    if (++m_nPending == 1)
        KickWatcher();
    if (wake.Count() == seen && Time() < deadline)
        TryAdvance(::gettid());
    // WaitFor returns when the count moves off seen or after SAFETY_WAIT of real time. SleepMs and
    // RunUntil loop around Sleep and check again.
    if (Time() < deadline)
        wake.WaitFor(seen, SAFETY_WAIT);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sleepers.erase(std::find(m_sleepers.begin(), m_sleepers.end(), &me));
        ++m_nEvents;
    }
    --m_nPending;
}

bool VirtualClock::TryAdvance(pid_t self)
{
    // A second caller returns at once instead of queueing behind the check already in progress.
    std::unique_lock<std::mutex> check(m_checkLock, std::try_to_lock);
    if (!check.owns_lock())
        return false;
    uint64_t events;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_sleepers.empty() && m_actions.empty())
            return false;
        // This snapshot is compared again after the slow /proc reads.
        events = m_nEvents;
    }
    if (!OtherThreadsWait(m_strTasks, self)) {
        // Clearing m_bStuck resets the watcher's deadlock timer whenever some thread still works.
        m_bStuck = false;
        return false;
    }

    std::vector<std::function<void()>> due;
    int64_t now;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (events != m_nEvents)
            return false;
        // A sleeper already woken (the checking one, notified before it slept) goes on first.
        for (const Sleeper* s : m_sleepers) {
            if (s->wake->Count() != s->seen)
                return false;
        }
        // A waiter whose condition holds goes on before the time moves.
        bool woke = false;
        // A satisfied predicate is reported as progress without moving the time; its waiter
        // re-tests pred itself.
        for (Sleeper* s : m_sleepers) {
            if (s->pred && (*s->pred)()) {
                s->wake->Notify();
                woke = true;
            }
        }
        if (woke)
            return true;
        // Deadlines of 1500 and 1200 with an action at 1300 give next = 1200. The action runs on a
        // later advance.
        int64_t next = INT64_MAX;
        for (const Sleeper* s : m_sleepers)
            next = std::min(next, s->deadline);
        if (!m_actions.empty())
            next = std::min(next, m_actions.begin()->first);
        // Only sleepers with an INT64_MAX deadline (SleepUntilWoken) and no actions: nothing can
        // ever fall due.
        m_bStuck = next == INT64_MAX;
        if (m_bStuck)
            return false;
        // Time never goes back. A deadline already passed leaves m_nTime as it is but is still
        // woken below.
        if (next > m_nTime)
            m_nTime = next;
        now = m_nTime;
        while (!m_actions.empty() && m_actions.begin()->first <= now) {
            due.push_back(std::move(m_actions.begin()->second));
            m_actions.erase(m_actions.begin());
            // Each action taken balances the increment made in At.
            --m_nPending;
        }
    }
    // Actions run outside m_lock so they can call At or notify without blocking on it; m_checkLock
    // is still held.
    for (auto& action : due)
        action();
    std::lock_guard<std::mutex> guard(m_lock);
    // Sleepers added while the actions ran are included if their deadline has also passed.
    for (Sleeper* s : m_sleepers) {
        if (s->deadline <= now)
            s->wake->Notify();
    }
    return true;
}

void VirtualClock::Watch()
{
    const pid_t self = ::gettid();
    {
        std::lock_guard<std::mutex> guard(g_watchersLock);
        g_watchers.insert(self);
    }
    // The first wait uses WATCH_MIN, and each successful advance resets the period to it.
    auto period = std::chrono::duration_cast<std::chrono::microseconds>(WATCH_MIN);
    auto stuckSince = std::chrono::steady_clock::time_point::max();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_watchLock);
            // With nothing pending, the watcher waits untimed until a kick. Otherwise it checks
            // again after period.
            if (m_nPending == 0)
                m_watchCv.wait(lock, [this] { return m_bStop || m_bKick; });
            else
                m_watchCv.wait_for(lock, period, [this] { return m_bStop || m_bKick; });
            if (m_bStop)
                break;
            m_bKick = false;
        }
        const bool moved = TryAdvance(self);
        period = moved ? WATCH_MIN : std::min<std::chrono::microseconds>(period * 2, WATCH_MAX);
        const auto now = std::chrono::steady_clock::now();
        // Only a stuck state that holds across checks for over STUCK_LIMIT of real time aborts;
        // any non-stuck check restarts the timer.
        if (!m_bStuck) {
            stuckSince = std::chrono::steady_clock::time_point::max();
        } else if (stuckSince == std::chrono::steady_clock::time_point::max()) {
            stuckSince = now;
        } else if (now - stuckSince > STUCK_LIMIT) {
            std::fprintf(stderr, "VirtualClock: every thread has waited for %lld s with nothing "
                                 "due (a deadlock)\n",
                         static_cast<long long>(STUCK_LIMIT.count()));
            std::abort();
        }
    }
    std::lock_guard<std::mutex> guard(g_watchersLock);
    g_watchers.erase(self);
}

void VirtualClock::SleepMs(int32_t ms)
{
    // Zero or a negative count returns at once without moving the time.
    if (ms <= 0)
        return;
    const int64_t end = Time() + ms;
    // No other thread knows this signal, so only a deadline notify or SAFETY_WAIT ends each Sleep.
    WakeSignal own;
    while (Time() < end)
        Sleep(end, own, own.Count(), nullptr);
}

void VirtualClock::SleepUntil(int32_t deadline, WakeSignal& wake, uint64_t seen)
{
    const int64_t end = TimeOf(deadline);
    // Returns at once when the signal has already moved past seen or the deadline has been
    // reached.
    if (wake.Count() != seen || Time() >= end)
        return;
    Sleep(end, wake, seen, nullptr);
}

void VirtualClock::SleepUntilWoken(WakeSignal& wake, uint64_t seen)
{
    // With an INT64_MAX deadline, only a notify of wake ends this sleep; the deadline itself never
    // becomes the time to advance to.
    if (wake.Count() == seen)
        Sleep(INT64_MAX, wake, seen, nullptr);
}

bool VirtualClock::RunUntil(const std::function<bool()>& pred, int32_t ms,
                            const std::function<void()>& serve, WakeSignal* wake)
{
    const int64_t bound = Time() + std::max(ms, 0);
    WakeSignal own;
    WakeSignal& signal = wake ? *wake : own;
    for (;;) {
        // seen is taken before pred runs, so a notify between pred and Sleep changes the count and
        // Sleep does not block on it.
        const uint64_t seen = signal.Count();
        if (pred())
            return true;
        if (Time() >= bound)
            return false;
        if (serve)
            serve();
        // Passing &pred lets TryAdvance test the condition before moving the time.
        Sleep(bound, signal, seen, &pred);
    }
}

void VirtualClock::At(int32_t when, std::function<void()> action)
{
    // A time already passed is clamped to now, so the action runs at the next advance.
    const int64_t time = std::max(TimeOf(when), Time());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_actions.emplace(time, std::move(action));
    }
    if (++m_nPending == 1)
        KickWatcher();
}
