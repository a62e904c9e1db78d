#include "link/Serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "link/FennickApp.h"
#include "link/LinkWait.h"
#include "platform/Trace.h"
#include "platform/UiServices.h"
#include "platform/Wait.h"

namespace {

constexpr unsigned ERROR_BOX = MB_OK | MB_ICONHAND;

// The receive thread's hold: a message that still lacks k bytes cannot be complete before
// the line has carried k - 1 more (ten bits a byte at 38400 baud), so the thread sleeps that
// long instead of waking for every byte. It holds only right after the adapter has delivered
// what it took from the line (a data wake, or a hold that brought the line's worth), so bytes
// an adapter still keeps come with its own latency, not the hold's. At most HOLD_MAX_BYTES
// (17 ms), far inside the wait for an RS-232 echo that comes behind a long message.
constexpr int64_t LINE_BYTE_NS = 10 * 1000000000LL / 38400;
constexpr int HOLD_MAX_BYTES = 64;

// The terminal device itself.
class TerminalDevice : public ISerialDevice {
public:
    long WriteSome(int fd, const uint8_t* buf, uint32_t count) override
    {
        return static_cast<long>(::write(fd, buf, count));
    }
    void WaitWritable(int fd, int32_t ms) override
    {
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, ms);
    }
    bool SetDtr(int fd, bool on) override
    {
        int dtr = TIOCM_DTR;
        return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &dtr) == 0;
    }
};

TerminalDevice g_terminal;  // stateless

// Devices named prefix<number> in /dev, by number.
std::vector<std::string> NumberedDevices(const std::string& prefix)
{
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        found.emplace_back(std::strtol(digits.c_str(), nullptr, 10), entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found)
        paths.push_back(std::move(f.second));
    return paths;
}

std::vector<std::string> SortedLinks(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A serial port driver's device without hardware behind it (a ttyS of no UART): its type in
// sysfs is 0. It counts as absent, whoever may open it.
bool NoHardware(const std::string& path)
{
    std::error_code ec;
    const std::string name = std::filesystem::canonical(path, ec).filename().string();
    if (ec)
        return false;
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int value = -1;
    return type >> value && value == 0;
}

// "(group dialout)" when the device's group may read and write it, else "".
std::string GroupThatMayOpen(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return std::string();
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return std::string(" (group ") + found->gr_name + ")";
    return " (group " + std::to_string(st.st_gid) + ")";
}

// The device node that a path of the port table names (a /dev/serial/by-id link resolved):
// short, and the file whose group the user looks for.
std::string DeviceNode(const std::string& path)
{
    std::error_code ec;
    const std::string node = std::filesystem::canonical(path, ec).string();
    return ec ? path : node;
}

// Why a device of the port table did not open, as the user is told it: lack of permission,
// or another program holding it; "" for a device that is simply absent (or no terminal).
std::string RefusalText(const std::string& path, int error)
{
    if (error == EACCES || error == EPERM)
        return NoHardware(path) ? std::string()
                                : DeviceNode(path) + ": permission denied" + GroupThatMayOpen(path);
    if (error == EBUSY || error == EWOULDBLOCK)
        return DeviceNode(path) + ": in use";
    return std::string();
}

} // namespace

CSerial::CSerial(CFennickApp& app, IUiServices& ui) : m_App(app), m_Ui(ui), m_pDevice(&g_terminal)
{
    DebugTrace("CSerial::Konstruktor\n");
    for (int i = 0; i < COM_PORTS; ++i)
        m_pPortList[i] = static_cast<char>('1' + i);
}

CSerial::~CSerial()
{
    DebugTrace("CSerial::Destruktor\n");
    Close();
}

void CSerial::SetPortTable(std::vector<std::string> paths)
{
    if (paths.size() > static_cast<size_t>(COM_PORTS))
        paths.resize(COM_PORTS);
    m_PortTable = std::move(paths);
    m_bFixedTable = true;
}

