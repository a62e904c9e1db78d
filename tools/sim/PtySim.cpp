#include "PtySim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int IDLE_POLL_MS = 2;  // no program holds the slave open, and no inotify to tell
constexpr int64_t LINE_BYTE_NS = 10 * 1000000000LL / 38400;  // ten bits at 38400 baud

} // namespace

PtySim::PtySim(SimChain& chain) : m_Chain(chain) {}

PtySim::~PtySim()
{
    Stop();
}

int64_t PtySim::NowMs() const
{
    return (SteadyNs() - m_nStartNs) / 1000000;
}

bool PtySim::Start()
{
    m_nMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nMaster < 0)
        return false;
    char name[128];
    m_nWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_nWake < 0 || ::grantpt(m_nMaster) != 0 || ::unlockpt(m_nMaster) != 0 ||
        ::ptsname_r(m_nMaster, name, sizeof name) != 0) {
        if (m_nWake >= 0)
            ::close(m_nWake);
        ::close(m_nMaster);
        m_nMaster = m_nWake = -1;
        return false;
    }
    m_strSlave = name;
    // Raw line on the slave from the start; packet mode tells us of the program's flushes.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        termios tio{};
        if (::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        ::close(slave);
    }
    // While no program holds the slave, the master reports a hang-up at once; the opens of
    // the slave are what to wait for then.
    m_nOpenWatch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_nOpenWatch >= 0 && ::inotify_add_watch(m_nOpenWatch, name, IN_OPEN) < 0) {
        ::close(m_nOpenWatch);
        m_nOpenWatch = -1;
    }
    int on = 1;
    ::ioctl(m_nMaster, TIOCPKT, &on);
    ::fcntl(m_nMaster, F_SETFL, ::fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    m_nStartNs = SteadyNs();
    m_bRun = true;
    m_Chain.SetReportHook([this] { Wake(); });
    m_Thread = std::thread(&PtySim::Run, this);
    return true;
}

void PtySim::Stop()
{
    m_bRun = false;
    if (m_Thread.joinable()) {
        Wake();
        m_Thread.join();
        m_Chain.SetReportHook(nullptr);
    }
    for (int* fd : {&m_nMaster, &m_nWake, &m_nOpenWatch}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtySim::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m_nWake, &one, sizeof one);
}

void PtySim::Drain(int fd)
{
    char buf[1024];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

void PtySim::WriteOut(const SimChain::Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && m_bRun) {
        const bool pacing = m_bPacing;
        if (pacing) {
            // A byte goes out when the line has carried the one before: on a schedule, so
            // that late wake-ups do not slow the line down.
            const int64_t now = SteadyNs();
            if (now < m_nLineFreeNs)
                std::this_thread::sleep_for(std::chrono::nanoseconds(m_nLineFreeNs - now));
            m_nLineFreeNs = std::max(m_nLineFreeNs, now) + LINE_BYTE_NS;
        }
        const size_t chunk = pacing ? 1 : bytes.size() - done;
        const ssize_t r = ::write(m_nMaster, bytes.data() + done, chunk);
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EAGAIN) {
            pollfd pfd{m_nMaster, POLLOUT, 0};
            ::poll(&pfd, 1, 10);
            continue;
        }
        return;  // nobody on the other side: the bytes are lost
    }
    m_Chain.LogSent(bytes, NowMs());
}

void PtySim::Run()
{
    bool session = false;
    uint8_t buf[4097];
    while (m_bRun) {
        for (const auto& out : m_Chain.TakeDue(NowMs()))
            WriteOut(out.bytes);
        int timeout = -1;
        const int64_t next = m_Chain.NextDue();
        if (next >= 0)
            timeout = static_cast<int>(std::max<int64_t>(0, next - NowMs()));
        pollfd fds[3] = {{m_nMaster, POLLIN, 0}, {m_nWake, POLLIN, 0}, {m_nOpenWatch, POLLIN, 0}};
        ::poll(fds, 3, timeout);
        if (!m_bRun)
            break;
        if (fds[1].revents & POLLIN) {
            Drain(m_nWake);  // a report was queued: it may be due now
            continue;
        }
        if (fds[2].revents & POLLIN) {
            // The slave was opened again, perhaps so soon after its close that no hang-up
            // showed: what comes next starts a new session.
            Drain(m_nOpenWatch);
            session = false;
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t r = ::read(m_nMaster, buf, sizeof buf);
            if (r > 0) {
                if (buf[0] != TIOCPKT_DATA) {
                    // The program flushed the line: its port was opened or closed.
                    if (buf[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE))
                        m_Chain.BeginSession();
                    session = true;
                } else {
                    if (!session) {
                        m_Chain.BeginSession();
                        session = true;
                    }
                    m_Chain.Receive(buf + 1, static_cast<size_t>(r - 1), NowMs());
                }
                continue;
            }
        }
        if (fds[0].revents & POLLHUP) {
            session = false;  // no program holds the slave open
            WaitForOpen(timeout);
        }
    }
}

void PtySim::WaitForOpen(int timeoutMs)
{
    if (m_nOpenWatch < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_POLL_MS));
        return;
    }
    // Opens seen so far are past; one after this look at the master is still reported.
    Drain(m_nOpenWatch);
    pollfd master{m_nMaster, POLLIN, 0};
    if (::poll(&master, 1, 0) <= 0 || !(master.revents & POLLHUP))
        return;  // opened meanwhile
    pollfd fds[2] = {{m_nOpenWatch, POLLIN, 0}, {m_nWake, POLLIN, 0}};
    ::poll(fds, 2, timeoutMs);
}
