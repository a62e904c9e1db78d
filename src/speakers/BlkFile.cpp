/*
 * Checks a .BLK image's layout: two blocks, each starting with a big-endian 16-bit length, 0x85 at
 * offset 2 and the block number at offset 4, the second block ending exactly at the image's end.
 * Speaker names are compared only up to a first NUL.
 */
#include "speakers/BlkFile.h"

namespace {

size_t Be16(const uint8_t* p)
{
    return static_cast<size_t>(p[0]) << 8 | p[1];
}

std::string UpToNul(const std::string& s)
{
    return s.substr(0, s.find('\0'));
}

} // namespace

const char* CheckBlkImage(const uint8_t* image, size_t size)
{
    static const char* const TOO_SHORT = "BLK-Datei ist zu kurz für ihre festen Felder.\n";
    if (size < static_cast<size_t>(BLK_MIN_IMAGE))
        return TOO_SHORT;
    // Block 1's length, which is also where block 2 starts.
    const size_t l1 = Be16(image);
    if (l1 > size)
        return "BLK-Datei ist kleiner als Block 1 sein sollte.\n";
    if (image[2] != 0x85)
        return "BLK-Datei-Kennung 0x85 in Block 1 falsch.\n";
    if (image[4] != 0x01)
        return "BLK-Datei-Kennung 0x01 in Block 1 falsch.\n";
    // Block 2 needs its five header bytes within the image.
    if (l1 + 5 > size)
        return TOO_SHORT;
    // For example, a 100-byte image whose block 1 is 60 bytes needs a block 2 length of 40.
    if (l1 + Be16(image + l1) != size)
        return "BLK-Datei ist nicht so groß wie sie sein sollte.\n";
    if (image[l1 + 2] != 0x85)
        return "BLK-Datei-Kennung 0x85 in Block 2 falsch.\n";
    if (image[l1 + 4] != 0x02)
        return "BLK-Datei-Kennung 0x02 in Block 2 falsch.\n";
    return nullptr;
}

bool BlkNamesEqual(const std::string& a, const std::string& b)
{
    return UpToNul(a) == UpToNul(b);
}

std::string First16(const std::string& name)
{
    return name.substr(0, BLK_NAME_LEN);
}