std::vector<std::string> CSerial::BuildPortTable()
{
    std::vector<std::string> table;
    if (const char* env = std::getenv("FENNICK_PORTS")) {
        std::string list = env;
        size_t start = 0;
        while (start <= list.size() && table.size() < static_cast<size_t>(COM_PORTS)) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                table.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return table;
    }
    std::vector<std::string> candidates = SortedLinks("/dev/serial/by-id");
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        auto more = NumberedDevices(prefix);
        candidates.insert(candidates.end(), more.begin(), more.end());
    }
    std::set<std::string> seen;
    for (const auto& path : candidates) {
        std::error_code ec;
        std::string target = std::filesystem::canonical(path, ec).string();
        if (ec || !seen.insert(target).second)
            continue;
        table.push_back(path);
        if (table.size() == static_cast<size_t>(COM_PORTS))
            break;
    }
    return table;
}

int CSerial::OpenExclusive(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void CSerial::CloseExclusive(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

void CSerial::ScanComPorts()
{
    DebugTrace("CSerial::ScanComPorts\n");
    m_nPortCount = 0;
    if (!m_bFixedTable)
        m_PortTable = BuildPortTable();
    const int count = std::min(static_cast<int>(m_PortTable.size()), static_cast<int>(COM_PORTS));
    m_RefusedPorts.clear();
    for (int i = 0; i < count; ++i) {
        const int fd = OpenExclusive(m_PortTable[i]);
        if (fd < 0) {
            const std::string refusal = RefusalText(m_PortTable[i], errno);
            if (!refusal.empty()) {
                DebugTrace("%s\n", refusal.c_str());
                m_RefusedPorts.push_back(refusal);
            }
            continue;
        }
        m_pPortList[m_nPortCount++] = static_cast<char>('1' + i);
        CloseExclusive(fd);
    }
}

std::string CSerial::GetPortName(int i) const
{
    if (i < 0 || i >= m_nPortCount)
        return std::string();
    return std::string("COM") + m_pPortList[i];
}

int CSerial::GetListedPort(int i) const
{
    if (i < 0 || i >= m_nPortCount)
        return 0;
    return m_pPortList[i] - '0';
}

int CSerial::SetCommParams()
{
    const int fd = m_hCom;
    termios tio{};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0)
        return 0;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B38400);
    ::cfsetospeed(&tio, B38400);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0 ? 1 : 0;
}

void CSerial::RequestLowLatency()
{
    serial_struct info{};
    if (::ioctl(m_hCom, TIOCGSERIAL, &info) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(m_hCom, TIOCSSERIAL, &info) == 0)
            return;
    }
    DebugTrace("CSerial::Low latency refused by the device (errno %d)\n", errno);
}

bool CSerial::SetDtr(bool on)
{
    // Under the lock that guards the descriptor's close: a device that vanishes meanwhile
    // has its descriptor closed by the receive thread.
    std::lock_guard<std::mutex> writeGuard(m_WriteLock);
    const int fd = m_hCom;
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return m_pDevice->SetDtr(fd, on);
}

void CSerial::PulseDtr()
{
    if (!SetDtr(false)) {
        // A pseudo-terminal has no modem lines.
        DebugTrace("CSerial::DTR refused by the device (errno %d)\n", errno);
        return;
    }
    // The program's end, or the device vanishing, cuts both pauses.
    m_App.Wait(0.1f);
    SetDtr(true);
    m_App.Wait(0.25f);
}

