#pragma once
#include <chrono>
#include <cstdint>

#include "link/FennickApp.h"
#include "platform/Wait.h"

// Bound of one sleep that waits for a notification only (a lock released, a repetition on
// another thread done): a wait never hangs on a notification that did not come.
constexpr int32_t NOTIFY_SLEEP_MAX_MS = 1000;

// Waits on the application's clock until pred() holds or the deadline is reached; true when
// pred() held. Sleeps until the deadline or until woken by the receive thread or a request
// queued for the UI thread; a UI thread serves those requests meanwhile. A port known gone
// or the program's end counts as the deadline reached.
template <class Pred>
bool WaitUntil(CFennickApp& app, int32_t deadline, Pred pred)
{
    for (;;) {
        const uint64_t seen = app.Wake().Count();
        if (pred())
            return true;
        if (app.IsWaitCut() || ClockReached(app.Clock().Now(), deadline))
            return false;
        if (app.Ui().IsUiThread())
            app.Ui().ServeRequests();
        app.Clock().SleepUntil(deadline, app.Wake(), seen);
    }
}

// Waits until pred() holds, where pred() tells that another thread has ended: sleeps on the
// application's wake signal in real time, whatever the application's clock, at most
// NOTIFY_SLEEP_MAX_MS at a time; a UI thread serves the requests of the other threads meanwhile
// (the ending thread may wait for a box only the UI thread can show).
template <class Pred>
void WaitForThreadEnd(CFennickApp& app, Pred pred)
{
    for (;;) {
        const uint64_t seen = app.Wake().Count();
        if (pred())
            return;
        if (app.Ui().IsUiThread())
            app.Ui().ServeRequests();
        app.Wake().WaitFor(seen, std::chrono::milliseconds(NOTIFY_SLEEP_MAX_MS));
    }
}

// Takes `lock`; a UI thread serves requests while another thread holds it, and sleeps until
// the lock is released or a request is queued.
inline void LockServing(CFennickApp& app, WakingMutex& lock)
{
    if (!app.Ui().IsUiThread()) {
        lock.lock();
        return;
    }
    if (lock.try_lock())
        return;
    uint64_t seen = lock.BeginWait();
    while (!lock.try_lock()) {
        app.Ui().ServeRequests();
        const int32_t bound = ClockAdd(app.Clock().Now(), NOTIFY_SLEEP_MAX_MS);
        app.Clock().SleepUntil(bound, lock.Wake(), seen);
        seen = lock.Wake().Count();
    }
    lock.EndWait();
}
