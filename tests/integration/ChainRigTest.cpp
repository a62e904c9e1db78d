// The rig's own clocks: time moves only when every thread waits, and then to what is due.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "ChainRig.h"
#include "platform/Wait.h"

namespace {

// Spins on real time without waiting (a thread with work to do).
void WorkFor(std::chrono::milliseconds real)
{
    // Measured on the real steady clock and spun without sleeping, so the thread never counts as
    // waiting.
    const auto end = std::chrono::steady_clock::now() + real;
    while (std::chrono::steady_clock::now() < end) {
    }
}

} // namespace

// The clock starts at 1000. The sleeper asks for 100 ms while this thread spins for 50 real ms.
// The time must stay at 1000 until this thread joins, and then jump to 1000 + 100 = 1100.
TEST(VirtualClock, TimeStandsStillWhileAnyThreadWorks)
{
    VirtualClock clock;
    std::atomic<int32_t> wokeAt{0};
    std::atomic<bool> working{true};
    std::atomic<bool> wokeWhileWorking{false};
    std::thread sleeper([&] {
        clock.SleepMs(100);
        wokeAt = clock.Now();
        wokeWhileWorking = working.load();
    });
    WorkFor(std::chrono::milliseconds(50));
    EXPECT_EQ(clock.Now(), 1000);
    // Cleared before the join, so a sleeper that wakes only once time moves reads false.
    working = false;
    sleeper.join();  // this thread now waits outside the clock: the time moves on
    EXPECT_FALSE(wokeWhileWorking);
    EXPECT_EQ(wokeAt, 1100);
    EXPECT_EQ(clock.Now(), 1100);
}

TEST(VirtualClockDeathTest, ThreadsItCannotReadStopTheTestWithTheReason)
{
    // The threadsafe style runs the death statement in a freshly started process, which suits a
    // clock that watches threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VirtualClock clock(1000, "/proc/self/fennick-no-such-task-folder");
            clock.SleepMs(100);
        },
        "VirtualClock: cannot read /proc/self/fennick-no-such-task-folder .*cannot tell "
        "whether the threads wait");
}

// The holder sleeps 2000 ms while holding the mutex, and the second thread blocks on that mutex,
// not in the clock. The time still moves, to 1000 + 2000 = 3000; otherwise both joins would never
// return.
TEST(VirtualClock, ThreadsBlockedOutsideTheClockLetTheTimeMove)
{
    VirtualClock clock;
    std::mutex lock;
    std::atomic<bool> held{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> guard(lock);
        held = true;
        clock.SleepMs(2000);  // sleeps holding the lock
    });
    // Waits until the lock is surely taken, so the second thread is sure to block.
    while (!held)
        std::this_thread::yield();
    std::thread blocked([&] { std::lock_guard<std::mutex> guard(lock); });
    blocked.join();
    holder.join();
    EXPECT_EQ(clock.Now(), 3000);
}

TEST(VirtualClock, WakesAtTheEarliestDeadlineOrWhenTheSignalMoves)
{
    VirtualClock clock;
    WakeSignal wake;
    std::atomic<int32_t> signalled{0};
    std::thread waiter([&] {
        // The count is read before the sleep, so a Notify that comes after this read ends the
        // sleep.
        const uint64_t seen = wake.Count();
        clock.SleepUntil(ClockAdd(clock.Now(), 5000), wake, seen);
        signalled = clock.Now();
    });
    // Notify comes at 1300, long before the 6000 deadline, so the waiter must wake at 1300.
    clock.SleepMs(300);
    wake.Notify();
    waiter.join();
    EXPECT_EQ(signalled, 1300);

    std::vector<int32_t> order;
    std::mutex orderLock;
    std::thread a([&] {
        clock.SleepMs(700);
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(clock.Now());
    });
    std::thread b([&] {
        clock.SleepMs(200);
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(clock.Now());
    });
    a.join();
    b.join();
    // From 1300, b is due at 1500 and a at 2000, so the earlier deadline wakes first.
    EXPECT_EQ(order, (std::vector<int32_t>{1500, 2000}));
}

TEST(VirtualClock, ActionsRunAtTheirTimeAndRunUntilEndsAtItsBound)
{
    // Starting 100 below INT32_MAX makes both the 250 and the 1250 offsets wrap past the maximum,
    // which ClockAdd and ClockDiff must absorb.
    VirtualClock clock(INT32_MAX - 100);
    std::atomic<int> step{0};
    std::atomic<int32_t> ranAt{0};
    clock.At(ClockAdd(clock.Now(), 250), [&] {
        ranAt = clock.Now();
        step = 1;
    });
    EXPECT_TRUE(clock.RunUntil([&] { return step == 1; }, 1000));
    EXPECT_EQ(ClockDiff(ranAt, INT32_MAX - 100), 250);
    EXPECT_EQ(ClockDiff(clock.Now(), INT32_MAX - 100), 250);
    // The predicate never holds, so RunUntil runs to its 1000 bound, from 250 to 1250, and returns
    // false.
    EXPECT_FALSE(clock.RunUntil([&] { return step == 2; }, 1000));
    EXPECT_EQ(ClockDiff(clock.Now(), INT32_MAX - 100), 1250);
}

TEST(StepClock, SleepsDeliverWhatFallsDueAndStopWhenTheSignalMoves)
{
    StepClock clock;
    WakeSignal wake;
    std::vector<int32_t> ran;
    clock.At(1200, [&] { ran.push_back(clock.Now()); });
    clock.At(1500, [&] {
        ran.push_back(clock.Now());
        wake.Notify();
    });
    // Runs the actions at 1200 and 1500. The second one notifies, so the sleep ends at 1500, not
    // 3000.
    clock.SleepUntil(3000, wake, wake.Count());
    EXPECT_EQ(ran, (std::vector<int32_t>{1200, 1500}));
    EXPECT_EQ(clock.Now(), 1500);
    clock.SleepMs(100);
    EXPECT_EQ(clock.Now(), 1600);
    // INT32_MAX + 2 wraps to INT32_MIN + 1.
    clock.Set(INT32_MAX);
    clock.Advance(2);
    EXPECT_EQ(clock.Now(), INT32_MIN + 1);
}
