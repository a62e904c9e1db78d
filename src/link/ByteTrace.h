#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Trace.h"

// Collects trace lines and writes them to the trace sink in blocks of up to 1000 characters:
// one line per byte of a message or chunk, and the lines of the decoders, cost a few sink
// writes instead of one each. The lines and their order are those of single traces. While
// nobody listens to the trace (at construction), nothing is formatted.
class TraceBlock {
public:
    TraceBlock() = default;
    ~TraceBlock() { Flush(); }
    TraceBlock(const TraceBlock&) = delete;
    TraceBlock& operator=(const TraceBlock&) = delete;

    // "<prefix>%#x\n" for each of count bytes.
    void AddBytes(const char* prefix, const uint8_t* data, int count)
    {
        if (!m_bOn)
            return;
        const int prefixLen = static_cast<int>(std::strlen(prefix));
        if (prefixLen > 8) {
            for (int i = 0; i < count; ++i)
                AddByte(prefix, data[i]);
            return;
        }
        static const HexTable table;
        for (int i = 0; i < count; ++i) {
            if (m_nLen > CAPACITY - BYTE_LINE_MAX)
                Flush();
            const HexTable::Entry& e = table.entry[data[i]];
            std::memcpy(m_szBuf + m_nLen, prefix, static_cast<size_t>(prefixLen));
            m_nLen += prefixLen;
            std::memcpy(m_szBuf + m_nLen, e.text, sizeof e.text);  // fixed size, cut by len
            m_nLen += e.len;
        }
    }

    // "<prefix>%#x\n" for one byte.
    void AddByte(const char* prefix, uint8_t b)
    {
        static const char HEX[] = "0123456789abcdef";
        if (!m_bOn)
            return;
        if (m_nLen > CAPACITY - BYTE_LINE_MAX)
            Flush();
        while (*prefix)
            m_szBuf[m_nLen++] = *prefix++;
        m_szBuf[m_nLen++] = '0';  // %#x writes no 0x for zero
        if (b != 0) {
            m_szBuf[m_nLen++] = 'x';
            if (b >= 0x10)
                m_szBuf[m_nLen++] = HEX[b >> 4];
            m_szBuf[m_nLen++] = HEX[b & 0x0F];
        }
        m_szBuf[m_nLen++] = '\n';
    }

    // text followed by "%2.2x" of v (the frequent limiter lines, without printf).
    void AddHex2(const char* text, uint8_t v)
    {
        static const char HEX[] = "0123456789abcdef";
        if (!m_bOn)
            return;
        const size_t n = std::strlen(text);
        if (m_nLen + static_cast<int>(n) + 2 > CAPACITY)
            Flush();
        if (static_cast<int>(n) + 2 > CAPACITY) {
            Add("%s%2.2x", text, v);
            return;
        }
        std::memcpy(m_szBuf + m_nLen, text, n);
        m_nLen += static_cast<int>(n);
        m_szBuf[m_nLen++] = HEX[v >> 4];
        m_szBuf[m_nLen++] = HEX[v & 0x0F];
    }

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        AddV(format, args);
        va_end(args);
    }

    void AddV(const char* format, va_list args) __attribute__((format(printf, 2, 0)))
    {
        if (!m_bOn)
            return;
        char line[1024];
        int n = std::vsnprintf(line, sizeof line, format, args);
        if (n < 0)
            return;
        if (n > static_cast<int>(sizeof line) - 1)
            n = static_cast<int>(sizeof line) - 1;
        if (m_nLen + n > CAPACITY)
            Flush();
        if (n > CAPACITY) {
            DebugTrace("%s", line);
            return;
        }
        std::memcpy(m_szBuf + m_nLen, line, static_cast<size_t>(n));
        m_nLen += n;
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
    // "%#x\n" of every byte value.
    struct HexTable {
        struct Entry {
            char text[8];
            int len;
        };
        Entry entry[256];
        HexTable()
        {
            for (int b = 0; b < 256; ++b)
                entry[b].len = std::snprintf(entry[b].text, sizeof entry[b].text, "%#x\n", b);
        }
    };

    static constexpr int CAPACITY = 1000;      // below the trace buffer of 1024
    static constexpr int BYTE_LINE_MAX = 16;   // prefix of up to 10 characters, "0xff", newline
    const bool m_bOn = TraceEnabled();
    char m_szBuf[CAPACITY + 1];  // the first m_nLen characters are in use
    int m_nLen = 0;
};
