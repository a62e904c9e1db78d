#include "platform/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/ProgramFolder.h"
#include "platform/Trace.h"

namespace {

std::atomic<unsigned> g_nTempCounter{0};

// Symbolic links followed before giving up, as the kernel does for a path.
constexpr int LINK_HOPS_MAX = 40;
// Growth step while a file turns out longer than its size said.
constexpr size_t READ_CHUNK = 65536;

// A file descriptor, closed when it leaves scope.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now; false when the close reports an error (a delayed write failure).
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A temporary file, removed when it leaves scope unless it was renamed.
class TempName {
public:
    ~TempName()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    std::string m_path;
};

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteAllAt(int fd, const uint8_t* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
        offset += written;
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

// Opens `path` for reading only when it is a regular file, looked at before the open and
// checked again after it; `st` describes the open file. Nothing else is ever opened: opening
// a serial device changes its modem lines.
int OpenRegularFile(const std::string& path, struct stat& st)
{
    struct stat seen;
    if (::stat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, seen)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A regular file the user may write (effective ids, as the open would judge it).
bool MayOverwrite(const std::string& path, const struct stat& st)
{
    return S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Makes the folder entry of a rename or a new file last through a power cut. A folder that
// cannot be opened or whose file system does not sync folders is left as it is.
bool SyncFolder(const std::string& folder)
{
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen())
        return true;
    return ::fsync(dir.Fd()) == 0 || errno == EINVAL || errno == EROFS;
}

// Creates an empty temporary file in `folder`; its name goes to `temp`. -1 with errno set
// when none can be created.
int CreateTemp(const std::string& folder, TempName& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + ".fennick-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(g_nTempCounter++) + ".tmp";
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0)
            temp.m_path = name;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the open file the owner and group of `like`; false when the user may not.
bool TakeOwnerAndGroup(int fd, const struct stat& like)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    return (st.st_uid == like.st_uid && st.st_gid == like.st_gid) ||
           ::fchown(fd, like.st_uid, like.st_gid) == 0;
}

// The extended attribute in which the kernel keeps a file's access ACL.
constexpr char ACL_ACCESS[] = "system.posix_acl_access";

// The names of the extended attributes of `path` (not followed); false when they cannot be
// listed. A file system without extended attributes lists none.
bool ListAttributes(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        list.resize(static_cast<size_t>(size));
        const ssize_t got = ::llistxattr(path.c_str(), list.data(), list.size());
        // Longer than the size asked for (only an empty size asks again): it grew meanwhile.
        if (got >= 0 && static_cast<size_t>(got) <= list.size()) {
            list.resize(static_cast<size_t>(got));
            break;
        }
        if (got < 0 && errno != ERANGE)  // ERANGE: it grew meanwhile
            return false;
    }
    for (size_t at = 0; at < list.size();) {
        const char* name = list.data() + at;
        const size_t length = ::strnlen(name, list.size() - at);
        names.emplace_back(name, length);
        at += length + 1;
    }
    return true;
}

// Reads the attribute `name` of `path` (not followed) into `value`: 1 read, 0 no longer
// there, -1 an error.
int ReadAttribute(const std::string& path, const std::string& name, std::vector<uint8_t>& value)
{
    for (;;) {
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? 0 : -1;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0 && static_cast<size_t>(got) <= value.size()) {
            value.resize(static_cast<size_t>(got));
            return 1;
        }
        if (got < 0 && errno != ERANGE)
            return errno == ENODATA ? 0 : -1;
    }
}

// Gives the open file the attribute `name` with `value`; one it holds already with that value
// is left alone, as setting it again may need a right that keeping it does not.
bool SetAttribute(int fd, const std::string& name, const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> held(value.size() + 1);
    const ssize_t got = ::fgetxattr(fd, name.c_str(), held.data(), held.size());
    if (got == static_cast<ssize_t>(value.size()) &&
        std::equal(value.begin(), value.end(), held.begin()))
        return true;
    return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
}

