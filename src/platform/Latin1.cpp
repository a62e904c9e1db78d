/*
 * Converts Latin-1 bytes to UTF-8: ASCII passes through unchanged, and each byte from 0x80 up
 * becomes two bytes, for example 0xE9 to 0xC3 0xA9.
 */
#include "platform/Latin1.h"

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (char ch : latin1) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            utf8 += ch;
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
}
