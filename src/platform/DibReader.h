#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most of a bitmap file that is read: a 4096 x 4096 picture of 32 bits per pixel with its
// headers and a full colour table. A file that promises more reads as no bitmap.
constexpr size_t DIB_FILE_MAX = 14 + 40 + 256 * 4 + size_t(4096) * 4096 * 4;

// A Windows bitmap file (14-byte file header, 40-byte info header, colour table, pixels)
// read into memory. Every length from the file is checked against the bytes present:
// a file is refused rather than read past its end or its info header block.
class CDibData {
public:
    struct PaletteEntry {
        uint8_t red, green, blue, flags;
    };

    // Replaces the picture with the one in `data`; false (and an empty picture) when the
    // bytes are not a readable Windows bitmap.
    bool Read(const uint8_t* data, size_t size);
    bool Read(const std::vector<uint8_t>& data) { return Read(data.data(), data.size()); }
    void Clear();
    bool IsEmpty() const { return m_info.empty(); }

    int32_t Width() const;
    int32_t Height() const;
    int BitCount() const;
    uint32_t Compression() const;
    uint32_t ImageBytes() const { return m_dwImageBytes; }
    int ColorTableEntries() const { return m_nColorTableEntries; }
    // The colour table entry i (blue, green, red, reserved in the file).
    PaletteEntry ColorTableEntry(int i) const;
    // The logical palette made from the colour table (empty without colour table).
    const std::vector<PaletteEntry>& Palette() const { return m_palette; }
    // The info header block: the 40-byte info header and what follows up to the pixels.
    const std::vector<uint8_t>& InfoBlock() const { return m_info; }
    const std::vector<uint8_t>& Bits() const { return m_bits; }

    // Colour table size for a bit count when the colours-used field is 0.
    static int DefaultColorTableSize(int bitCount);
    // Bytes per row, padded to whole 4-byte words (width x bits taken as unsigned 32-bit).
    static uint32_t RowBytes(int32_t width, int bitCount);

private:
    bool Fail();

    std::vector<uint8_t> m_info;
    std::vector<uint8_t> m_bits;
    uint32_t m_dwImageBytes = 0;
    int m_nColorTableEntries = 0;
    std::vector<PaletteEntry> m_palette;
};
