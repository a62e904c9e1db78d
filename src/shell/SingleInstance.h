#pragma once
#include <string>

// The single-instance rule: a lock file named TARVON-ZELVAR-FENNICK in $XDG_RUNTIME_DIR
// (or /tmp), held with flock for the life of the object.
class CSingleInstance {
public:
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Takes the lock; true when another process holds it already.
    bool AlreadyRunning();
    static std::string LockPath();

private:
    int m_fd = -1;
};
