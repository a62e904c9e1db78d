/*
 * Reads a Windows bitmap from memory into CDibData. Read checks the file header, the 40-byte info
 * header and the colour table against the byte count, then copies the info block, the palette and
 * the pixel bytes into owned vectors. The accessors decode little-endian fields from the copied
 * info block and give 0 when no picture is held. Every failed check goes through Fail, which
 * clears everything, so a refused file leaves an empty picture.
 */
#include "platform/DibReader.h"

#include "platform/Trace.h"

namespace {

constexpr size_t FILE_HEADER_BYTES = 14;
constexpr size_t INFO_HEADER_BYTES = 40;
constexpr int MAX_COLOR_ENTRIES = 256;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

void CDibData::Clear()
{
    m_info.clear();
    m_bits.clear();
    m_dwImageBytes = 0;
    m_nColorTableEntries = 0;
    m_palette.clear();
}

bool CDibData::Fail()
{
    Clear();
    return false;
}

int CDibData::DefaultColorTableSize(int bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

uint32_t CDibData::RowBytes(int32_t width, int bitCount)
{
    // The product wraps in 32 bits. For example, width 10 at 24 bits is 240 bits, which is 7 words
    // plus a remainder, so 8 words and 32 bytes.
    const uint32_t bits = static_cast<uint32_t>(width) * static_cast<uint32_t>(bitCount);
    uint32_t words = bits / 32;
    if (bits % 32)
        ++words;
    return words * 4;
}

int32_t CDibData::Width() const
{
    return m_info.empty() ? 0 : static_cast<int32_t>(U32(&m_info[4]));
}

int32_t CDibData::Height() const
{
    return m_info.empty() ? 0 : static_cast<int32_t>(U32(&m_info[8]));
}

int CDibData::BitCount() const
{
    return m_info.empty() ? 0 : U16(&m_info[14]);
}

uint32_t CDibData::Compression() const
{
    return m_info.empty() ? 0 : U32(&m_info[16]);
}

CDibData::PaletteEntry CDibData::ColorTableEntry(int i) const
{
    // Expects i below ColorTableEntries(); Read made sure that those entries lie inside m_info.
    const uint8_t* q = &m_info[INFO_HEADER_BYTES + 4 * static_cast<size_t>(i)];
    return {q[2], q[1], q[0], 0};
}

bool CDibData::Read(const uint8_t* data, size_t size)
{
    Clear();
    if (size < FILE_HEADER_BYTES || data[0] != 'B' || data[1] != 'M')
        return Fail();
    const uint32_t pixelOffset = U32(data + 10);
    if (pixelOffset < FILE_HEADER_BYTES || pixelOffset > size)
        return Fail();
    const size_t blockBytes = pixelOffset - FILE_HEADER_BYTES;
    const uint8_t* block = data + FILE_HEADER_BYTES;
    // A first header field other than 40 marks a different header format, which is refused.
    if (blockBytes >= 4 && U32(block) != INFO_HEADER_BYTES) {
        DebugTrace("Not a valid Windows bitmap -- probably an OS/2 bitmap\n");
        return Fail();
    }
    if (blockBytes < INFO_HEADER_BYTES)
        return Fail();

    const int32_t width = static_cast<int32_t>(U32(block + 4));
    const int32_t height = static_cast<int32_t>(U32(block + 8));
    const int bitCount = U16(block + 14);
    const uint32_t colorsUsed = U32(block + 32);
    uint64_t imageBytes = U32(block + 20);
    // A zero size field means the size is computed from the rows: 10 x 5 pixels at 24 bits gives
    // 32 x 5 = 160 bytes.
    if (imageBytes == 0) {
        if (height < 0)
            return Fail();  // top-down rows: the computed size would be negative
        imageBytes = uint64_t(RowBytes(width, bitCount)) * uint64_t(height);
    }
    if (colorsUsed > MAX_COLOR_ENTRIES)
        return Fail();
    // With colours-used at 0 the bit count decides: 8 bits gives 256 entries, and 24 bits gives
    // none.
    const int entries = colorsUsed ? static_cast<int>(colorsUsed) : DefaultColorTableSize(bitCount);
    if (blockBytes < INFO_HEADER_BYTES + 4 * size_t(entries))
        return Fail();
    // pixelOffset <= size was checked above, so this subtraction cannot wrap.
    if (imageBytes > size - pixelOffset)
        return Fail();  // the file is shorter than its header promises

    m_info.assign(block, block + blockBytes);
    m_dwImageBytes = static_cast<uint32_t>(imageBytes);
    m_nColorTableEntries = entries;
    if (entries > 0) {
        DebugTrace("CDib::MakePalette -- m_nColorTableEntries = %d\n", entries);
        for (int i = 0; i < entries; ++i)
            m_palette.push_back(ColorTableEntry(i));
    }
    m_bits.assign(data + pixelOffset, data + pixelOffset + imageBytes);
    return true;
}
