// Every file the program writes, over everything that may stand where it writes: what is
// replaced, written in place, refused or kept, and that a failure leaves the old file as it was.
// Each write runs in a child process, so that it can run as a user who is not root and under
// a file size limit.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "SpeakerFixture.h"
#include "document/FennickDoc.h"

namespace {

// Ids that need no entry in the user database: the saver when the tests run as root, another
// user, and a group the two share.
constexpr uid_t SAVER_UID = 64001;
constexpr gid_t SAVER_GID = 64001;
constexpr uid_t OTHER_UID = 64000;
constexpr gid_t OTHER_GID = 64000;
constexpr gid_t SHARED_GID = 64100;
// A limit below the size of everything the writers write, above every old content it meets.
constexpr rlim_t SIZE_LIMIT = 10;

bool IsRoot()
{
    return ::geteuid() == 0;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

struct Writer {
    const char* label;
    std::string file;      // relative to the program folder
    bool replaces;         // false: an existing entry is never replaced
    std::string failText;  // "%s": the path of the file
    // Writes in `home`; true when something is left unsaved (the program stays modified).
    bool (*run)(CFennickApp& app, const fs::path& home);
};

std::vector<Writer> Writers()
{
    return {
        {"program file", "show.fnk", true, "Failed to save document.",
         [](CFennickApp& app, const fs::path& home) {
             CFennickDoc doc(app);
             doc.LoadContDefault();
             doc.SetModifiedFlag();
             doc.OnSaveDocument((home / "show.fnk").string());
             return doc.IsModified();
         }},
        {"blk.ini", "blk.ini", true,
         "Could not write blk.ini file!\nLast filter configuration was not saved!",
         [](CFennickApp& app, const fs::path&) {
             app.m_strBlkName[0] = Pad16("Top 12");
             app.WriteBlkIni();
             return false;
         }},
        {"subcfg.dat", "subcfg.dat", true, "Error writing file SUB.INI !",
         [](CFennickApp& app, const fs::path&) {
             app.WriteSubCfgDat();
             return false;
         }},
        {"stored speaker type", "Speakers/Top 12.BLK", false, "Error writing speaker type file\n%s !",
         [](CFennickApp& app, const fs::path&) {
             const std::vector<uint8_t> image = MakeBlkImage("Top 12");
             app.StoreBlk(image, static_cast<int>(image.size()));
             return false;
         }},
    };
}

enum class Saver { Self, User };  // User: not root (the tests' own user when they are not root)

enum class Expect {
    Created,  // a new file with the writer's bytes, 0666 less the umask
    Renamed,  // a new file in place of the old one, with its mode, owner and group
    InPlace,  // the same file, under each of its names, with the writer's bytes
    Refused,  // the writer's message; nothing on disk changed
    Kept,     // no message; nothing on disk changed
    ThroughLink,  // the link stays; the missing file it names is created as for Created
};

struct Case {
    const char* label;
    Saver saver;
    rlim_t sizeLimit;
    void (*setup)(const fs::path& target);  // what stands at the target before the write
    Expect replace;                         // what a writer that replaces does
    Expect store;                           // what the store of speaker types does
};

void Old(const fs::path& target, mode_t mode)
{
    SpeakerFixture::WriteText(target, "old");
    ::chmod(target.c_str(), mode);
}

void HardLinked(const fs::path& target, const std::string& content)
{
    SpeakerFixture::WriteText(target, content);
    fs::create_hard_link(target, target.parent_path() / "other name");
}

// Sets an extended attribute; the test folder's file system must keep them (ext4, and tmpfs
// since Linux 6.6, keep user attributes and ACLs).
void SetAttribute(const fs::path& path, const std::string& name, const std::string& value)
{
    ASSERT_EQ(::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
        << name << " on " << path << ": " << std::strerror(errno);
}

// An ACL as the kernel keeps it in an extended attribute: owner, group and others with the
// bits of `mode`, and `user` with read and write, which the mask lets through.
std::string AclLettingWrite(mode_t mode, uid_t user)
{
    const struct {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    } entries[] = {
        {ACL_USER_OBJ, uint16_t(mode >> 6 & 7), uint32_t(ACL_UNDEFINED_ID)},
        {ACL_USER, ACL_READ | ACL_WRITE, user},
        {ACL_GROUP_OBJ, uint16_t(mode >> 3 & 7), uint32_t(ACL_UNDEFINED_ID)},
        {ACL_MASK, uint16_t((mode >> 3 & 7) | ACL_READ | ACL_WRITE), uint32_t(ACL_UNDEFINED_ID)},
        {ACL_OTHER, uint16_t(mode & 7), uint32_t(ACL_UNDEFINED_ID)},
    };
    std::string bytes;
    const posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (const auto& e : entries) {
        const posix_acl_xattr_entry entry{htole16(e.tag), htole16(e.perm), htole32(e.id)};
        bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    }
    return bytes;
}

// The inode flags (chattr) of `path` that a user sees and that stay as they were set: a
// folder's index comes with its size. -1 for what is not a regular file or a folder (not
// followed), or where they cannot be read.
int InodeFlags(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    int flags = 0;
    const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? flags & FS_FL_USER_VISIBLE & ~FS_INDEX_FL : -1;
}

// Adds inode flags to those of `path`; "" when they were set and are seen, else why not.
std::string AddInodeFlags(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    int held = 0;
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &held) == 0;
    held |= flags;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &held) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!set)
        return path.string() + ": " + std::strerror(error);
    return (InodeFlags(path) & flags) == flags ? "" : path.string() + ": set, and then not seen";
}

