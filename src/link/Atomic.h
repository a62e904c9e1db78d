#pragma once
#include <atomic>
#include <cstdint>

// Flags and counters shared by the UI, receive and scan threads.
using AtomicBool = std::atomic<int32_t>;
using AtomicInt = std::atomic<int32_t>;
