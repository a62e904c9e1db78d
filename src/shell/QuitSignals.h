#pragma once
#include <QObject>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <iterator>
#include <thread>

#include "link/Atomic.h"

class CFennickApp;
class IUiServices;

// SIGTERM (log-out, kill, systemctl), SIGHUP and SIGINT end the program in order, without
// questions. The handler marks the application as ending (a lock-free store: nothing is
// written to the port from then on) and writes the signal's number to a pipe. A small thread
// reads it: it has every later box answered unseen and wakes every wait of the link, which
// ends at once, and the running procedure stops sending, so the UI thread soon returns to an
// event loop. There a queued call leaves every event loop: open
// boxes and dialogs return unanswered, the main loop ends, and the program's ExitInstance
// then stops the scan thread, writes the settings and closes the port.
//
// One object at a time: it installs the handlers while it lives and restores the previous
// ones when it goes.
class CQuitSignals {
public:
    CQuitSignals(CFennickApp& app, IUiServices& ui);
    ~CQuitSignals();
    CQuitSignals(const CQuitSignals&) = delete;
    CQuitSignals& operator=(const CQuitSignals&) = delete;

    // A signal arrived (any thread).
    bool Received() const { return m_bReceived; }

private:
    static constexpr int SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};
    static constexpr char STOP_BYTE = 0;  // no signal has the number 0
    static constexpr int RETRY_MS = 20;

    // The reading thread: blocks until a signal or the stop.
    void ReadSignals();
    void OnSignal(int signal);
    // UI thread. Leaves every event loop; while none runs yet (a signal during the start-up,
    // whose wait boxes only process events) it asks again a little later.
    void LeaveEventLoops();
    void ClosePipe();

    CFennickApp& m_App;
    IUiServices& m_Ui;
    int m_nPipe[2] = {-1, -1};
    int m_nPreviousFd = -1;
    AtomicBool* m_pPreviousEnding = nullptr;
    std::thread m_Reader;       // reads the pipe until the stop byte
    QObject m_Context;          // UI thread: receives the queued call; its end drops it
    QTimer m_Retry;             // UI thread: the next try to leave the event loops
    struct sigaction m_Previous[std::size(SIGNALS)] = {};
    std::atomic<bool> m_bReceived{false};
};
