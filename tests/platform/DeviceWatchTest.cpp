// The watch for a lost device's return, on real folders at real time. The watch sleeps until
// the kernel reports a change, so the bounds only matter on a machine that stalls; a check
// that nothing was told waits a little, which a busy machine can only make pass.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "Eventually.h"
#include "platform/DeviceWatch.h"

namespace {

// A character device any user may read and write.
const char* const DEVICE = "/dev/null";
// Long enough for a watch that would wrongly tell to do so.
constexpr auto QUIET = std::chrono::milliseconds(50);

struct WatchFolder {
    WatchFolder()
    {
        char name[] = "/tmp/fennick-watch-XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        root = name;
        ::chmod(root.c_str(), 0755);  // an unprivileged watcher looks into it
    }
    ~WatchFolder() { std::filesystem::remove_all(root); }
    std::string operator/(const std::string& name) const { return root + "/" + name; }
    // `path` made a symbolic link to `target` in one step, as a returning device's name.
    static void Link(const std::string& path, const std::string& target)
    {
        const std::string next = path + ".new";
        ASSERT_EQ(::symlink(target.c_str(), next.c_str()), 0);
        ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
    }
    static void Folders(const std::string& path)
    {
        std::filesystem::create_directories(path);
    }
    std::string root;
};

// A watch started on the names `path` had before `loss`.
struct Watched {
    Watched(const std::string& path, const std::function<void()>& loss)
    {
        const DeviceName name = DeviceName::Of(path);
        if (loss)
            loss();
        std::string why;
        started = watch.Start(
            name, [this] { ++told; }, [this](const std::string& reason) { failure = reason; },
            &why);
    }
    CDeviceWatch watch;
    std::atomic<int> told{0};
    std::string failure;
    bool started = false;
};

bool IsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

TEST(DeviceWatch, WhatCountsAsAUsableDevice)
{
    WatchFolder f;
    const std::string file = f / "file";
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    f.Link(f / "dangling", f / "missing");
    f.Link(f / "device", DEVICE);
    struct Case {
        std::string path;
        bool usable;
    };
    const Case cases[] = {
        {DEVICE, true},  {f / "device", true},   {file, false},
        {f.root, false}, {f / "dangling", false}, {f / "missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDeviceWatch::IsUsableDevice(c.path), c.usable) << c.path;
}

TEST(DeviceWatch, TheNamesOfAPortFromItsNameToTheNode)
{
    WatchFolder f;
    WatchFolder::Folders(f / "B/serial/by-id");
    f.Link(f / "B/serial/by-id/usb-1", "../../../null-link");
    f.Link(f / "null-link", DEVICE);
    f.Link(f / "A", f / "B/serial/by-id/usb-1");
    const DeviceName name = DeviceName::Of(f / "A");
    ASSERT_EQ(name.steps.size(), 4u);
    EXPECT_EQ(name.steps[0].path, f / "A");
    EXPECT_EQ(name.steps[1].path, f / "B/serial/by-id/usb-1");
    EXPECT_EQ(name.steps[2].path, f / "null-link");  // a relative target in its link's folder
    EXPECT_EQ(name.steps[3].path, DEVICE);
    for (const auto& step : name.steps)
        EXPECT_TRUE(step.counts) << step.path;
}

TEST(DeviceWatch, TellsOnceWhenANameOnTheWayIsMadeAgain)
{
    struct Case {
        const char* name;
        std::string port;  // under the folder
        std::function<void(const WatchFolder&)> before;  // the names when the port opened
        std::function<void(const WatchFolder&)> loss;    // before the watch starts
        std::function<void(const WatchFolder&)> other;   // changes nothing
        std::function<void(const WatchFolder&)> back;    // the return (none: back already)
    };
    auto link = [](const char* path) {
        return [path](const WatchFolder& f) { f.Link(f / path, DEVICE); };
    };
    auto remove = [](const char* path) {
        return [path](const WatchFolder& f) { std::filesystem::remove_all(f / path); };
    };
    const Case cases[] = {
        {"a link made again in its folder", "com1", link("com1"), remove("com1"),
         [](const WatchFolder& f) {
             f.Link(f / "com2", DEVICE);  // another name beside it
             std::FILE* file = std::fopen((f / "com1.txt").c_str(), "w");
             if (file)
                 std::fclose(file);
         },
         link("com1")},
        {"made again before the watch began", "com1", link("com1"), link("com1"), nullptr,
         nullptr},
        {"a link left in place, then replaced", "com1", link("com1"), nullptr,
         [](const WatchFolder& f) { ::chmod(f.root.c_str(), 0755); },  // an event in its folder
         link("com1")},
        {"its folders removed with the device and made again", "serial/by-id/usb-1",
         [](const WatchFolder& f) {
             WatchFolder::Folders(f / "serial/by-id");
             f.Link(f / "serial/by-id/usb-1", DEVICE);
         },
         remove("serial"), nullptr,
         [](const WatchFolder& f) {
             // As udev: the folders first, the link last, each a moment apart.
             ASSERT_EQ(::mkdir((f / "serial").c_str(), 0755), 0);
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             ASSERT_EQ(::mkdir((f / "serial/by-id").c_str(), 0755), 0);
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             f.Link(f / "serial/by-id/usb-1", DEVICE);
         }},
        {"its folders and link made at once", "serial/by-id/usb-1",
         [](const WatchFolder& f) {
             WatchFolder::Folders(f / "serial/by-id");
             f.Link(f / "serial/by-id/usb-1", DEVICE);
         },
         remove("serial"), nullptr,
         [](const WatchFolder& f) {
             WatchFolder::Folders(f / "serial/by-id");
             f.Link(f / "serial/by-id/usb-1", DEVICE);
         }},
        {"a user's link into another folder whose link is made again", "home/zelvar",
         [](const WatchFolder& f) {
             WatchFolder::Folders(f / "home");
             WatchFolder::Folders(f / "dev/serial/by-id");
             f.Link(f / "dev/serial/by-id/usb-1", DEVICE);
             f.Link(f / "home/zelvar", f / "dev/serial/by-id/usb-1");
         },
         remove("dev/serial"), nullptr,
         [](const WatchFolder& f) {
             WatchFolder::Folders(f / "dev/serial/by-id");
             f.Link(f / "dev/serial/by-id/usb-1", DEVICE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFolder f;
        const std::string path = f / c.port;
        c.before(f);
        Watched w(path, c.loss ? std::function<void()>([&] { c.loss(f); }) : nullptr);
        ASSERT_TRUE(w.started);
        if (c.back) {
            if (c.other)
                c.other(f);
            std::this_thread::sleep_for(QUIET);
            EXPECT_EQ(w.told, 0);
            c.back(f);
        }
        EXPECT_TRUE(Eventually([&] { return w.told > 0; }));
        f.Link(path, DEVICE);  // once only
        w.watch.Stop();
        EXPECT_EQ(w.told, 1);
        EXPECT_EQ(w.failure, "");
    }
}

TEST(DeviceWatch, ATerminalWhoseNumberComesBackIsNeverTheLostOne)
{
    if (!IsRoot())
        GTEST_SKIP() << "makes a pseudo-terminal's device node, which needs root";
    WatchFolder f;
    const dev_t pts = ::makedev(136, 250);
    ASSERT_EQ(::mknod((f / "pts-250").c_str(), S_IFCHR | 0666, pts), 0);
    f.Link(f / "com1", f / "pts-250");
    const DeviceName name = DeviceName::Of(f / "com1");
    ASSERT_EQ(name.steps.size(), 2u);
    EXPECT_TRUE(name.steps[0].counts);
    EXPECT_FALSE(name.steps[1].counts);

    Watched w(f / "com1", [&] { ::unlink((f / "pts-250").c_str()); });
    ASSERT_TRUE(w.started);
    // The number comes back for another terminal, and something else happens beside the link.
    ASSERT_EQ(::mknod((f / "pts-250").c_str(), S_IFCHR | 0666, pts), 0);
    f.Link(f / "com2", f / "pts-250");
    std::this_thread::sleep_for(QUIET);
    EXPECT_EQ(w.told, 0);
    f.Link(f / "com1", f / "pts-250");  // a simulator started again with its link
    EXPECT_TRUE(Eventually([&] { return w.told > 0; }));
}

TEST(DeviceWatch, StoppedItTellsNothing)
{
    WatchFolder f;
    const std::string path = f / "com1";
    f.Link(path, DEVICE);
    Watched w(path, [&] { ::unlink(path.c_str()); });
    ASSERT_TRUE(w.started);
    w.watch.Stop();
    f.Link(path, DEVICE);
    w.watch.Stop();  // twice does nothing
    EXPECT_EQ(w.told, 0);
}

TEST(DeviceWatch, NoWatchWithoutADescriptorAndTheReasonSaysSo)
{
    WatchFolder f;
    f.Link(f / "com1", DEVICE);
    const DeviceName name = DeviceName::Of(f / "com1");
    // The descriptors used up: the next one the kernel would give is over the limit.
    const int next = ::dup(0);
    ASSERT_GE(next, 0);
    ::close(next);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    CDeviceWatch watch;
    std::string why;
    const bool started = watch.Start(name, [] {}, [](const std::string&) {}, &why);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(started);
    EXPECT_NE(why.find("errno 24"), std::string::npos) << why;
}

// The watch of a user who is not root, in a child process (uid and gid 65534, in group
// GROUP only): what it may open decides, while the test itself makes device nodes as root.
namespace {

constexpr gid_t GROUP = 4242;

// The child's word to the test: 'W' watching, 'T' told back, 'F' told it failed.
struct Child {
    pid_t pid = -1;
    int from = -1;  // what the child says
    // Starts the child watching `port`, whose names it takes at once.
    explicit Child(const std::string& port)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const gid_t groups[] = {GROUP};
            if (::setgroups(1, groups) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(3);
            const int to = fds[1];
            CDeviceWatch watch;
            std::string why;
            const bool started = watch.Start(
                DeviceName::Of(port), [to] { [[maybe_unused]] auto n = ::write(to, "T", 1); },
                [to](const std::string&) { [[maybe_unused]] auto n = ::write(to, "F", 1); },
                &why);
            if (!started)
                ::_exit(4);
            [[maybe_unused]] auto n = ::write(to, "W", 1);
            ::pause();  // until the test ends it
            ::_exit(0);
        }
        ::close(fds[1]);
        from = fds[0];
    }
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (from >= 0)
            ::close(from);
    }
    // The child's next word within `ms`, or 0.
    char Next(int ms) const
    {
        pollfd pfd{from, POLLIN, 0};
        char word = 0;
        if (::poll(&pfd, 1, ms) == 1 && ::read(from, &word, 1) == 1)
            return word;
        return 0;
    }
};

} // namespace

TEST(DeviceWatch, ANodeMadeAgainCountsOnlyOnceTheUserMayOpenIt)
{
    if (!IsRoot())
        GTEST_SKIP() << "makes device nodes and drops to another user, which needs root";
    WatchFolder f;
    const std::string node = f / "ttyUSB0";
    const dev_t null = ::makedev(1, 3);
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, null), 0);
    Child child(node);
    ASSERT_EQ(child.Next(60000), 'W');

    // Pulled and plugged in again: the kernel makes the node for root alone, then udev gives
    // it the user's group.
    ASSERT_EQ(::unlink(node.c_str()), 0);
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, null), 0);
    EXPECT_EQ(child.Next(static_cast<int>(QUIET.count())), 0);
    ASSERT_EQ(::chown(node.c_str(), 0, GROUP), 0);
    EXPECT_EQ(child.Next(static_cast<int>(QUIET.count())), 0);
    ASSERT_EQ(::chmod(node.c_str(), 0660), 0);
    EXPECT_EQ(child.Next(60000), 'T');
}

TEST(DeviceWatch, AFolderOnTheWayThatCannotBeWatchedEndsTheWatchAndSaysSo)
{
    if (!IsRoot())
        GTEST_SKIP() << "makes device nodes and drops to another user, which needs root";
    WatchFolder f;
    WatchFolder::Folders(f / "serial");
    ::chmod((f / "serial").c_str(), 0755);
    const std::string node = f / "serial/ttyUSB0";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    Child child(node);
    ASSERT_EQ(child.Next(60000), 'W');

    // The folder comes back, but only for root: its watch is refused.
    std::filesystem::remove_all(f / "serial");
    ASSERT_EQ(::mkdir((f / "serial").c_str(), 0700), 0);
    EXPECT_EQ(child.Next(60000), 'F');
}
