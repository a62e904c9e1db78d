#include "shell/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Trace.h"

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string CSingleInstance::LockPath()
{
    // A relative value is invalid: every start folder would have a lock of its own.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string path = (dir && dir[0] == '/') ? dir : "/tmp";
    if (path.back() != '/')
        path += '/';
    return path + "TARVON-ZELVAR-FENNICK";
}

bool CSingleInstance::AlreadyRunning()
{
    if (m_fd >= 0)
        return false;
    const std::string path = LockPath();
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        // Without a lock file the rule cannot be enforced; the program runs.
        DebugTrace("Lock file %s not opened (errno %d)\n", path.c_str(), errno);
        return false;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return false;
    const bool held = errno == EWOULDBLOCK;
    close(m_fd);
    m_fd = -1;
    return held;
}
