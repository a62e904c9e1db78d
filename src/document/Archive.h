#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What went wrong in an archive; the first error sticks.
enum class ArchiveError {
    None,
    EndOfFile,  // a value or a text runs past the end of the data
};

// The program file's archive: little-endian u32 values and length-prefixed 8-bit texts.
// Storing appends to a buffer; loading reads from bytes in memory and never reads or
// allocates past them. Errors are recorded, never thrown.
class CArchive {
public:
    // An archive for storing.
    CArchive() = default;
    // An archive for loading `size` bytes at `data` (kept by the caller while it is used).
    CArchive(const uint8_t* data, size_t size);

    bool IsStoring() const { return m_bStoring; }
    bool IsLoading() const { return !m_bStoring; }

    void WriteU32(uint32_t v);
    void WriteInt(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    // Length below 255: one byte; up to 65533: 0xFF and a u16; longer: 0xFF 0xFFFF and a u32.
    void WriteString(const std::string& s);
    const std::vector<uint8_t>& Buffer() const { return m_out; }

    // Each returns false (and leaves `v` untouched) once an error has occurred.
    bool ReadU32(uint32_t& v);
    bool ReadInt(int32_t& v);
    // Also reads the wide-character form (0xFF 0xFFFE, then a length, two bytes each);
    // characters above 0xFF become '?'.
    bool ReadString(std::string& s);

    ArchiveError Error() const { return m_error; }
    size_t Position() const { return m_pos; }

private:
    bool Take(size_t n, const uint8_t*& p);
    bool ReadLength(uint32_t& len, bool& wide);

    bool m_bStoring = true;
    std::vector<uint8_t> m_out;
    const uint8_t* m_in = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    ArchiveError m_error = ArchiveError::None;
};
