// "blk.ini": the names of the PC speaker type table, one per line, CR LF on every system.
#include <cstring>

#include "link/FennickApp.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/Trace.h"
#include "speakers/SafeName.h"

namespace {

const char* const BLK_INI = "blk.ini";
const char* const BLK_INI_HEADER = "# BLK.INI - DO NOT EDIT!";
const std::string FREE_SLOT_NAME(16, ' ');
// The list is read with a line buffer of 80 characters: at most 79 per read.
constexpr size_t LINE_PIECE_MAX = 79;
// The header and at most 121 further pieces are read, none longer than 80 bytes in the file.
constexpr size_t BLK_INI_READ_MAX = 123 * 80;

// Reads the text as a text-mode stream does: CR LF becomes LF; then hands out pieces of at
// most 79 characters that end after the first LF.
class LineReader {
public:
    explicit LineReader(const std::vector<uint8_t>& bytes)
    {
        m_text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue;
            m_text.push_back(static_cast<char>(bytes[i]));
        }
    }

    // Next piece as a C string sees it (up to its first NUL); false at the end of the text.
    bool Next(std::string& line)
    {
        if (m_pos >= m_text.size())
            return false;
        size_t len = 0;
        while (m_pos + len < m_text.size() && len < LINE_PIECE_MAX) {
            ++len;
            if (m_text[m_pos + len - 1] == '\n')
                break;
        }
        line.assign(m_text, m_pos, len);
        line.resize(std::strlen(line.c_str()));
        m_pos += len;
        return true;
    }

private:
    std::string m_text;
    size_t m_pos = 0;
};

} // namespace

void CFennickApp::WriteBlkIni()
{
    DebugTrace("CApp::WriteBlkIni\n");

    std::string text = std::string(BLK_INI_HEADER) + "\r\n";
    int count = 0;
    for (int i = 0; i < BLK_SLOTS; ++i) {
        if (m_strBlkName[i] == FREE_SLOT_NAME)
            break;
        // The safe form keeps each name on one line and still names its file.
        std::string name = SafeSpeakerName(m_strBlkName[i]);
        name.resize(16, ' ');
        text += name + "\r\n";
        ++count;
    }
    text += "# END (" + std::to_string(count) + ") FILTERS\r\n";

    if (!WriteFileReplace(GetProgramFolder() + BLK_INI, text.data(), text.size())) {
        MessageBoxId(m_Ui, 61238, MB_OK | MB_ICONHAND);
        return;
    }
    DebugTrace("CApp::File \"%s\" written\n", BLK_INI);
}

void CFennickApp::ReadBlkIni()
{
    DebugTrace("CApp::ReadBlkIni\n");
    const std::string path = GetProgramFolder() + BLK_INI;
    DebugTrace("Applikation sucht %s\n", path.c_str());

    std::vector<uint8_t> bytes;
    if (ReadRegularFile(path, BLK_INI_READ_MAX, bytes) == ReadResult::CannotOpen) {
        DebugTrace("CApp::Could not load \"%s\",\n", BLK_INI);
        return;
    }

    LineReader reader(bytes);
    std::string line;
    if (!reader.Next(line) || line != std::string(BLK_INI_HEADER) + "\n") {
        DebugTrace("CApp::Invalid \"%s\" file.\n", BLK_INI);
        return;
    }

    for (int i = 0; i < BLK_SLOTS; ++i) {
        if (!reader.Next(line) || line.compare(0, 2, "# ") == 0)
            break;
        if (!line.empty())
            line.pop_back();
        line.append(16, ' ');
        m_strBlkName[i] = line.substr(0, 16);
    }
    DebugTrace("CApp:: \"%s\" read.\n", BLK_INI);
}