// "" when files in `folder` take `flags`, else why not: tmpfs took no inode flags before
// Linux 6.0, and only some file systems keep journalled data.
std::string InodeFlagsMissing(const fs::path& folder, int flags)
{
    const fs::path probe = folder / "inode flags probe";
    SpeakerFixture::WriteText(probe, "");
    const std::string missing = AddInodeFlags(probe, flags);
    std::error_code ec;
    fs::remove(probe, ec);
    return missing;
}

void Socket(const fs::path& target)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = target.string();
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::copy(path.begin(), path.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// A character device of the test's own where it may make one (a null device, which a faulty
// writer may replace without harm). Else a user who is not root gets a link to /dev/null,
// which only root could replace, and root a FIFO in its place.
void Device(const fs::path& target)
{
    if (::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        return;
    if (!IsRoot())
        fs::create_symlink("/dev/null", target);
    else
        ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
}

// One entry below the program folder as lstat and a read see it.
struct Entry {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    ino_t ino;
    std::string content;  // of a regular file; the target of a link
    std::map<std::string, std::string> attributes;  // extended attributes, ACLs among them
    int flags;  // inode flags, see InodeFlags
    bool operator==(const Entry&) const = default;
};

// The extended attributes of `path` (not followed), by name.
std::map<std::string, std::string> Attributes(const fs::path& path)
{
    std::map<std::string, std::string> attributes;
    std::vector<char> names(XATTR_LIST_MAX), value(XATTR_SIZE_MAX);
    const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(&names[size_t(at)])) + 1) {
        const char* name = &names[size_t(at)];
        const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        attributes[name] = n < 0 ? "(unreadable)" : std::string(value.data(), size_t(n));
    }
    return attributes;
}

using Tree = std::map<std::string, Entry>;

Tree Snapshot(const fs::path& home)
{
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        Entry entry{st.st_mode, st.st_uid, st.st_gid, st.st_ino, {}, Attributes(e.path()),
                    InodeFlags(e.path())};
        if (S_ISREG(st.st_mode)) {
            const auto bytes = SpeakerFixture::ReadBytes(e.path());
            entry.content.assign(bytes.begin(), bytes.end());
        } else if (S_ISLNK(st.st_mode)) {
            entry.content = fs::read_symlink(e.path()).string();
        }
        tree[e.path().lexically_relative(home).string()] = entry;  // links not followed
    }
    return tree;
}

