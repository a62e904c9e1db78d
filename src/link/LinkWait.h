#pragma once
#include <cstdint>
#include <mutex>

#include "link/FennickApp.h"

// Busy wait on the application's clock until pred() holds or the deadline is reached; true
// when pred() held. A UI thread keeps serving the requests of the other threads meanwhile.
template <class Pred>
bool WaitUntil(CFennickApp& app, int32_t deadline, Pred pred)
{
    for (;;) {
        if (pred())
            return true;
        if (ClockReached(app.Clock().Now(), deadline))
            return false;
        if (app.Ui().IsUiThread())
            app.Ui().ServeRequests();
        app.Clock().SleepMs(1);
    }
}

// Takes `lock`; a UI thread serves requests while another thread holds it.
inline void LockServing(CFennickApp& app, std::mutex& lock)
{
    if (!app.Ui().IsUiThread()) {
        lock.lock();
        return;
    }
    while (!lock.try_lock()) {
        app.Ui().ServeRequests();
        app.Clock().SleepMs(1);
    }
}
