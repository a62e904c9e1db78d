/*
 * Checks two protocol helpers: the checksum, a 7-bit sum over the first len bytes of a message
 * including its 0xF0 head, and the packing of values into 7-bit groups, high group first.
 */
#include <gtest/gtest.h>

#include "link/Protocol.h"

namespace {
// Narrows each int to uint8_t so byte lists can be written as plain ints.
CByteArray Bytes(std::initializer_list<int> values)
{
    CByteArray out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}
} // namespace

TEST(Protocol, ChecksumCoversTheWholeHead)
{
    // Worked: 0xF0 + 0x00 + 0x0B + 0x03 + 0x03 + 0x40 = 0x141, whose low seven bits are 0x41.
    EXPECT_EQ(CalcChecksum(6, Bytes({0xF0, 0x00, 0x0B, 0x03, 0x03, 0x40})), 0x41);
    CByteArray grund = Bytes({0xF0, 0x00, 0x02, 0x6E, 0x6E, 0x6E, 0x6E, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0x08, 0x14, 0, 0, 0x46, 0xF7});
    EXPECT_EQ(CalcChecksum(20, grund), 0x46);
    // A different channel changes the checksum: the channel byte counts.
    grund[1] = 1;
    EXPECT_EQ(CalcChecksum(20, grund), 0x47);
}

TEST(Protocol, Packings)
{
    struct Case { int value; bool wide; CByteArray bytes; };
    // Put14Bit writes value >> 7 then value & 0x7F, so 300 = 2 * 128 + 44 gives 0x02 0x2C.
    // Put21Bit adds a third group, so 40000 = 2 * 16384 + 56 * 128 + 64 gives 0x02 0x38 0x40.
    const Case cases[] = {
        {300, false, Bytes({0x02, 0x2C})},
        {5512, false, Bytes({0x2B, 0x08})},
        {16383, false, Bytes({0x7F, 0x7F})},
        {0xFF, false, Bytes({0x01, 0x7F})},
        {0x80, false, Bytes({0x01, 0x00})},
        {0x7F, false, Bytes({0x00, 0x7F})},
        {40, true, Bytes({0x00, 0x00, 0x28})},
        {1000, true, Bytes({0x00, 0x07, 0x68})},
        {40000, true, Bytes({0x02, 0x38, 0x40})},
    };
    for (const Case& c : cases) {
        // The buffer is filled with 0xAA and written at offset 1, so the check of msg[0] catches a
        // write before the offset.
        CByteArray msg(5, 0xAA);
        if (c.wide)
            Put21Bit(c.value, 1, msg);
        else
            Put14Bit(c.value, 1, msg);
        CByteArray got(msg.begin() + 1, msg.begin() + 1 + static_cast<long>(c.bytes.size()));
        EXPECT_EQ(got, c.bytes) << c.value;
        EXPECT_EQ(msg[0], 0xAA);
    }
}
