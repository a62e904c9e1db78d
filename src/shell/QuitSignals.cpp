/*
 * Installs one handler for SIGTERM, SIGHUP and SIGINT that writes the signal's number into a
 * non-blocking pipe, and a reader thread that turns each byte into OnSignal. OnSignal acts only on
 * the first signal: it has boxes answered unseen, queues LeaveEventLoops onto the UI thread
 * through m_Context, and marks the application as ending. The destructor restores the previous
 * handlers and globals, then sends STOP_BYTE so the reader returns before the pipe is closed.
 */
#include "shell/QuitSignals.h"

#include <QCoreApplication>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "link/FennickApp.h"
#include "platform/Trace.h"
#include "platform/UiServices.h"

namespace {

// The write end of the pipe through which a termination signal reaches the reading thread.
std::atomic<int> g_nQuitSignalFd{-1};
// The application's ending flag, which the handler sets itself before anything else, so
// that no write starts once the signal has arrived.
std::atomic<AtomicBool*> g_pEndingFlag{nullptr};
// A signal handler may only touch lock-free atomics; a locking atomic could deadlock against the
// interrupted thread.
static_assert(std::atomic<AtomicBool*>::is_always_lock_free && AtomicBool::is_always_lock_free);

void OnQuitSignal(int signal)
{
    if (AtomicBool* ending = g_pEndingFlag.load())
        ending->store(1);
    // The interrupted code may be reading errno, and the write below can change it.
    const int savedErrno = errno;
    // -1 when no object has installed its pipe, so the handler then only sets the flag.
    const int fd = g_nQuitSignalFd.load();
    if (fd >= 0) {
        // The three signals have small nonzero numbers, so the byte fits in a char and never
        // equals STOP_BYTE.
        const char byte = static_cast<char>(signal);
        // The pipe is non-blocking: when it is full the byte is dropped, which is harmless because
        // only the first signal is acted on.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

CQuitSignals::CQuitSignals(CFennickApp& app, IUiServices& ui) : m_App(app), m_Ui(ui)
{
    // On failure nothing is installed and no thread runs, so the destructor returns at once.
    if (::pipe2(m_nPipe, O_CLOEXEC) != 0) {
        DebugTrace("CApp::Signale nicht abgefangen (errno %d)\n", errno);
        return;
    }
    // The handler never blocks; the reading thread does.
    ::fcntl(m_nPipe[1], F_SETFL, ::fcntl(m_nPipe[1], F_GETFL) | O_NONBLOCK);
    m_Retry.setSingleShot(true);
    m_Retry.setInterval(RETRY_MS);
    // m_Context is the receiver, so the timeout runs on the UI thread and is dropped when this
    // object goes.
    QObject::connect(&m_Retry, &QTimer::timeout, &m_Context, [this] { LeaveEventLoops(); });
    try {
        m_Reader = std::thread([this] { ReadSignals(); });
    } catch (const std::system_error&) {
        DebugTrace("CApp::Signale nicht abgefangen (Thread)\n");
        ClosePipe();
        return;
    }
    // The globals are set only once the reader runs, so every byte written has a reader; the old
    // values are kept for the destructor.
    m_nPreviousFd = g_nQuitSignalFd.exchange(m_nPipe[1]);
    m_pPreviousEnding = g_pEndingFlag.exchange(&m_App.m_bEnding);
    // SA_RESTART lets slow system calls interrupted by the signal resume instead of failing with
    // EINTR.
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(SIGNALS); ++i)
        ::sigaction(SIGNALS[i], &action, &m_Previous[i]);
}

CQuitSignals::~CQuitSignals()
{
    if (!m_Reader.joinable())
        return;
    // Handlers and globals are restored before the stop byte, so no byte of this object's handler
    // arrives after the pipe is closed.
    for (size_t i = 0; i < std::size(SIGNALS); ++i)
        ::sigaction(SIGNALS[i], &m_Previous[i], nullptr);
    g_nQuitSignalFd = m_nPreviousFd;
    g_pEndingFlag = m_pPreviousEnding;
    const char stop = STOP_BYTE;
    while (::write(m_nPipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    m_Reader.join();
    ClosePipe();
}

void CQuitSignals::ReadSignals()
{
    for (;;) {
        char received[16];
        // Reads up to 16 bytes at a time; end of file or an error other than EINTR ends the
        // thread.
        const ssize_t got = ::read(m_nPipe[0], received, sizeof received);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        bool stop = false;
        for (ssize_t i = 0; i < got; ++i) {
            if (received[i] == STOP_BYTE)
                stop = true;
            else
                OnSignal(received[i]);
        }
        // The stop is honoured only after the whole chunk, so signals read together with it are
        // still handled.
        if (stop)
            return;
    }
}

void CQuitSignals::OnSignal(int signal)
{
    // Only the first signal acts; later ones return at once.
    if (m_bReceived.exchange(true))
        return;
    DebugTrace("CApp::Signal %d, Programm wird beendet\n", signal);
    m_Ui.AnswerBoxesUnseen();
    // Queued before the waits end, so the UI thread finds it when it gets back to a loop.
    QMetaObject::invokeMethod(&m_Context, [this] { LeaveEventLoops(); }, Qt::QueuedConnection);
    m_App.SetEnding();
}

void CQuitSignals::LeaveEventLoops()
{
    // With no event loop running, exit would do nothing, so it tries again after RETRY_MS (20 ms).
    if (QThread::currentThread()->loopLevel() == 0) {
        m_Retry.start();
        return;
    }
    QCoreApplication::exit(0);
}

void CQuitSignals::ClosePipe()
{
    ::close(m_nPipe[0]);
    ::close(m_nPipe[1]);
    // Marks both ends closed.
    m_nPipe[0] = m_nPipe[1] = -1;
}
