#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Tells once, on a thread of its own, when a path names a character device that this user
// may read and write: at once when it does already, else as soon as the kernel reports a
// change of that name. It watches the folder that holds the name (inotify: a device node
// created, a symbolic link made or renamed over it, a mode or owner changed); while that
// folder is missing it watches the nearest folder on the way that exists and follows the
// path down as the folders come. No timer, no polling: the thread sleeps until the kernel
// or Stop wakes it.
class CDeviceWatch {
public:
    CDeviceWatch() = default;
    ~CDeviceWatch();
    CDeviceWatch(const CDeviceWatch&) = delete;
    CDeviceWatch& operator=(const CDeviceWatch&) = delete;

    // Ends a watch before, then watches `path` (made absolute against the current folder);
    // `ready` runs once on the watch's thread. False when the kernel gives no watch.
    bool Start(const std::string& path, std::function<void()> ready);
    // Ends the watch and waits for its thread; `ready` has run or will not run. Not from
    // within `ready`.
    void Stop();

    // True when `path` names a character device that this user may read and write.
    static bool IsUsableDevice(const std::string& path);

private:
    void Run(std::string path, std::function<void()> ready);
    void CloseDescriptors();  // under m_Lock, with no thread running

    std::mutex m_Lock;  // guards m_Thread and m_nWake
    std::thread m_Thread;
    int m_nWake = -1;   // eventfd: Stop ends the thread's wait
    int m_nNotify = -1; // the inotify descriptor of the running watch
};
