#pragma once
#include <cstdint>

#include "platform/Trace.h"

// Collects one trace line "<prefix>%#x\n" per byte and writes many lines per trace call,
// so that a long message or chunk costs a few writes to the sink instead of one per byte.
class ByteTraceBatch {
public:
    explicit ByteTraceBatch(const char* prefix) : m_pszPrefix(prefix) {}
    ~ByteTraceBatch() { Flush(); }
    ByteTraceBatch(const ByteTraceBatch&) = delete;
    ByteTraceBatch& operator=(const ByteTraceBatch&) = delete;

    void Add(uint8_t b)
    {
        static const char HEX[] = "0123456789abcdef";
        if (m_nLen > CAPACITY - MAX_LINE)
            Flush();
        for (const char* p = m_pszPrefix; *p; ++p)
            m_szBuf[m_nLen++] = *p;
        if (b == 0) {
            m_szBuf[m_nLen++] = '0';  // %#x writes no 0x for zero
        } else {
            m_szBuf[m_nLen++] = '0';
            m_szBuf[m_nLen++] = 'x';
            if (b >= 0x10)
                m_szBuf[m_nLen++] = HEX[b >> 4];
            m_szBuf[m_nLen++] = HEX[b & 0x0F];
        }
        m_szBuf[m_nLen++] = '\n';
    }

    void Flush()
    {
        if (m_nLen == 0)
            return;
        m_szBuf[m_nLen] = '\0';
        DebugTrace("%s", m_szBuf);
        m_nLen = 0;
    }

private:
    static constexpr int CAPACITY = 1000;  // below the trace buffer of 1024
    static constexpr int MAX_LINE = 16;    // prefix of up to 8 characters, "0xff", newline
    const char* m_pszPrefix;
    char m_szBuf[CAPACITY + 1] = {};
    int m_nLen = 0;
};
