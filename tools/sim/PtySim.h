#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "SimChain.h"

// Runs a SimChain on the master side of a pseudo-terminal; the program under test opens the
// slave (SlavePath) as its serial port. The line is reset (a new adapter probe is expected)
// whenever the program opens the slave or flushes it, as the program's port open does.
// The thread sleeps until the program sends something, an output falls due, a report is
// queued or the slave is opened (without inotify it looks every 2 ms while no program holds
// the slave).
class PtySim {
public:
    explicit PtySim(SimChain& chain);
    ~PtySim();
    PtySim(const PtySim&) = delete;
    PtySim& operator=(const PtySim&) = delete;

    // Creates the pseudo-terminal and starts the thread; false on failure.
    bool Start();
    // Pulls the plug: the thread ends and the master closes (the slave side sees a hang-up).
    void Stop();
    const std::string& SlavePath() const { return m_strSlave; }
    // Paces the bytes to the PC at 38400 baud (one every 260 us) instead of at once.
    void SetBytePacing(bool on) { m_bPacing = on; }
    // Milliseconds of the simulator's clock (steady, since Start).
    int64_t NowMs() const;

private:
    void Run();
    void WriteOut(const SimChain::Bytes& bytes);
    // Ends the thread's current sleep.
    void Wake();
    // No program holds the slave open: sleeps until one opens it, or for at most timeoutMs
    // (-1: no limit), or until woken.
    void WaitForOpen(int timeoutMs);
    static void Drain(int fd);

    SimChain& m_Chain;
    int m_nMaster = -1;
    int m_nWake = -1;       // eventfd: Stop and queued reports end the thread's sleep
    int m_nOpenWatch = -1;  // inotify on the slave: its opens; -1 when the system has none
    std::string m_strSlave;
    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bPacing{false};
    std::thread m_Thread;
    int64_t m_nStartNs = 0;
    int64_t m_nLineFreeNs = 0;  // paced: when the next byte may go out (the thread's own)
};
