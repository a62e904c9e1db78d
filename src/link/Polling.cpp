// The scan thread: polls present controllers in turn, raises pending reports and repeats
// or gives up overdue commands.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "link/FennickApp.h"
#include "link/LinkWait.h"
#include "platform/Trace.h"

namespace {

// The nice value of the calling thread (Linux keeps one per thread).
int OwnNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

} // namespace

unsigned CFennickApp::ContScan(CFennickApp* app)
{
    DebugTrace("THREAD::ContScan() started.\n");
    app->LowerScanPriority();
    app->m_idScanThread = std::this_thread::get_id();
    app->m_LimTemp.m_bStopped = 0;
    while (app->m_LimTemp.m_bRun) {
        // What is raised or stored after this count wakes the sleep below. Offline nothing is
        // due: going offline stops the thread anyway.
        const uint64_t seen = app->m_ScanWake.Count();
        app->m_bScanPlanned = 0;
        int32_t when = 0;
        if (!app->NextScanStep(&when)) {
            app->m_Clock.SleepUntilWoken(app->m_ScanWake, seen);
        } else if (!ClockReached(app->m_Clock.Now(), when)) {
            app->m_nScanPlan = when;
            app->m_bScanPlanned = 1;
            app->m_Clock.SleepUntil(when, app->m_ScanWake, seen);
        } else {
            app->CheckContState();
        }
    }
    DebugTrace("THREAD::ContScan() terminates.\n");
    app->m_nScanTid = 0;
    app->m_idScanThread = std::thread::id();
    app->m_LimTemp.m_bStopped = 1;
    app->m_Wake.Notify();  // a StopScanThread waits for the stopped flag
    app->WakeIdle();       // still online: the idle work starts it again
    return 0;
}

int CFennickApp::CheckContState()
{
    DebugTrace("CheckContState()\n");
    if (!IsOnline())
        return 0;

    const int32_t slot = m_nPollCycle * 1000 / CONT_MAX;
    if (m_bPolling && ClockReached(m_Clock.Now(), ClockAdd(m_nLastPoll, slot))) {
        const int n = m_nPollIndex;
        DebugTrace("CApp::CheckContState überprüft Controller %d\n", n + 1);
        if (IsContPresent(n)) {
            const CByteArray poll = MakeCommand2(n, BEF_IS_ALIVE);
            ContDatenSenden(n, poll);
        }
        m_nLastPoll = m_Clock.Now();
        m_nPollIndex = (n + 1) % CONT_MAX;
    }

    CheckMidiError();
    CheckRS232Error();

    for (int n = 0; n < CONT_MAX; ++n) {
        if (m_bRemoved[n])
            ReportContRemoved(n);
        if (m_bDoubleChannel[n])
            ReportDoubleChannel(n);
        if (m_nErrorCode[n] != 0)
            ReportContError(n);
        if (m_nFiltError[n] != 0)
            ReportSpeakerTypeError(n);

        // A channel with nothing waiting has nothing overdue and no repetition to serve.
        if (!m_bAckCheck || (!m_bWaitAck[n] && !m_bRepeatPending[n]))
            continue;
        int32_t now = 0;
        int32_t deadline = 0;
        switch (TakeOverdue(n, true, &now, &deadline)) {
        case ACK_GIVEN_UP:
            ShowNoFeedback(n);
            return 1;
        case ACK_REPEAT:
            DebugTrace("CheckContState hat mit clock=%d Timeout=%d für Controller %d "
                       "festgestellt, letzten Befehl wiederholen !!!!!!!!!!!!\n",
                       now, deadline, n + 1);
            RepeatLastCommand(n);
            ReleaseRepeat(n);
            break;
        default:
            ServeRepeatRequest(n);
            break;
        }
    }
    return 1;
}

