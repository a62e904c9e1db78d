/*
 * Builds the controller wire format: a 7-bit additive checksum, values split into 7-bit bytes,
 * commands with the channel added to their status base, and the SysEx frame around a filled
 * message.
 */
#include "link/Protocol.h"

int CalcChecksum(int count, const uint8_t* message)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += message[i];
    // Example: F0 01 0B sums to 0xFC, giving 0x7C; bit 7 is always clear.
    return sum & 0x7F;
}

int CalcChecksum(int count, const CByteArray& message)
{
    return CalcChecksum(count, message.data());
}

void Put14Bit(int value, int pos, CByteArray& message)
{
    message[pos] = static_cast<uint8_t>(value / 128);
    message[pos + 1] = static_cast<uint8_t>(value % 128);
}

void Put21Bit(int value, int pos, CByteArray& message)
{
    // Example 20000 gives 1, 28, 32, since 1 × 16384 + 28 × 128 + 32 = 20000.
    message[pos] = static_cast<uint8_t>(value / 16384);
    message[pos + 1] = static_cast<uint8_t>((value & 0x3F80) >> 7);
    message[pos + 2] = static_cast<uint8_t>(value % 128);
}

CByteArray MakeCommand2(int n, uint8_t code)
{
    return CByteArray{static_cast<uint8_t>(CMD2_BASE + n), code};
}

CByteArray MakeCommand3(int n, uint8_t param, uint8_t value)
{
    return CByteArray{static_cast<uint8_t>(CMD3_BASE + n), param, value};
}

void FrameSysex(CByteArray& msg, int n, uint8_t command)
{
    const int length = static_cast<int>(msg.size());
    msg[0] = SYSEX_START;
    msg[1] = static_cast<uint8_t>(n);
    msg[2] = command;
    // The head is written first because the checksum covers it.
    msg[length - 2] = static_cast<uint8_t>(CalcChecksum(length - 2, msg));
    msg[length - 1] = SYSEX_END;
}
