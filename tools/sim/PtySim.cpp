#include "PtySim.h"

#include <fcntl.h>
#include <poll.h>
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

constexpr int IDLE_POLL_MS = 2;  // while no program holds the slave open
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
    if (::grantpt(m_nMaster) != 0 || ::unlockpt(m_nMaster) != 0 ||
        ::ptsname_r(m_nMaster, name, sizeof name) != 0) {
        ::close(m_nMaster);
        m_nMaster = -1;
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
    int on = 1;
    ::ioctl(m_nMaster, TIOCPKT, &on);
    ::fcntl(m_nMaster, F_SETFL, ::fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    m_nStartNs = SteadyNs();
    m_bRun = true;
    m_Thread = std::thread(&PtySim::Run, this);
    return true;
}

void PtySim::Stop()
{
    m_bRun = false;
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_nMaster >= 0) {
        ::close(m_nMaster);
        m_nMaster = -1;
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
        int timeout = 10;
        const int64_t next = m_Chain.NextDue();
        if (next >= 0)
            timeout = static_cast<int>(std::max<int64_t>(0, next - NowMs()));
        pollfd pfd{m_nMaster, POLLIN, 0};
        ::poll(&pfd, 1, timeout);
        if (pfd.revents & POLLIN) {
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
        if (pfd.revents & POLLHUP) {
            session = false;  // no program holds the slave open
            std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_POLL_MS));
        }
    }
}