int CSerial::Open()
{
    std::lock_guard<std::mutex> openGuard(m_OpenLock);
    const int port = m_nPort;
    const bool known = port >= 1 && port <= static_cast<int>(m_PortTable.size());
    if (m_bOpen) {
        if (known && m_PortTable[port - 1] == m_strOpenPath && !m_bVanished)
            return 1;
        // Another port is still open: close it, so that everything written from now on
        // goes to the port whose number was set.
        CloseLocked();
    }
    if (!known)
        return 0;
    const int fd = OpenExclusive(m_PortTable[port - 1]);
    if (fd < 0)
        return 0;
    ::tcflush(fd, TCIOFLUSH);
    m_hCom = fd;
    m_strOpenPath = m_PortTable[port - 1];
    m_OpenName = DeviceName::Of(m_strOpenPath);
    m_bVanished = 0;
    if (!SetCommParams()) {
        m_bRun = 0;
        m_hCom = -1;
        CloseExclusive(fd);
        return 0;
    }
    // The receive thread's wake-up; without it the port is not left open unread.
    if (::pipe2(m_nWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_Ui.MessageBoxCaption("Event for Thread could\nnot be created.",
                               "Error connecting to port !", ERROR_BOX);
        m_hCom = -1;
        CloseExclusive(fd);
        return 0;
    }
    RequestLowLatency();
    m_bRun = 1;
    m_bThreadAlive = 1;
    try {
        m_Thread = std::thread(&CSerial::CommEventThread, this);
    } catch (const std::system_error&) {
        m_bRun = 0;
        m_bThreadAlive = 0;
        ::close(m_nWakePipe[0]);
        ::close(m_nWakePipe[1]);
        m_hCom = -1;
        CloseExclusive(fd);
        return 0;
    }
    m_bOpen = 1;
    PulseDtr();
    return 1;
}

int CSerial::IsOpen() const
{
    return m_bOpen ? 1 : 0;
}

int CSerial::IsGone() const
{
    return m_bOpen && m_bVanished ? 1 : 0;
}

void CSerial::WatchReturn(IPortReturn& to)
{
    std::string why;
    {
        std::lock_guard<std::mutex> openGuard(m_OpenLock);
        if (!m_bOpen || !m_bVanished)
            return;
        if (m_Watch.Start(m_OpenName, [&to] { to.Returned(); },
                          [&to](const std::string& reason) { to.WatchFailed(reason); }, &why))
            return;
    }
    to.WatchFailed(why);
}

void CSerial::WaitThreadEnded()
{
    WaitForThreadEnd(m_App, [this] { return m_bThreadAlive == 0; });
}

int CSerial::Close()
{
    std::lock_guard<std::mutex> openGuard(m_OpenLock);
    return CloseLocked();
}

int CSerial::CloseLocked()
{
    m_Watch.Stop();
    if (!m_bOpen)
        return 1;
    m_bRun = 0;
    const char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(m_nWakePipe[1], &wake, 1);
    if (m_Thread.joinable()) {
        if (m_Thread.get_id() == std::this_thread::get_id()) {
            m_Thread.detach();
        } else {
            WaitThreadEnded();
            m_Thread.join();
        }
    }
    ::close(m_nWakePipe[0]);
    ::close(m_nWakePipe[1]);
    m_nWakePipe[0] = m_nWakePipe[1] = -1;

    std::lock_guard<std::mutex> writeGuard(m_WriteLock);
    const int fd = m_hCom.exchange(-1);
    if (fd >= 0) {
        m_pDevice->SetDtr(fd, false);
        ::tcflush(fd, TCIOFLUSH);
        CloseExclusive(fd);
    }
    m_bOpen = 0;
    m_strOpenPath.clear();
    m_OpenName = DeviceName();
    return 1;
}

void CSerial::ReportReadError(int error)
{
    if (m_bVanished.exchange(1))
        return;
    {
        // The vanished device's descriptor goes at once, so that the kernel can give the
        // device its name again when it returns.
        std::lock_guard<std::mutex> writeGuard(m_WriteLock);
        const int fd = m_hCom.exchange(-1);
        if (fd >= 0)
            CloseExclusive(fd);
    }
    m_App.PortConnection().Vanished(error);
}

uint32_t CSerial::Read(void* buf, uint32_t max)
{
    const int fd = m_hCom;
    if (fd < 0) {
        ReportReadError(EBADF);
        return 0;
    }
    // The line is raw with VMIN and VTIME 0: a read takes what is waiting, up to max, and
    // gives 0 at once when nothing is. A hang-up also reads as 0; poll reports it.
    const ssize_t got = ::read(fd, buf, max);
    if (got > 0) {
        DebugTrace("cbInQue = %d\n", static_cast<int>(got));
        return static_cast<uint32_t>(got);
    }
    if (got == 0 || errno == EAGAIN || errno == EINTR)
        return 0;
    ReportReadError(errno);
    return 0;
}

void CSerial::CommEventThread()
{
    std::vector<uint8_t> buffer(RX_CHUNK);
    int holdBytes = 0;  // line time of the hold to wait now, in bytes; 0: wait for data
    while (m_bRun && !m_bVanished) {
        // During a hold only a hang-up (reported unasked) or Close ends the wait early.
        pollfd fds[2] = {{m_hCom, static_cast<short>(holdBytes > 0 ? 0 : POLLIN), 0},
                         {m_nWakePipe[0], POLLIN, 0}};
        const int64_t holdNs = holdBytes * LINE_BYTE_NS;
        const timespec hold{static_cast<time_t>(holdNs / 1000000000),
                            static_cast<long>(holdNs % 1000000000)};
        const int ready = ::ppoll(fds, 2, holdBytes > 0 ? &hold : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            ReportReadError(errno);
            break;
        }
        if (!m_bRun)
            break;
        if (ready > 0 && fds[0].revents == 0)
            continue;
        // One read takes everything that has arrived; only a full buffer is read again at
        // once. Bytes that come in meanwhile make the next poll return at once.
        uint32_t got = 0;
        for (;;) {
            const uint32_t count = Read(buffer.data(), RX_CHUNK);
            if (count > 0)
                m_App.DatenEmpfangen(buffer.data(), static_cast<int>(count));
            got += count;
            if (count < RX_CHUNK || !m_bRun)
                break;
        }
        // Hang-up or error with nothing left to read: the device has gone.
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && m_bRun)
            ReportReadError(EIO);
        const bool keptPace = holdBytes == 0 || got >= static_cast<uint32_t>(holdBytes);
        holdBytes = keptPace ? std::clamp(m_App.RecvBytesAwaited() - 1, 0, HOLD_MAX_BYTES) : 0;
    }
    m_bThreadAlive = 0;
    m_App.Wake().Notify();  // Close waits for the thread's end
}