// True when the saver may pass through `folder`: the tests' own user, or SAVER_UID under root.
bool SaverReaches(const fs::path& folder)
{
    if (!IsRoot())
        return true;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t groups[] = {SAVER_GID};
        const bool reaches = ::setgroups(1, groups) == 0 &&
                             ::setresgid(SAVER_GID, SAVER_GID, SAVER_GID) == 0 &&
                             ::setresuid(SAVER_UID, SAVER_UID, SAVER_UID) == 0 &&
                             ::access(folder.c_str(), X_OK) == 0;
        ::_exit(reaches ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The inode flags of the cases that have them: ones that an owner may set.
constexpr int OWNERS_INODE_FLAGS = FS_NODUMP_FL | FS_NOATIME_FL;

// What the child that ran a writer saw.
struct Report {
    bool exited = false;
    bool unsaved = false;
    std::vector<std::string> boxes;
};

// Runs the writer in a child process as the case's saver, under its size limit.
Report RunWriter(const Writer& writer, const Case& c, const fs::path& home, bool sharedGroup)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        bool ok = true;
        if (c.saver == Saver::User && IsRoot()) {
            const gid_t groups[] = {sharedGroup ? SHARED_GID : SAVER_GID};
            ok = ::setgroups(1, groups) == 0 && ::setresgid(SAVER_GID, SAVER_GID, SAVER_GID) == 0 &&
                 ::setresuid(SAVER_UID, SAVER_UID, SAVER_UID) == 0;
        }
        if (c.sizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.sizeLimit, c.sizeLimit};
            ok = ok && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        if (!ok)
            ::_exit(2);
        ::setenv("FENNICK_HOME", home.c_str(), 1);
        StepClock clock;
        MemorySettings settings;
        FakeUiServices ui;
        CFennickApp app(clock, settings, ui);
        app.InitDefaults();
        app.ResetContData();
        std::string report(1, writer.run(app, home) ? 'U' : 'S');
        for (const std::string& text : ui.BoxTexts())
            report += text + '\0';
        const bool sent = ::write(out[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(out[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    Report report;
    report.exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0 && !got.empty();
    if (!report.exited)
        return report;
    report.unsaved = got[0] == 'U';
    for (size_t pos = 1; pos < got.size();) {
        const size_t end = got.find('\0', pos);
        report.boxes.push_back(got.substr(pos, end - pos));
        pos = end + 1;
    }
    return report;
}

struct FileWriters : ::testing::Test {
    fs::path root;
    std::string noInodeFlags;  // why no test folder takes inode flags; "" when root does

    // The test folder: in /tmp, or else in the folder the tests run in (the build folder),
    // when its file system takes the inode flags that /tmp does not (tmpfs before Linux 6.0)
    // and the saver reaches it.
    void SetUp() override
    {
        for (const fs::path& base : {fs::path("/tmp"), fs::current_path()}) {
            ASSERT_NO_FATAL_FAILURE(MakeRoot(base));
            const std::string missing = SaverReaches(root)
                                            ? InodeFlagsMissing(root, OWNERS_INODE_FLAGS)
                                            : root.string() + ": the saver cannot reach it";
            if (missing.empty()) {
                noInodeFlags.clear();
                return;
            }
            noInodeFlags += (noInodeFlags.empty() ? "" : "; ") + missing;
            TearDown();
        }
        MakeRoot("/tmp");
    }
    void MakeRoot(const fs::path& base)
    {
        std::string pattern = (base / "fennick-writers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << base;
        root = pattern;
        ::chmod(root.c_str(), 0755);  // the saver must reach the folders inside
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root, ec))
            if (e.is_directory() && !e.is_symlink())
                ::chmod(e.path().c_str(), 0755);  // read-only folders of the cases
        fs::remove_all(root, ec);
    }

    // The bytes each writer writes where nothing stands in its way.
    std::map<std::string, std::string> Expected()
    {
        static const Case plain{"", Saver::Self, RLIM_INFINITY, [](const fs::path&) {},
                                Expect::Created, Expect::Created};
        std::map<std::string, std::string> bytes;
        for (const Writer& w : Writers()) {
            const fs::path home = root / ("reference " + std::string(w.label));
            fs::create_directories(home / "Speakers");
            EXPECT_TRUE(RunWriter(w, plain, home, false).exited);
            const auto content = SpeakerFixture::ReadBytes(home / w.file);
            bytes[w.label] = std::string(content.begin(), content.end());
        }
        return bytes;
    }

    void Check(const std::vector<Case>& cases, bool sharedGroup)
    {
        const auto expected = Expected();
        int n = 0;
        for (const Case& c : cases) {
            for (const Writer& w : Writers()) {
                SCOPED_TRACE(std::string(c.label) + ", " + w.label);
                const fs::path home = root / std::to_string(n++);
                const fs::path target = home / w.file;
                fs::create_directories(home / "Speakers");
                c.setup(target);
                if (c.saver == Saver::User && IsRoot())
                    GiveRootsEntriesToSaver(home);
                const Tree before = Snapshot(home);
                const Report report = RunWriter(w, c, home, sharedGroup);
                ASSERT_TRUE(report.exited);
                Verify(w.replaces ? c.replace : c.store, w, target, home, before, Snapshot(home),
                       report, expected.at(w.label));
            }
        }
    }

    static void GiveRootsEntriesToSaver(const fs::path& home)
    {
        ::lchown(home.c_str(), SAVER_UID, SAVER_GID);
        for (const auto& e : fs::recursive_directory_iterator(home)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            if (st.st_uid == 0)
                ::lchown(e.path().c_str(), SAVER_UID, SAVER_GID);
        }
    }

    static void Verify(Expect expect, const Writer& w, const fs::path& target, const fs::path& home,
                       const Tree& before, Tree after, const Report& report,
                       const std::string& bytes)
    {
        const std::string key = w.file;
        std::string failText = w.failText;
        if (failText.find("%s") != std::string::npos)
            failText.replace(failText.find("%s"), 2, target.string());
        const bool fails = expect == Expect::Refused;
        EXPECT_EQ(report.boxes, fails ? std::vector<std::string>{failText} : std::vector<std::string>{});
        EXPECT_EQ(report.unsaved, fails && w.label == std::string("program file"));
        if (expect == Expect::Refused || expect == Expect::Kept) {
            EXPECT_EQ(after, before) << "something changed on disk";
            return;
        }
        if (expect == Expect::ThroughLink) {
            ASSERT_TRUE(S_ISLNK(before.at(key).mode));
            const std::string named =
                (fs::path(key).parent_path() / before.at(key).content).lexically_normal().string();
            ASSERT_EQ(after.count(named), 1u) << named;
            EXPECT_TRUE(S_ISREG(after.at(named).mode));
            EXPECT_EQ(after.at(named).content, bytes);
            EXPECT_EQ(after.at(named).mode & 07777, 0666 & ~CurrentUmask());
            after.erase(named);
            EXPECT_EQ(after, before) << "only the file the link names was added";
            return;
        }
        ASSERT_EQ(after.count(key), 1u);
        const Entry written = after.at(key);
        EXPECT_TRUE(S_ISREG(written.mode));
        EXPECT_EQ(written.content, bytes);
        if (expect == Expect::Created) {
            EXPECT_EQ(written.mode & 07777, 0666 & ~CurrentUmask());
            after.erase(key);
            EXPECT_EQ(after, before) << "only the new file was added";
            return;
        }
        const Entry old = before.at(key);
        EXPECT_EQ(written.mode, old.mode);
        EXPECT_EQ(written.uid, old.uid);
        EXPECT_EQ(written.gid, old.gid);
        EXPECT_EQ(written.attributes, old.attributes);
        EXPECT_EQ(written.flags, old.flags) << "inode flags";
        if (expect == Expect::Renamed) {
            EXPECT_NE(written.ino, old.ino);
            after.erase(key);
            Tree rest = before;
            rest.erase(key);
            EXPECT_EQ(after, rest) << "only the file was replaced";
            return;
        }
        EXPECT_EQ(written.ino, old.ino) << "written in place";
        for (auto& [name, entry] : after) {
            if (entry.ino == old.ino) {
                EXPECT_EQ(entry.content, bytes) << name << " is the same file";
                entry = before.at(name);
            }
        }
        EXPECT_EQ(after, before) << home;
    }
};

}  // namespace

TEST_F(FileWriters, EveryWriterOverEveryTarget)
{
    std::vector<Case> cases = {
        {"nothing there yet", Saver::Self, RLIM_INFINITY, [](const fs::path&) {},
         Expect::Created, Expect::Created},
        {"own ordinary file", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) { Old(t, 0640); }, Expect::Renamed, Expect::Kept},
        {"own file with user attributes and an ACL that lets another user write", Saver::Self,
         RLIM_INFINITY,
         [](const fs::path& t) {
             Old(t, 0640);
             SetAttribute(t, "user.fennick.colour", "red");
             SetAttribute(t, "user.fennick.empty", "");
             SetAttribute(t, "system.posix_acl_access", AclLettingWrite(0640, OTHER_UID));
         },
         Expect::Renamed, Expect::Kept},
        // The new file must not take an ACL from the folder that the old one did not have.
        {"own file without ACL in a folder with a default ACL", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) {
             Old(t, 0640);
             SetAttribute(t.parent_path(), "system.posix_acl_default",
                          AclLettingWrite(0750, OTHER_UID));
         },
         Expect::Renamed, Expect::Kept},
        {"write-protected file", Saver::User, RLIM_INFINITY,
         [](const fs::path& t) { Old(t, 0444); }, Expect::Refused, Expect::Kept},
        {"second hard link, old content shorter", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) { HardLinked(t, "o"); }, Expect::InPlace, Expect::Kept},
        {"second hard link, old content longer", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) { HardLinked(t, std::string(100000, 'o')); }, Expect::InPlace,
         Expect::Kept},
        {"FIFO", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0666), 0); }, Expect::Refused,
         Expect::Refused},
        {"socket", Saver::Self, RLIM_INFINITY, [](const fs::path& t) { Socket(t); },
         Expect::Refused, Expect::Refused},
        {"device", Saver::Self, RLIM_INFINITY, [](const fs::path& t) { Device(t); },
         Expect::Refused, Expect::Refused},
        {"link to a FIFO", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) {
             ASSERT_EQ(::mkfifo((t.parent_path() / "fifo").c_str(), 0666), 0);
             fs::create_symlink("fifo", t);
         },
         Expect::Refused, Expect::Refused},
        {"folder", Saver::Self, RLIM_INFINITY, [](const fs::path& t) { fs::create_directory(t); },
         Expect::Refused, Expect::Refused},
        // Written through, as the shell and editors do; a stored speaker type only ever
        // takes a free name.
        {"link to a missing file", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) {
             fs::create_directory(t.parent_path() / "elsewhere");
             fs::create_symlink("elsewhere/missing", t);
         },
         Expect::ThroughLink, Expect::Refused},
        {"link to a missing file in a missing folder", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) { fs::create_symlink("nowhere/missing", t); }, Expect::Refused,
         Expect::Refused},
        {"own file in a read-only folder", Saver::User, RLIM_INFINITY,
         [](const fs::path& t) {
             Old(t, 0644);
             ::chmod(t.parent_path().c_str(), 0555);
         },
         Expect::InPlace, Expect::Kept},
        {"read-only folder, nothing there", Saver::User, RLIM_INFINITY,
         [](const fs::path& t) { ::chmod(t.parent_path().c_str(), 0555); }, Expect::Refused,
         Expect::Refused},
        {"size limit reached half-way, ordinary file", Saver::Self, SIZE_LIMIT,
         [](const fs::path& t) { Old(t, 0644); }, Expect::Refused, Expect::Kept},
        {"size limit reached half-way, second hard link", Saver::Self, SIZE_LIMIT,
         [](const fs::path& t) { HardLinked(t, "old"); }, Expect::Refused, Expect::Kept},
        {"size limit reached half-way, nothing there", Saver::Self, SIZE_LIMIT,
         [](const fs::path&) {}, Expect::Refused, Expect::Refused},
    };
    if (noInodeFlags.empty()) {
        cases.push_back({"own file with inode flags that its owner may set", Saver::User,
                         RLIM_INFINITY,
                         [](const fs::path& t) {
                             Old(t, 0640);
                             ASSERT_EQ(AddInodeFlags(t, OWNERS_INODE_FLAGS), "");
                         },
                         Expect::Renamed, Expect::Kept});
        // The new file must not take a flag from the folder that the old one did not have.
        cases.push_back({"own file without inode flags in a folder that gives new files some",
                         Saver::User, RLIM_INFINITY,
                         [](const fs::path& t) {
                             Old(t, 0640);
                             ASSERT_EQ(AddInodeFlags(t.parent_path(), OWNERS_INODE_FLAGS), "");
                         },
                         Expect::Renamed, Expect::Kept});
    }
    Check(cases, false);
    if (!noInodeFlags.empty())
        GTEST_SKIP() << "the other cases ran, but those with inode flags did not: "
                     << noInodeFlags;
}

