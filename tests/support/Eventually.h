#pragma once
#include <chrono>
#include <thread>

// Waits for something other threads or processes bring about; the bound is generous (real
// seconds), so a busy machine only makes the test slower.
template <class Pred>
bool Eventually(Pred pred, int seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
