#include "platform/DeviceWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/ProgramFolder.h"
#include "platform/Trace.h"

namespace {

// What changes a name in the folder that holds it, or the folder itself.
constexpr uint32_t NAME_EVENTS = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR;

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

} // namespace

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

bool CDeviceWatch::Start(const std::string& path, std::function<void()> ready)
{
    Stop();
    std::lock_guard<std::mutex> guard(m_Lock);
    m_nNotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    m_nWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_nNotify < 0 || m_nWake < 0) {
        DebugTrace("CDeviceWatch::keine Überwachung von %s (errno %d)\n", path.c_str(), errno);
        CloseDescriptors();
        return false;
    }
    try {
        m_Thread = std::thread(&CDeviceWatch::Run, this, AbsolutePath(path), std::move(ready));
    } catch (const std::system_error&) {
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

void CDeviceWatch::Run(std::string path, std::function<void()> ready)
{
    DebugTrace("CDeviceWatch::wartet auf %s\n", path.c_str());
    int watch = -1;
    for (;;) {
        // Watch first, then look: a change after the look is an event. The folder is looked
        // up anew each time, as folders on the way come and go; the same folder keeps its
        // watch.
        const std::string folder = NearestFolder(path);
        const int now = ::inotify_add_watch(m_nNotify, folder.c_str(), NAME_EVENTS);
        if (now < 0)
            DebugTrace("CDeviceWatch::%s nicht überwacht (errno %d)\n", folder.c_str(), errno);
        if (watch >= 0 && watch != now)
            ::inotify_rm_watch(m_nNotify, watch);
        watch = now;
        // A folder on the way made before the watch was in place tells nothing: watch it.
        if (NearestFolder(path) != folder)
            continue;
        if (IsUsableDevice(path)) {
            DebugTrace("CDeviceWatch::%s ist wieder da\n", path.c_str());
            ready();
            return;
        }
        pollfd fds[2] = {{m_nNotify, POLLIN, 0}, {m_nWake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        // The events only say that something changed; the look above tells what.
        alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
        while (::read(m_nNotify, events, sizeof events) > 0) {
        }
    }
}
