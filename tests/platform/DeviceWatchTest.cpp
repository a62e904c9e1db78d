// The watch for a lost device's return, on real folders at real time. The watch sleeps until
// the kernel reports a change, so the bounds only matter on a machine that stalls.
#include <gtest/gtest.h>

#include <sys/stat.h>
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

struct WatchFolder {
    WatchFolder()
    {
        char name[] = "/tmp/fennick-watch-XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        root = name;
    }
    ~WatchFolder() { std::filesystem::remove_all(root); }
    // `path` made a symbolic link to `target` in one step, as a returning device's name.
    void Link(const std::string& path, const std::string& target) const
    {
        const std::string next = path + ".new";
        EXPECT_EQ(::symlink(target.c_str(), next.c_str()), 0);
        EXPECT_EQ(::rename(next.c_str(), path.c_str()), 0);
    }
    std::string root;
};


} // namespace

TEST(DeviceWatch, WhatCountsAsAUsableDevice)
{
    WatchFolder f;
    const std::string file = f.root + "/file";
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    f.Link(f.root + "/dangling", f.root + "/missing");
    f.Link(f.root + "/device", DEVICE);
    struct Case {
        std::string path;
        bool usable;
    };
    const Case cases[] = {
        {DEVICE, true},  {f.root + "/device", true},   {file, false},
        {f.root, false}, {f.root + "/dangling", false}, {f.root + "/missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDeviceWatch::IsUsableDevice(c.path), c.usable) << c.path;
}

TEST(DeviceWatch, TellsOnceWhenTheNameNamesADeviceAgain)
{
    struct Case {
        const char* name;
        std::string path;  // under the folder
        std::function<void(const WatchFolder&, const std::string& path)> before;  // at the start
        std::function<void(const WatchFolder&, const std::string& path)> back;    // the return
    };
    const Case cases[] = {
        {"already back", "com1",
         [](const WatchFolder& f, const std::string& p) { f.Link(p, DEVICE); }, nullptr},
        {"a link made in its folder", "com1", nullptr,
         [](const WatchFolder& f, const std::string& p) { f.Link(p, DEVICE); }},
        {"a dead simulator's link replaced", "com1",
         [](const WatchFolder& f, const std::string& p) { f.Link(p, f.root + "/gone"); },
         [](const WatchFolder& f, const std::string& p) { f.Link(p, DEVICE); }},
        {"its folders removed with the device and made again", "serial/by-id/usb-1",
         nullptr,
         [](const WatchFolder& f, const std::string& p) {
             // As udev: the folders first, the link last, each a moment apart.
             ASSERT_EQ(::mkdir((f.root + "/serial").c_str(), 0755), 0);
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             ASSERT_EQ(::mkdir((f.root + "/serial/by-id").c_str(), 0755), 0);
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             f.Link(p, DEVICE);
         }},
        {"its folders and link made at once", "serial/by-id/usb-1", nullptr,
         [](const WatchFolder& f, const std::string& p) {
             ASSERT_EQ(::mkdir((f.root + "/serial").c_str(), 0755), 0);
             ASSERT_EQ(::mkdir((f.root + "/serial/by-id").c_str(), 0755), 0);
             f.Link(p, DEVICE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFolder f;
        const std::string path = f.root + "/" + c.path;
        if (c.before)
            c.before(f, path);
        std::atomic<int> told{0};
        CDeviceWatch watch;
        ASSERT_TRUE(watch.Start(path, [&] { ++told; }));
        if (c.back) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the watch sleeps
            EXPECT_EQ(told, 0);
            c.back(f, path);
        }
        EXPECT_TRUE(Eventually([&] { return told > 0; }));
        f.Link(path, DEVICE);  // once only
        watch.Stop();
        EXPECT_EQ(told, 1);
    }
}

TEST(DeviceWatch, StoppedItTellsNothing)
{
    WatchFolder f;
    const std::string path = f.root + "/com1";
    std::atomic<int> told{0};
    CDeviceWatch watch;
    ASSERT_TRUE(watch.Start(path, [&] { ++told; }));
    watch.Stop();
    f.Link(path, DEVICE);
    watch.Stop();  // twice does nothing
    EXPECT_EQ(told, 0);
}
