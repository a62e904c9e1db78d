// The scan thread's priority: a moderate nice step below the thread that starts it, and a
// stop that may not take it back (no privilege) does no harm.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "FakeUiServices.h"
#include "link/FennickApp.h"
#include "platform/Settings.h"
#include "platform/Trace.h"

namespace {

int NiceOf(int tid)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? nice : -100;
}

// Drops CAP_SYS_NICE from the calling thread's effective set while it lives, as for a user
// without privileges: lowering a thread's nice value is then refused.
class WithoutSysNice {
public:
    WithoutSysNice()
    {
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        ::syscall(SYS_capset, &m_header, reduced);
    }
    ~WithoutSysNice() { ::syscall(SYS_capset, &m_header, m_saved); }
    WithoutSysNice(const WithoutSysNice&) = delete;
    WithoutSysNice& operator=(const WithoutSysNice&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
};

class ScanPriorityTest : public ::testing::Test {
protected:
    ScanPriorityTest()
    {
        app.InitDefaults();
        app.ResetContData();  // offline: the thread only sleeps
    }
    ~ScanPriorityTest() override { app.StopScanThread(); }

    // Starts the thread and waits (bounded) until it has lowered itself.
    int StartedScanThread()
    {
        EXPECT_EQ(app.StartScanThread(), 1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (app.m_nScanTid == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return app.m_nScanTid;
    }

    SystemClock clock;
    MemorySettings settings;
    FakeUiServices ui;
    CFennickApp app{clock, settings, ui};
    const int ownNice = NiceOf(static_cast<int>(::gettid()));
};

TEST_F(ScanPriorityTest, ScanThreadRunsAModerateNiceStepBelowItsStarter)
{
    const int tid = StartedScanThread();
    ASSERT_NE(tid, 0);
    EXPECT_EQ(NiceOf(tid), std::min(ownNice + CFennickApp::SCAN_NICE, 19));
    EXPECT_EQ(::sched_getscheduler(tid), SCHED_OTHER);  // not the idle class
    app.StopScanThread();
    EXPECT_EQ(app.m_LimTemp.m_bStopped, 1);
    EXPECT_EQ(app.m_nScanTid, 0);
}

TEST_F(ScanPriorityTest, RefusedRestoreIsHarmlessAndTracedOnce)
{
    if (ownNice + CFennickApp::SCAN_NICE > 19)
        GTEST_SKIP() << "already at the lowest priority";
    WithoutSysNice unprivileged;
    TraceCapture trace;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(StartedScanThread(), 0);
        app.StopScanThread();
        EXPECT_EQ(app.m_LimTemp.m_bStopped, 1);
        EXPECT_EQ(app.m_LimTemp.m_bRun, 0);
    }
    int refusals = 0;
    for (const auto& line : trace.Lines())
        refusals += line.find("Priorität nicht zurückgesetzt") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(ui.Boxes().empty());
}

} // namespace