bool CFennickApp::NextScanStep(int32_t* when)
{
    // Once the program is ending nothing is written, so no command ever becomes due again.
    if (!IsOnline() || IsEnding())
        return false;
    *when = m_Clock.Now();
    // A lost port's question once its report is answered; a line failure that no other
    // thread is reporting. Nothing else is due while the port is gone: nothing can be sent.
    const PortState port = m_PortConnection.State();
    if (port == PortState::REPORTED || (m_bLoopError && !m_bLoopReportBusy) ||
        (m_bRS232Error && !m_bRS232ReportBusy))
        return true;
    if (m_PortConnection.IsGone())
        return false;
    for (int n = 0; n < CONT_MAX; ++n)
        if (m_bRemoved[n] || m_bDoubleChannel[n] || m_nErrorCode[n] != 0 || m_nFiltError[n] != 0)
            return true;

    bool due = false;
    auto consider = [&](int32_t time) {
        if (!due || ClockDiff(time, *when) < 0)
            *when = time;
        due = true;
    };
    if (m_bPolling)
        consider(ClockAdd(m_nLastPoll, m_nPollCycle * 1000 / CONT_MAX));
    if (!m_bAckCheck)
        return due;
    for (int n = 0; n < CONT_MAX; ++n) {
        // A command stored or a repetition asked for after this look wakes the thread.
        if (!m_bWaitAck[n] && !m_bRepeatPending[n])
            continue;
        std::lock_guard<std::mutex> guard(m_ChannelLock[n]);
        // A repetition being written sets a new deadline; its end wakes the thread.
        if (m_bRepeatBusy[n])
            continue;
        if (m_bRepeatPending[n]) {
            *when = m_Clock.Now();
            return true;
        }
        if (m_bWaitAck[n])
            consider(ClockAdd(m_nAckDeadline[n], 1));  // overdue once the clock is past it
    }
    return due;
}

void CFennickApp::WakeScanForDeadline(int32_t deadline)
{
    if (!m_bAckCheck)
        return;  // switching the check on again wakes the thread
    // The thread clears m_bScanPlanned before it reads the deadlines and sets it once its plan
    // is stored: a plan seen here that missed this deadline still steps in time, or is woken.
    if (m_bScanPlanned && ClockReached(ClockAdd(deadline, 1), m_nScanPlan))
        return;
    WakeScan();
}

void CFennickApp::LowerScanPriority()
{
    // A moderate step below the other threads, so that its polling slots still hold under
    // load (an idle-class thread would wait for every other runnable thread).
    const int tid = static_cast<int>(::gettid());
    const int nice = std::min(OwnNice() + SCAN_NICE, 19);
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
        DebugTrace("CApp::ScanThread Priorität nicht geändert (errno %d)\n", errno);
    m_nScanTid = tid;
}

void CFennickApp::RestoreScanPriority()
{
    const int tid = m_nScanTid;
    if (tid == 0)
        return;
    // Back to the caller's own value. Returning from a higher nice value needs a privilege
    // most users lack; the thread then ends a little slower, which does no harm.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), OwnNice()) != 0 &&
        !m_bScanRestoreRefused.exchange(1))
        DebugTrace("CApp::ScanThread Priorität nicht zurückgesetzt (errno %d)\n", errno);
}

int CFennickApp::StartScanThread()
{
    if (m_LimTemp.m_bRun)
        return 1;
    if (m_pScanThread) {
        // A thread that stopped itself (offline question answered on it) may still be
        // finishing its step.
        StopScanThread();
        // That step took the system offline: no thread polls while offline.
        if (!IsOnline())
            return 1;
    }
    m_LimTemp.m_bRun = 1;
    m_LimTemp.m_bStopped = 0;
    try {
        m_pScanThread = std::make_unique<std::thread>(&CFennickApp::ContScan, this);
    } catch (const std::system_error&) {
        m_LimTemp.m_bRun = 0;
        m_LimTemp.m_bStopped = 1;
        return 0;
    }
    return 1;
}

void CFennickApp::StopScanThread()
{
    if (m_idScanThread.load() == std::this_thread::get_id()) {
        // On the scan thread itself: it ends when it next tests the run flag.
        m_LimTemp.m_bRun = 0;
        return;
    }
    if (!m_pScanThread) {
        m_LimTemp.m_bRun = 0;
        return;
    }
    if (!m_LimTemp.m_bStopped)
        RestoreScanPriority();
    m_LimTemp.m_bRun = 0;
    WakeScan();
    WaitForThreadEnd(*this, [this] { return m_LimTemp.m_bStopped != 0; });
    m_pScanThread->join();
    m_pScanThread.reset();
}