int CSerial::Write(const void* buf, uint32_t count)
{
    std::lock_guard<std::mutex> writeGuard(m_WriteLock);
    const int fd = m_hCom;
    if (fd < 0 || m_bVanished)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buf);
    // The driver's bound: 2 ms per byte plus 100 ms, while CTS holds the output back.
    IClock& clock = m_App.Clock();
    const int32_t deadline = ClockAdd(clock.Now(), static_cast<int32_t>(2 * count + 100));
    uint32_t written = 0;
    while (written < count) {
        const long r = m_pDevice->WriteSome(fd, bytes + written, count - written);
        if (r > 0) {
            written += static_cast<uint32_t>(r);
            continue;
        }
        const int error = errno;
        if (r < 0 && (error == EAGAIN || error == EINTR)) {
            const int32_t left = ClockDiff(deadline, clock.Now());
            if (left <= 0)
                break;
            m_pDevice->WaitWritable(fd, left);
            continue;
        }
        if (written == 0) {
            DebugTrace("GetLastError() = %d\n", error);
            return 0;
        }
        DebugTrace("GetLastError() = %d\n", error);
        m_Ui.MessageBoxCaption(ErrorCodeText(static_cast<unsigned>(error)),
                               "Error sending data !", ERROR_BOX);
        break;
    }
    if (written != count) {
        DebugTrace("Fehler beim Schreiben auf COM-Port. Es wurden %ld von %ld Bytes gesendet\n",
                   static_cast<long>(written), static_cast<long>(count));
        if (m_App.IsDongleFound())
            m_Ui.MessageBoxCaption("Wrong count of bytes !\nCheck if you have chosen the\n"
                                   "correct port in menu \"Options\".",
                                   "Error sending data !", ERROR_BOX);
    }
    return 1;
}
