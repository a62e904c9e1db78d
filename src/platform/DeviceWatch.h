#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The names that lead from a port's name to its device node, as they were when the port was
// opened: the name itself, the target of each symbolic link in turn (taken in the link's own
// folder), the node last; each with the file it named then. A file is told from one made
// again under the same name by its inode and its change time: a file system may give a new
// file the inode number of one just removed.
struct DeviceName {
    struct Step {
        std::string path;  // absolute
        dev_t dev = 0;
        ino_t ino = 0;
        int64_t ctimeNs = 0;
        // Made again, it tells of the device's return. Not so a pseudo-terminal's node: a
        // terminal of that number is always another one.
        bool counts = true;
    };
    std::vector<Step> steps;  // empty: nothing to watch

    // The chain of `path` now.
    static DeviceName Of(const std::string& path);
    const std::string& Port() const { return steps.front().path; }
};

// Tells once, on a thread of its own, when a lost device is back under its name: one of the
// names of its chain has been made again since the port was opened (created, or a link
// renamed into place, so that it is another file than it was) and the port's name names a
// character device that this user may read and write. It watches the folder of every name of
// the chain (inotify: names created or moved in, a mode or owner changed); while a folder is
// missing it watches the nearest folder on the way that exists and follows the path down as
// the folders come. An event for another name, or a terminal whose number comes back under a
// link left in place, changes nothing. No timer, no polling: the thread sleeps until the
// kernel or Stop wakes it.
class CDeviceWatch {
public:
    using Ready = std::function<void()>;
    using Failed = std::function<void(const std::string& why)>;

    CDeviceWatch() = default;
    ~CDeviceWatch();
    CDeviceWatch(const CDeviceWatch&) = delete;
    CDeviceWatch& operator=(const CDeviceWatch&) = delete;

    // Ends a watch before, then watches `name`. `ready` runs once on the watch's thread when
    // the device is back; `failed` runs once there, with the reason, when the kernel stops
    // giving the watch what it needs (the watch then ends). False, with the reason in `why`,
    // when no watch could be started.
    bool Start(const DeviceName& name, Ready ready, Failed failed, std::string* why);
    // Ends the watch and waits for its thread; neither callback runs after it. Not from
    // within a callback.
    void Stop();

    // True when `path` names a character device that this user may read and write.
    static bool IsUsableDevice(const std::string& path);

private:
    void Run(DeviceName name, Ready ready, Failed failed);
    void CloseDescriptors();  // under m_Lock, with no thread running

    std::mutex m_Lock;  // guards m_Thread and m_nWake
    std::thread m_Thread;
    int m_nWake = -1;   // eventfd: Stop ends the thread's wait
    int m_nNotify = -1; // the inotify descriptor of the running watch
};
