#pragma once
#include <cstdint>
#include <vector>

// One complete command as bytes, exactly the message's length.
using CByteArray = std::vector<uint8_t>;

// SysEx commands (byte 2 of a SysEx message).
enum : uint8_t {
    DAT_SETUP = 0x00,
    DAT_GRUND = 0x02,
    DAT_RELOAD = 0x03,
    BLK_FILT = 0x04,
    BLK_FILT_RELOAD = 0x05,
    TXT_FILT = 0x06,
    DAT_PEQ = 0x09,
    LEV_PEQ = 0x0A,
    IS_ALIVE_ADVANCED = 0x0B,
    ALIVE_ADVANCED = 0x0C,
    INIT_PEQ = 0x0E,
};

// SysEx message lengths.
enum : int {
    LEN_DAT_SETUP = 54,
    LEN_DAT_GRUND = 22,
    LEN_TXT_FILT = 24,
    LEN_DAT_PEQ = 12,
    LEN_LEV_PEQ = 37,
    LEN_IS_ALIVE_ADVANCED = 8,
    LEN_ALIVE_ADVANCED = 7,
    LEN_INIT_PEQ = 129,
};

// Two-byte commands: 0xC0 + channel, code.
enum : uint8_t {
    BEF_IS_ALIVE = 0x14,
    BEF_LD_SETUP = 0x15,
    BEF_PANIK = 0x16,
    BEF_ACK = 0x19,
    BEF_DOUBLE = 0x1A,
    BEF_FILT_END = 0x1C,
};

// Three-byte commands: 0x80 + channel, parameter, value.
enum : uint8_t {
    BEF_PARAM_MASTER_LEVEL = 0x00,   // 0x01..0x03 Bass, Mid, High level
    BEF_PARAM_MASTER_DELAY = 0x04,   // 0x04 high, 0x05 low; bands at 0x06, 0x08, 0x0A
    BEF_PARAM_MUTE = 0x0C,
    BEF_PARAM_PHASE = 0x0D,
    BEF_PARAM_SPEAKER = 0x0E,
    BEF_PARAM_HICUT = 0x0F,
    BEF_LD_BLK_FILT = 0x14,
    BEF_LD_TXT_FILT = 0x15,
    BEF_LIMTEMP = 0x17,
    BEF_ERROR = 0x18,
    BEF_FILT_ERROR = 0x19,
    BEF_ALIVE = 0x1A,
    BEF_PARAM_EQ_GAIN = 0x1C,
    BEF_AUTO_SETUP = 0x1E,
    BEF_PARAM_CONFIG = 0x21,
    BEF_PARAM_EQ_BAND = 0x22,        // 0x22..0x40 bands 0..30
};

// Status bytes and single test bytes.
enum : uint8_t {
    SYSEX_START = 0xF0,
    SYSEX_END = 0xF7,
    CMD3_BASE = 0x80,
    CMD2_BASE = 0xC0,
    TEST_MIDI_LOOP = 0xFB,
    SETUP_TOKEN = 0xFC,
    TEST_RS232 = 0xFD,
};

// Largest speaker type file image.
constexpr int BLK_FILE_MAX = 8000;

// Two-byte command: 0xC0 + channel, code.
CByteArray MakeCommand2(int n, uint8_t code);
// Three-byte command: 0x80 + channel, parameter, value.
CByteArray MakeCommand3(int n, uint8_t param, uint8_t value);
// Completes a SysEx message sized to its length and filled with its data: the head
// (0xF0, channel, command), the checksum over everything before it, and the end byte.
void FrameSysex(CByteArray& msg, int n, uint8_t command);

// Sum of the first `count` bytes, AND 0x7F.
int CalcChecksum(int count, const CByteArray& message);
int CalcChecksum(int count, const uint8_t* message);
// value / 128 at pos, value % 128 at pos + 1.
void Put14Bit(int value, int pos, CByteArray& message);
// value / 16384, (value AND 0x3F80) >> 7, value % 128 at pos .. pos + 2.
void Put21Bit(int value, int pos, CByteArray& message);