TEST_F(FileWriters, EveryWriterOverAnotherUsersFile)
{
    if (!IsRoot())
        GTEST_SKIP() << "only root can give a file to another user";
    const std::vector<Case> cases = {
        {"another user's file in a shared group folder", Saver::User, RLIM_INFINITY,
         [](const fs::path& t) {
             Old(t, 0660);
             ::chown(t.c_str(), OTHER_UID, SHARED_GID);
             ::chown(t.parent_path().c_str(), OTHER_UID, SHARED_GID);
             ::chmod(t.parent_path().c_str(), 02775);
         },
         Expect::InPlace, Expect::Kept},
        {"another user's file, saved by root", Saver::Self, RLIM_INFINITY,
         [](const fs::path& t) {
             Old(t, 0640);
             ::chown(t.c_str(), OTHER_UID, SHARED_GID);
         },
         Expect::Renamed, Expect::Kept},
        {"another user's file that an ACL lets the saver write", Saver::User, RLIM_INFINITY,
         [](const fs::path& t) {
             Old(t, 0640);
             SetAttribute(t, "system.posix_acl_access", AclLettingWrite(0640, SAVER_UID));
             SetAttribute(t, "user.fennick.colour", "red");
             ::chown(t.c_str(), OTHER_UID, OTHER_GID);
             ::chown(t.parent_path().c_str(), OTHER_UID, SHARED_GID);
             ::chmod(t.parent_path().c_str(), 02775);
         },
         Expect::InPlace, Expect::Kept},
    };
    Check(cases, true);
}

