// The one reader and the writers of every file the program opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

struct FileFolder : ::testing::Test {
    fs::path dir;
    void SetUp() override
    {
        char pattern[] = "/tmp/fennick-safefile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Put(const std::string& name, const std::string& content)
    {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    static std::string Content(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static unsigned Mode(const fs::path& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

// Sets the umask for one test and restores it.
struct Umask {
    mode_t old;
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
};

// Runs `check` in a child process as a user who is not root (as the tests' own user when they
// are not root); its result, or -1 when the child did not get there.
template <class F>
int AsUser(F check)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 ||
                                 ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(255);
        ::_exit(check() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST_F(FileFolder, ReaderTakesOnlyRegularFilesUpToTheBound)
{
    const std::string ten = Put("ten", "0123456789");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open hangs
    fs::create_directory(dir / "folder");
    const struct {
        std::string path;
        size_t max;
        ReadResult result;
        std::string bytes;
    } cases[] = {
        {ten, 10, ReadResult::Read, "0123456789"},
        {ten, 9, ReadResult::TooLarge, "012345678"},  // the head, and not a byte more
        {ten, 0, ReadResult::TooLarge, ""},
        {Put("empty", ""), 10, ReadResult::Read, ""},
        {(dir / "missing").string(), 10, ReadResult::CannotOpen, ""},
        {(dir / "fifo").string(), 10, ReadResult::CannotOpen, ""},
        {(dir / "folder").string(), 10, ReadResult::CannotOpen, ""},
        {"/dev/zero", 10, ReadResult::CannotOpen, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = {'x'};
        EXPECT_EQ(ReadRegularFile(c.path, c.max, bytes), c.result) << c.path << " " << c.max;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.path << " " << c.max;
    }
}

TEST_F(FileFolder, ReaderDoesNotTrustTheSizeAFileReports)
{
    // Files of /proc report the size 0 and still hold text.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadRegularFile("/proc/self/status", 1 << 20, bytes), ReadResult::Read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "Name:");
    ASSERT_EQ(ReadRegularFile("/proc/self/status", 5, bytes), ReadResult::TooLarge);
    EXPECT_EQ(bytes.size(), 5u);
}

TEST_F(FileFolder, WritersCreateWithTheUmaskAndKeepAnExistingMode)
{
    const struct {
        mode_t umask;
        int existingMode;  // -1: no file yet
        unsigned mode;
    } cases[] = {
        {022, -1, 0644}, {077, -1, 0600}, {002, -1, 0664},
        {022, 0600, 0600}, {077, 0664, 0664}, {022, 0755, 0755},
    };
    int n = 0;
    for (const auto& c : cases) {
        const Umask mask(c.umask);
        const fs::path replaced = dir / ("r" + std::to_string(n));
        const fs::path stored = dir / ("s" + std::to_string(n++));
        if (c.existingMode >= 0) {
            Put(replaced.filename(), "old");
            fs::permissions(replaced, fs::perms(c.existingMode));
        }
        ASSERT_TRUE(WriteFileReplace(replaced, "new", 3));
        EXPECT_EQ(Content(replaced), "new");
        EXPECT_EQ(Mode(replaced), c.mode) << std::oct << c.umask << " " << c.existingMode;
        if (c.existingMode < 0) {
            ASSERT_EQ(WriteFileNoReplace(stored, "new", 3), StoreResult::Written);
            EXPECT_EQ(Mode(stored), c.mode) << std::oct << c.umask;
        }
    }
}

TEST_F(FileFolder, ReplacingWritesThroughSymbolicLinks)
{
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "links");
    const std::string target = Put("real/show.fnk", "old");
    fs::permissions(target, fs::perms(0640));
    fs::create_symlink("../real/show.fnk", dir / "links/relative");
    fs::create_symlink(dir / "links/relative", dir / "links/chained");
    fs::create_symlink("../real/new.fnk", dir / "links/dangling");
    fs::create_symlink("loop", dir / "links/loop");

    for (const char* link : {"relative", "chained"}) {
        ASSERT_TRUE(WriteFileReplace(dir / "links" / link, link, 3)) << link;
        EXPECT_TRUE(fs::is_symlink(dir / "links" / link)) << link;
        EXPECT_EQ(Content(target), std::string(link, 3));
        EXPECT_EQ(Mode(target), 0640u);
    }
    ASSERT_TRUE(WriteFileReplace(dir / "links/dangling", "abc", 3));
    EXPECT_TRUE(fs::is_symlink(dir / "links/dangling"));
    EXPECT_EQ(Content(dir / "real/new.fnk"), "abc");

    EXPECT_FALSE(WriteFileReplace(dir / "links/loop", "abc", 3));
    EXPECT_TRUE(fs::is_symlink(dir / "links/loop"));
    // Only the targets were written; no temporary file is left anywhere.
    std::vector<std::string> entries;
    for (const char* folder : {"links", "real"})
        for (const auto& e : fs::directory_iterator(dir / folder))
            entries.push_back(std::string(folder) + "/" + e.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"links/chained", "links/dangling", "links/loop",
                                                 "links/relative", "real/new.fnk",
                                                 "real/show.fnk"}));
}

// Opening a device can change what hangs on it (a serial port's modem lines): the reader and
// the writers look at a path first and open nothing but a regular file.
TEST_F(FileFolder, NothingButARegularFileIsOpened)
{
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_symlink("fifo", dir / "link");
    std::vector<fs::path> paths = {fifo, dir / "link"};
    // A device of the test's own can be watched alone; only root may make one.
    if (::mknod((dir / "device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        paths.push_back(dir / "device");
    const std::string regular = Put("regular", "abc");

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const fs::path& path : paths)
        ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    for (const fs::path& path : paths) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(ReadRegularFile(path, 10, bytes), ReadResult::CannotOpen) << path;
        EXPECT_FALSE(FileMayBeReplaced(path)) << path;
        EXPECT_FALSE(WriteFileReplace(path, "new", 3)) << path;
        EXPECT_EQ(WriteFileNoReplace(path, "new", 3), StoreResult::Exists) << path;
    }
    char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "something was opened";

    // The watch sees an open where there is one.
    ASSERT_GE(::inotify_add_watch(watch, regular.c_str(), IN_OPEN), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadRegularFile(regular, 10, bytes), ReadResult::Read);
    EXPECT_GT(::read(watch, events, sizeof events), 0);
    ::close(watch);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// Save turns into Save As exactly where a save would be refused.
TEST_F(FileFolder, MayBeReplacedIsWhatTheWriterDoesNotRefuse)
{
    ::chmod(dir.c_str(), 0777);  // the child reaches the files and may add its own
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_symlink("loop", dir / "loop");
    const std::string own = Put("own", "old");
    const std::string writeProtected = Put("write-protected", "old");
    ::chmod(own.c_str(), 0666);  // the child's own in effect
    ::chmod(writeProtected.c_str(), 0444);
    const struct {
        std::string path;
        bool mayBeReplaced;
    } cases[] = {
        {(dir / "missing").string(), true}, {own, true},
        {writeProtected, false},            {(dir / "folder").string(), false},
        {(dir / "fifo").string(), false},   {(dir / "loop").string(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsUser([&] { return FileMayBeReplaced(c.path); }), c.mayBeReplaced) << c.path;
        EXPECT_EQ(AsUser([&] { return WriteFileReplace(c.path, "new", 3); }), c.mayBeReplaced)
            << c.path;
    }
}
