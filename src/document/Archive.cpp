/*
 * Encodes and decodes the program file's byte stream. Stored values are appended to a growing
 * buffer, while loading walks a caller-owned byte range through Take, which bounds every read and
 * records the first error. Once an error is set, every later read fails at once, so a caller can
 * run a whole sequence of reads and check Error() only at the end.
 */
#include "document/Archive.h"

CArchive::CArchive(const uint8_t* data, size_t size) : m_bStoring(false), m_in(data), m_size(size)
{
}

void CArchive::WriteU32(uint32_t v)
{
    // Least significant byte first, so 0x12345678 is written as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        m_out.push_back(static_cast<uint8_t>(v >> shift));
}

void CArchive::WriteString(const std::string& s)
{
    const size_t len = s.size();
    if (len < 0xFF) {
        m_out.push_back(static_cast<uint8_t>(len));
    } else if (len < 0xFFFE) {
        m_out.push_back(0xFF);
        m_out.push_back(static_cast<uint8_t>(len));
        m_out.push_back(static_cast<uint8_t>(len >> 8));
    } else {
        m_out.push_back(0xFF);
        m_out.push_back(0xFF);
        m_out.push_back(0xFF);
        WriteU32(static_cast<uint32_t>(len));
    }
    m_out.insert(m_out.end(), s.begin(), s.end());
}

bool CArchive::Take(size_t n, const uint8_t*& p)
{
    if (m_error != ArchiveError::None)
        return false;
    // Written as a subtraction so a huge n cannot overflow; m_pos never passes m_size because it
    // only advances after this check.
    if (n > m_size - m_pos) {
        m_error = ArchiveError::EndOfFile;
        return false;
    }
    p = m_in + m_pos;
    m_pos += n;
    return true;
}

bool CArchive::ReadU32(uint32_t& v)
{
    const uint8_t* p = nullptr;
    if (!Take(4, p))
        return false;
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

bool CArchive::ReadInt(int32_t& v)
{
    uint32_t u = 0;
    if (!ReadU32(u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool CArchive::ReadLength(uint32_t& len, bool& wide)
{
    const uint8_t* p = nullptr;
    wide = false;
    if (!Take(1, p))
        return false;
    if (p[0] < 0xFF) {
        len = p[0];
        return true;
    }
    if (!Take(2, p))
        return false;
    uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    // The bytes FE FF after the first 0xFF mark wide text, whose own length follows in the same
    // one-byte, u16 or u32 scheme.
    if (w == 0xFFFE) {
        wide = true;
        if (!Take(1, p))
            return false;
        if (p[0] < 0xFF) {
            len = p[0];
            return true;
        }
        if (!Take(2, p))
            return false;
        w = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    }
    if (w < 0xFFFF) {
        len = w;
        return true;
    }
    return ReadU32(len);
}

bool CArchive::ReadString(std::string& s)
{
    uint32_t len = 0;
    bool wide = false;
    if (!ReadLength(len, wide))
        return false;
    // Computed in 64 bits so that doubling a u32 length for wide text cannot wrap; for example,
    // 0x80000000 characters need 0x100000000 bytes.
    const uint64_t bytes = wide ? uint64_t(len) * 2 : uint64_t(len);
    // The length is checked against what is left before anything is allocated.
    if (bytes > m_size - m_pos) {
        m_error = ArchiveError::EndOfFile;
        return false;
    }
    const uint8_t* p = nullptr;
    Take(static_cast<size_t>(bytes), p);
    if (!wide) {
        s.assign(reinterpret_cast<const char*>(p), len);
        return true;
    }
    s.clear();
    s.reserve(len);
    for (uint32_t k = 0; k < len; ++k) {
        const unsigned ch = unsigned(p[2 * k]) | unsigned(p[2 * k + 1]) << 8;
        s.push_back(ch <= 0xFF ? static_cast<char>(ch) : '?');
    }
    return true;
}
