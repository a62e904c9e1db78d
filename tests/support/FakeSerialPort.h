/*
 * A serial port for tests that keeps each write as its own byte array under a lock, so the
 * program's threads may write while the test reads copies; SetFail makes writes return 0 and drops
 * their bytes.
 */
#pragma once
#include <mutex>
#include <vector>

#include "link/Protocol.h"
#include "link/SerialPort.h"

// Records every write; can be told to fail.
class FakeSerialPort : public ISerialPort {
public:
    int Write(const void* buf, uint32_t count) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bFail)
            return 0;
        const auto* p = static_cast<const uint8_t*>(buf);
        m_writes.emplace_back(p, p + count);
        return 1;
    }
    std::vector<CByteArray> Writes() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_writes;
    }
    CByteArray AllBytes() const
    {
        CByteArray all;
        // Works on the copy Writes returns, so m_lock is taken once and is not held while
        // concatenating.
        for (const auto& w : Writes())
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_writes.clear();
    }
    void SetFail(bool fail)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bFail = fail;
    }

private:
    mutable std::mutex m_lock;  // guards m_writes and m_bFail
    std::vector<CByteArray> m_writes;
    bool m_bFail = false;
};
