#include "platform/DeviceWatch.h"

#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "platform/ProgramFolder.h"
#include "platform/Trace.h"

namespace {

// What changes a name in the folder that holds it, or the folder itself.
constexpr uint32_t NAME_EVENTS = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR;
// The events that make a name anew.
constexpr uint32_t MADE_EVENTS = IN_CREATE | IN_MOVED_TO;
// Links followed from a port's name at most, as the kernel's own bound.
constexpr int LINKS_MAX = 40;

// Unix 98 pseudo-terminal slaves.
bool IsPtyNode(const struct stat& st)
{
    const unsigned m = major(st.st_rdev);
    return S_ISCHR(st.st_mode) && m >= 136 && m <= 143;
}

// `path` with its folder as the kernel resolves it (a link's "../../ttyUSB0" made plain).
std::string ResolvedFolder(const std::string& path)
{
    char* real = ::realpath(FolderOfPath(path).c_str(), nullptr);
    if (!real)
        return AbsolutePath(path);
    std::string folder = real;
    std::free(real);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + FileNameOfPath(path);
}

// The folder of `path` when it exists, else the nearest one above it that does.
std::string NearestFolder(const std::string& path)
{
    std::string folder = FolderOfPath(path);
    for (;;) {
        struct stat st {};
        if (folder.size() <= 1 || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            return folder.empty() ? "/" : folder;
        folder = FolderOfPath(folder.substr(0, folder.size() - 1));
    }
}

int64_t ChangeTimeNs(const struct stat& st)
{
    return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

std::string ErrorText(const std::string& what, int error)
{
    return what + ": " + std::strerror(error) + " (errno " + std::to_string(error) + ")";
}

// Watch descriptor -> the folder it watches.
using Watches = std::map<int, std::string>;

// Watches the folder of every counting name of `name`, or the nearest folder on the way that
// exists: folders on the way come and go, and a folder watched already keeps its watch. "" or
// why not; `settled` false when a folder on the way came meanwhile (its watch is then due).
std::string WatchFolders(int notify, const DeviceName& name, Watches& watched, bool& settled)
{
    std::set<std::string> folders;
    for (const DeviceName::Step& step : name.steps)
        if (step.counts)
            folders.insert(NearestFolder(step.path));
    Watches now;
    for (const std::string& folder : folders) {
        const int wd = ::inotify_add_watch(notify, folder.c_str(), NAME_EVENTS);
        if (wd < 0)
            return ErrorText(folder, errno);
        now[wd] = folder;
    }
    for (const auto& [wd, folder] : watched)
        if (!now.count(wd))
            ::inotify_rm_watch(notify, wd);
    watched = std::move(now);
    settled = true;
    for (const DeviceName::Step& step : name.steps)
        settled = settled && (!step.counts || folders.count(NearestFolder(step.path)));
    return std::string();
}

// A counting name of `name` is another file now than when the port was opened: made again,
// also before the watch began.
bool MadeSinceOpen(const DeviceName& name)
{
    for (const DeviceName::Step& step : name.steps) {
        struct stat st {};
        if (step.counts && ::lstat(step.path.c_str(), &st) == 0 &&
            (st.st_dev != step.dev || st.st_ino != step.ino || ChangeTimeNs(st) != step.ctimeNs))
            return true;
    }
    return false;
}

// Reads the events waiting; `made` set when one made a counting name of `name`. The other
// events only say that something changed, which the next look tells. "" or why not.
std::string ReadEvents(int notify, const DeviceName& name, const Watches& watched, bool& made)
{
    alignas(inotify_event) char events[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(notify, events, sizeof events);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return std::string();
        if (got <= 0)
            return ErrorText("inotify read", got < 0 ? errno : EIO);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = watched.find(event->wd);
            if (!(event->mask & MADE_EVENTS) || event->len == 0 || folder == watched.end())
                continue;
            const std::string madeName = folder->second + event->name;
            for (const DeviceName::Step& step : name.steps)
                made = made || (step.counts && step.path == madeName);
        }
    }
}

} // namespace

DeviceName DeviceName::Of(const std::string& path)
{
    DeviceName name;
    std::string at = AbsolutePath(path);
    for (int i = 0; i <= LINKS_MAX; ++i) {
        Step step;
        step.path = at;
        struct stat st {};
        const bool exists = ::lstat(at.c_str(), &st) == 0;
        if (exists) {
            step.dev = st.st_dev;
            step.ino = st.st_ino;
            step.ctimeNs = ChangeTimeNs(st);
            step.counts = !IsPtyNode(st);
        }
        name.steps.push_back(step);
        if (!exists || !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
        if (length <= 0)
            break;
        const std::string to(target, static_cast<size_t>(length));
        at = ResolvedFolder(to.front() == '/' ? to : FolderOfPath(at) + to);
    }
    return name;
}

CDeviceWatch::~CDeviceWatch()
{
    Stop();
}

bool CDeviceWatch::IsUsableDevice(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           ::access(path.c_str(), R_OK | W_OK) == 0;
}

bool CDeviceWatch::Start(const DeviceName& name, Ready ready, Failed failed, std::string* why)
{
    Stop();
    std::lock_guard<std::mutex> guard(m_Lock);
    if (name.steps.empty()) {
        *why = "no device name to watch";
        return false;
    }
    m_nNotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const int notifyError = errno;
    m_nWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_nNotify < 0 || m_nWake < 0) {
        *why = ErrorText(m_nNotify < 0 ? "inotify" : "eventfd", m_nNotify < 0 ? notifyError : errno);
        CloseDescriptors();
        return false;
    }
    try {
        m_Thread = std::thread(&CDeviceWatch::Run, this, name, std::move(ready), std::move(failed));
    } catch (const std::system_error& e) {
        *why = std::string("thread: ") + e.what();
        CloseDescriptors();
        return false;
    }
    return true;
}

void CDeviceWatch::Stop()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Thread.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_nWake, &one, sizeof one);
    m_Thread.join();
    CloseDescriptors();
}

void CDeviceWatch::CloseDescriptors()
{
    for (int* fd : {&m_nNotify, &m_nWake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void CDeviceWatch::Run(DeviceName name, Ready ready, Failed failed)
{
    const std::string& port = name.Port();
    DebugTrace("CDeviceWatch::wartet auf %s\n", port.c_str());
    Watches watched;
    bool made = false;  // a counting name has been made again
    std::string why;    // why the watch ends without its device back
    for (;;) {
        // Watch first, then look: a change after the look is an event.
        bool settled = false;
        why = WatchFolders(m_nNotify, name, watched, settled);
        if (!why.empty())
            break;
        if (!settled)
            continue;
        made = made || MadeSinceOpen(name);
        if (made && IsUsableDevice(port)) {
            DebugTrace("CDeviceWatch::%s ist wieder da\n", port.c_str());
            ready();
            return;
        }
        pollfd fds[2] = {{m_nNotify, POLLIN, 0}, {m_nWake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            why = ErrorText("poll", errno);
            break;
        }
        if (fds[1].revents != 0)
            return;  // stopped
        why = ReadEvents(m_nNotify, name, watched, made);
        if (!why.empty())
            break;
    }
    DebugTrace("CDeviceWatch::%s nicht mehr überwacht: %s\n", port.c_str(), why.c_str());
    failed(why);
}
