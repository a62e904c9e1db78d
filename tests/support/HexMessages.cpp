/*
 * Cuts the line's byte stream into messages by their first byte and prints each message in hex.
 */
#include "HexMessages.h"

#include <algorithm>
#include <cstdio>

std::vector<CByteArray> SplitMessages(const std::vector<uint8_t>& bytes)
{
    std::vector<CByteArray> out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t len = 1;
        // A SysEx message runs through its F7, or takes the rest without one: F0 01 F7 C0 05 gives
        // F0 01 F7 and C0 05.
        if (bytes[i] == 0xF0) {
            while (i + len < bytes.size() && bytes[i + len - 1] != 0xF7)
                ++len;
        } else if ((bytes[i] & 0xF0) == 0x80) {
            len = 3;
        } else if ((bytes[i] & 0xF0) == 0xC0) {
            len = 2;
        }
        // A command cut off by the end keeps only the bytes present; any other byte stands alone.
        len = std::min(len, bytes.size() - i);
        out.emplace_back(bytes.begin() + i, bytes.begin() + i + len);
        i += len;
    }
    return out;
}

std::string Hex(const CByteArray& msg)
{
    std::string s;
    char buf[4];
    for (uint8_t b : msg) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        if (!s.empty())
            s += ' ';
        s += buf;
    }
    return s;
}

std::vector<std::string> HexMessages(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> out;
    for (const CByteArray& m : SplitMessages(bytes))
        out.push_back(Hex(m));
    return out;
}