// Gives the open file exactly the extended attributes of `path`, its ACL included: each one
// copied, and an access ACL that the new file took from its folder's default ACL removed when
// `path` has none. False when one of them cannot be read or copied.
bool CopyAttributes(const std::string& path, int fd)
{
    std::vector<std::string> names;
    if (!ListAttributes(path, names))
        return false;
    std::vector<uint8_t> value;
    for (const std::string& name : names) {
        const int read = ReadAttribute(path, name, value);
        if (read < 0 || (read > 0 && !SetAttribute(fd, name, value)))
            return false;
    }
    return std::find(names.begin(), names.end(), ACL_ACCESS) != names.end() ||
           ::fremovexattr(fd, ACL_ACCESS) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// The inode flags (chattr) that belong to a file rather than to where it lies: how it is to be
// synced, dumped, compressed, copied on write. Immutable and append-only are not among them:
// such a file is never written, and only a privileged user may set them.
constexpr int KEPT_INODE_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                 FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOMP_FL |
                                 FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_DIRSYNC_FL |
                                 FS_NOCOW_FL | FS_DAX_FL;

// The inode flags of the open file into `flags`, 0 where its file system has none; false on
// another error.
bool GetInodeFlags(int fd, int& flags)
{
    flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        return true;
    flags = 0;
    return errno == ENOTTY || errno == ENOTSUP || errno == ENOSYS || errno == EINVAL;
}

// The inode flags of `target`, the file `existing` describes; false when they cannot be read.
bool ReadInodeFlags(const std::string& target, const struct stat& existing, int& flags)
{
    // A file the user may write but not read is opened for writing; nothing is written.
    constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(target.c_str(), O_RDONLY | OPEN_FLAGS);
    if (fd < 0 && errno == EACCES)
        fd = ::open(target.c_str(), O_WRONLY | OPEN_FLAGS);
    FileHandle file(fd);
    struct stat st;
    return file.IsOpen() && ::fstat(file.Fd(), &st) == 0 && SameFile(st, existing) &&
           GetInodeFlags(file.Fd(), flags);
}

// Gives the open file exactly the kept inode flags of `target`: those it lacks set, and those
// it took from its folder that `target` does not have cleared; its other flags stay. False
// when the file cannot have them.
bool CopyInodeFlags(const std::string& target, const struct stat& existing, int fd)
{
    int old = 0;
    int flags = 0;
    if (!ReadInodeFlags(target, existing, old) || !GetInodeFlags(fd, flags))
        return false;
    const int wanted = (flags & ~KEPT_INODE_FLAGS) | (old & KEPT_INODE_FLAGS);
    if (wanted == flags)
        return true;
    // A file system may take the call and drop a flag it does not know: look again.
    int set = wanted;
    return ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0 && GetInodeFlags(fd, flags) &&
           (flags & KEPT_INODE_FLAGS) == (old & KEPT_INODE_FLAGS);
}

enum class Outcome { Written, Failed, InPlace };

// Writes a complete, synced temporary file beside `target`; `existing` (nullptr for a new
// file) gives its owner, group and mode, and `target` its extended attributes and inode flags.
// InPlace: the folder takes no new file from this user, or the temporary file cannot get that
// owner and group, one of those attributes or those flags; nothing was changed.
Outcome WriteTemp(const std::string& target, const struct stat* existing, const uint8_t* data,
                  size_t size, TempName& temp)
{
    FileHandle file(CreateTemp(FolderOfPath(target), temp));
    if (!file.IsOpen())
        return existing && (errno == EACCES || errno == EPERM) ? Outcome::InPlace
                                                               : Outcome::Failed;
    if (existing && !TakeOwnerAndGroup(file.Fd(), *existing))
        return Outcome::InPlace;
    // After the owner, whose change drops file capabilities; before the mode, which then
    // gives the ACL's mask the group bits it had.
    if (existing && !CopyAttributes(target, file.Fd()))
        return Outcome::InPlace;
    // Before the first byte: copy on write and compression are chosen for an empty file.
    if (existing && !CopyInodeFlags(target, *existing, file.Fd()))
        return Outcome::InPlace;
    // After the owner: a change of owner clears the set-id bits.
    if (existing && ::fchmod(file.Fd(), existing->st_mode & 07777) != 0)
        return Outcome::Failed;
    if (!WriteAllAt(file.Fd(), data, size, 0) || ::fsync(file.Fd()) != 0 || !file.Close())
        return Outcome::Failed;
    return Outcome::Written;
}

Outcome ReplaceByRename(const std::string& target, const struct stat* existing,
                        const uint8_t* data, size_t size)
{
    TempName temp;
    const Outcome written = WriteTemp(target, existing, data, size, temp);
    if (written != Outcome::Written)
        return written;
    if (::rename(temp.m_path.c_str(), target.c_str()) != 0)
        // EBUSY: the target is a mount point (a file bind-mounted there), which only an
        // in-place write reaches.
        return existing && errno == EBUSY ? Outcome::InPlace : Outcome::Failed;
    temp.m_path.clear();
    return SyncFolder(FolderOfPath(target)) ? Outcome::Written : Outcome::Failed;
}

// Puts `old` back as the whole head of the file and its length `oldSize`.
void Restore(int fd, const std::vector<uint8_t>& old, size_t oldSize)
{
    // Best effort: the write has failed already, and what fails here is traced.
    if (!WriteAllAt(fd, old.data(), old.size(), 0) ||
        ::ftruncate(fd, static_cast<off_t>(oldSize)) != 0 || ::fsync(fd) != 0)
        DebugTrace("SafeFile::alter Inhalt nicht ganz zurückgeschrieben (errno %d)\n", errno);
}

// Writes over the regular file `target`, the one `existing` describes, in place. The bytes
// beyond its old end go first, so a file that may not grow keeps its old content; the old
// bytes that the new ones cover are kept and put back when a later step fails.
bool WriteInPlace(const std::string& target, const struct stat& existing, const uint8_t* data,
                  size_t size)
{
    FileHandle file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!file.IsOpen() || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !SameFile(st, existing))
        return false;
    const int fd = file.Fd();
    const auto oldSize = static_cast<size_t>(st.st_size);
    std::vector<uint8_t> old(std::min(oldSize, size));
    if (::lseek(fd, 0, SEEK_SET) != 0 || ReadInto(fd, old.data(), old.size()) != ssize_t(old.size()))
        return false;
    if (size > oldSize &&
        !WriteAllAt(fd, data + oldSize, size - oldSize, static_cast<off_t>(oldSize))) {
        if (::ftruncate(fd, static_cast<off_t>(oldSize)) != 0)
            DebugTrace("SafeFile::Länge nicht zurückgesetzt (errno %d)\n", errno);
        return false;
    }
    if (!WriteAllAt(fd, data, old.size(), 0) || ::fsync(fd) != 0 ||
        (size < oldSize && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        Restore(fd, old, oldSize);
        return false;
    }
    // Once cut to its new length the file holds the new content whatever follows.
    return ::fsync(fd) == 0 && file.Close();
}

} // namespace