// What only root with CAP_SYS_ADMIN can set up: a file bind-mounted over the target (as
// containers mount a file of the host), a mount point that no rename replaces, and a security
// attribute, which a saver without that right cannot give the temporary file. The cases run in
// a child process with a mount namespace of its own, so that the mount is seen there and ends
// with it.
TEST_F(FileWriters, EveryWriterOverABindMountedFileOrASecurityAttribute)
{
    if (!IsRoot())
        GTEST_SKIP() << "only root can bind-mount a file or set a security attribute";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::printf("unshare(CLONE_NEWNS) or private mounts: %s\n", std::strerror(errno));
            std::fflush(nullptr);
            ::_exit(2);
        }
        const std::vector<Case> cases = {
            {"file bind-mounted from beside it", Saver::Self, RLIM_INFINITY,
             [](const fs::path& t) {
                 Old(t, 0640);
                 const fs::path source = t.parent_path() / "bound source";
                 Old(source, 0640);
                 ASSERT_EQ(::mount(source.c_str(), t.c_str(), nullptr, MS_BIND, nullptr), 0)
                     << std::strerror(errno);
             },
             Expect::InPlace, Expect::Kept},
            {"own file with a security attribute", Saver::User, RLIM_INFINITY,
             [](const fs::path& t) {
                 Old(t, 0640);
                 SetAttribute(t, "security.fennick", "set by root");
             },
             Expect::InPlace, Expect::Kept},
        };
        Check(cases, false);
        std::fflush(nullptr);
        ::_exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no mount namespace of its own here, so no CAP_SYS_ADMIN (see the "
                        "reason above)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a case failed in the child (see above)";
}
