/*
 * Writes whole files through a temporary sibling that is filled, fsynced and then renamed into
 * place, either over the target or only where no entry of that name exists. Also reads regular
 * files up to a byte bound. WriteTemp creates the temporary with O_EXCL under a name built from
 * the process id and a shared atomic counter; each writer removes the temporary when a step fails.
 * ReadFile opens without blocking and accepts only a regular file. It serves ReadSmallFile, which
 * refuses larger files, and ReadFileHead, which keeps just the head.
 */
#include "speakers/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProgramFolder.h"

namespace {

// Shared by all threads; because it is atomic, no two calls in this process draw the same number,
// and the process id keeps processes apart.
std::atomic<unsigned> g_nTempCounter{0};

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // A short write is continued from where it stopped; EINTR retries, and any other error
        // fails.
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

// Creates and fills a temporary file beside `path`; returns its name, or "" on failure.
std::string WriteTemp(const std::string& path, const void* data, size_t size)
{
    const std::string folder = FolderOfPath(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + ".fennick-" + std::to_string(::getpid()) + "-" +
                           std::to_string(g_nTempCounter++) + ".tmp";
        // O_EXCL with O_NOFOLLOW never opens or follows an existing entry. EEXIST draws a new
        // name, up to 100 times, and any other error gives up. The mode 0666 is reduced by the
        // umask.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::string();
        }
        // fsync puts the data on disk before the rename exposes it. close is checked even after a
        // failed write, and any failure removes the temporary.
        bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(temp.c_str());
            return std::string();
        }
        return temp;
    }
    return std::string();
}

// Uses lstat, so a dangling symbolic link also counts as an existing entry.
bool EntryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

bool WriteFileReplace(const std::string& path, const void* data, size_t size)
{
    std::string temp = WriteTemp(path, data, size);
    if (temp.empty())
        return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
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
    // The check above can race with another writer; RENAME_NOREPLACE fails with EEXIST when the
    // name has appeared since. On other errors link is tried, which also refuses an existing name.
    // When link succeeds, the temporary stays as a second name, which the unlink below removes.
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
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

int ReadFile(const std::string& path, size_t maxSize, bool refuseLarger,
             std::vector<uint8_t>& bytes)
{
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st;
    // fstat works on the open descriptor, so the check and the reads concern the same file;
    // folders, devices and FIFOs give 0.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    const auto fileSize = static_cast<unsigned long long>(st.st_size);
    if (fileSize > maxSize && refuseLarger) {
        ::close(fd);
        return -1;
    }
    // Reads min(size, maxSize) bytes. A file that shrinks ends the loop at n == 0, and the vector
    // is cut to what arrived; a read error clears it and returns 0, the same as a file that cannot
    // be opened.
    bytes.resize(fileSize > maxSize ? maxSize : static_cast<size_t>(fileSize));
    size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (failed) {
        bytes.clear();
        return 0;
    }
    bytes.resize(got);
    return 1;
}

} // namespace

int ReadSmallFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes)
{
    return ReadFile(path, maxSize, true, bytes);
}

bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    return ReadFile(path, maxBytes, false, bytes) == 1;
}
