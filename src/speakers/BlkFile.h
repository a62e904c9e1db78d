#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Protocol.h"

// Size of the fixed fields of block 1 up to the end of the speaker type name.
constexpr int BLK_NAME_OFFSET = 7;
constexpr int BLK_NAME_LEN = 16;
constexpr int BLK_MIN_IMAGE = BLK_NAME_OFFSET + BLK_NAME_LEN;

// Checks a speaker type file image. Returns nullptr when it is valid, else the trace text of
// the first failing check. Reads nothing outside [image, image + size).
const char* CheckBlkImage(const uint8_t* image, size_t size);

// Speaker type names are equal when their characters up to the first NUL (or their end) are.
bool BlkNamesEqual(const std::string& a, const std::string& b);

// The first 16 characters of a name (all of it when shorter).
std::string First16(const std::string& name);

// What the Speakers folder holds at `path`, the stored copy's path of speaker type `name`.
enum class StoredBlk {
    None,   // no regular file
    Kept,   // a file kept as it is: this speaker type's, or no valid speaker type file
    Other,  // another speaker type's file: their names differ, their file names do not
};
StoredBlk FindStoredBlk(const std::string& name, const std::string& path);

// The message of a speaker type file that cannot be stored at `path`.
std::string StoreBlkFailedText(const std::string& path);

// BLK_FILT for channel n carrying `image` (at most BLK_FILE_MAX bytes): 2N + 7 bytes.
CByteArray MakeBlkFilt(int n, const CByteArray& image);
