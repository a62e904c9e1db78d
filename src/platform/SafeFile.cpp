#include "platform/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProgramFolder.h"

namespace {

std::atomic<unsigned> g_nTempCounter{0};

// Symbolic links followed before giving up, as the kernel does for a path.
constexpr int LINK_HOPS_MAX = 40;
// Growth step while a file turns out longer than its size said.
constexpr size_t READ_CHUNK = 65536;

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reads until `bytes` is full or the file ends; the number of bytes read, -1 on an error.
ssize_t ReadInto(int fd, uint8_t* bytes, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The path of the file that `path` names once the symbolic links at its end are followed;
// "" when they loop.
std::string FollowLinks(std::string path)
{
    for (int hop = 0; hop < LINK_HOPS_MAX; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> target(PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            return std::string();
        const std::string link(target.data(), static_cast<size_t>(n));
        path = link[0] == '/' ? link : FolderOfPath(path) + link;
    }
    return std::string();
}

// Creates and fills a temporary file beside `path` with the mode the file at `path` has
// (0666 less the umask when there is none); returns its name, or "" on failure.
std::string WriteTemp(const std::string& path, const void* data, size_t size)
{
    struct stat existing;
    const bool keepMode = ::stat(path.c_str(), &existing) == 0;
    const std::string folder = FolderOfPath(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + ".fennick-" + std::to_string(::getpid()) + "-" +
                           std::to_string(g_nTempCounter++) + ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::string();
        }
        bool ok = !keepMode || ::fchmod(fd, existing.st_mode & 07777) == 0;
        ok = ok && WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(temp.c_str());
            return std::string();
        }
        return temp;
    }
    return std::string();
}

bool EntryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

ReadResult ReadRegularFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return ReadResult::CannotOpen;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::CannotOpen;
    }
    // The size is only a hint: the file may change while it is read.
    const auto sizeHint = static_cast<unsigned long long>(st.st_size);
    bytes.resize(static_cast<size_t>(std::min<unsigned long long>(sizeHint, maxSize)));
    size_t got = 0;
    bool failed = false;
    for (;;) {
        const ssize_t n = ReadInto(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            failed = true;
            break;
        }
        got += static_cast<size_t>(n);
        if (got < bytes.size() || bytes.size() == maxSize)
            break;
        bytes.resize(bytes.size() + std::min(READ_CHUNK, maxSize - bytes.size()));
    }
    bool larger = false;
    if (!failed && got == maxSize) {
        uint8_t extra;
        const ssize_t n = ReadInto(fd, &extra, 1);
        failed = n < 0;
        larger = n == 1;
    }
    ::close(fd);
    if (failed) {
        bytes.clear();
        return ReadResult::CannotOpen;
    }
    bytes.resize(got);
    return larger ? ReadResult::TooLarge : ReadResult::Read;
}

bool WriteFileReplace(const std::string& path, const void* data, size_t size)
{
    const std::string target = FollowLinks(path);
    if (target.empty())
        return false;
    std::string temp = WriteTemp(target, data, size);
    if (temp.empty())
        return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

StoreResult WriteFileNoReplace(const std::string& path, const void* data, size_t size)
{
    if (EntryExists(path))
        return StoreResult::Exists;
    std::string temp = WriteTemp(path, data, size);
    if (temp.empty())
        return StoreResult::Failed;
    StoreResult result = StoreResult::Written;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            result = StoreResult::Exists;
        } else if (::link(temp.c_str(), path.c_str()) != 0) {
            // File systems without either primitive: test, then rename.
            if (errno == EEXIST || EntryExists(path))
                result = StoreResult::Exists;
            else if (::rename(temp.c_str(), path.c_str()) != 0)
                result = StoreResult::Failed;
        }
    }
    ::unlink(temp.c_str());  // no-op after a successful rename
    return result;
}

bool FileOpensForReading(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
