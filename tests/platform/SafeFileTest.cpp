// The one reader and the writers of every file the program opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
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