ReadResult ReadRegularFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    struct stat st;
    FileHandle file(OpenRegularFile(path, st));
    if (!file.IsOpen())
        return ReadResult::CannotOpen;
    // The size is only a hint: the file may change while it is read.
    const auto sizeHint = static_cast<unsigned long long>(st.st_size);
    bytes.resize(static_cast<size_t>(std::min<unsigned long long>(sizeHint, maxSize)));
    size_t got = 0;
    bool failed = false;
    for (;;) {
        const ssize_t n = ReadInto(file.Fd(), bytes.data() + got, bytes.size() - got);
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
        const ssize_t n = ReadInto(file.Fd(), &extra, 1);
        failed = n < 0;
        larger = n == 1;
    }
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
    const auto* bytes = static_cast<const uint8_t*>(data);
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0)
        return errno == ENOENT && ReplaceByRename(target, nullptr, bytes, size) == Outcome::Written;
    if (!MayOverwrite(target, st))
        return false;
    if (st.st_nlink == 1) {
        const Outcome renamed = ReplaceByRename(target, &st, bytes, size);
        if (renamed != Outcome::InPlace)
            return renamed == Outcome::Written;
    }
    return WriteInPlace(target, st, bytes, size);
}

bool FileMayBeReplaced(const std::string& path)
{
    const std::string target = FollowLinks(path);
    struct stat st;
    if (target.empty())
        return false;
    if (::lstat(target.c_str(), &st) != 0)
        return errno == ENOENT;
    return MayOverwrite(target, st);
}

StoreResult WriteFileNoReplace(const std::string& path, const void* data, size_t size)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
        return StoreResult::Exists;
    TempName temp;
    if (WriteTemp(path, nullptr, static_cast<const uint8_t*>(data), size, temp) !=
        Outcome::Written)
        return StoreResult::Failed;
    if (::renameat2(AT_FDCWD, temp.m_path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        temp.m_path.clear();
    else if (errno == EEXIST)
        return StoreResult::Exists;
    else if (::link(temp.m_path.c_str(), path.c_str()) != 0) {
        // File systems without either primitive: test, then rename.
        if (errno == EEXIST || ::lstat(path.c_str(), &st) == 0)
            return StoreResult::Exists;
        if (::rename(temp.m_path.c_str(), path.c_str()) != 0)
            return StoreResult::Failed;
        temp.m_path.clear();
    }
    return SyncFolder(FolderOfPath(path)) ? StoreResult::Written : StoreResult::Failed;
}
