/*
 * Turns a speaker type name into the single-byte form kept in blk.ini, then into its
 * Latin-1-to-UTF-8 file name, then into its full path under the Speakers folder; each step builds
 * on the one before.
 */
#include "speakers/SafeName.h"

#include "platform/Latin1.h"
#include "platform/ProgramFolder.h"
#include "platform/Trace.h"

namespace {

bool IsTrailingSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool CannotStandInName(unsigned char c)
{
    return c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
}

} // namespace

std::string SafeSpeakerName(const std::string& name)
{
    std::string safe = name.substr(0, name.find('\0'));
    // Trailing white space is removed before the control-byte pass, so "Top\r\n" becomes "Top"
    // rather than "Top__".
    while (!safe.empty() && IsTrailingSpace(static_cast<unsigned char>(safe.back())))
        safe.pop_back();
    for (char& c : safe) {
        if (CannotStandInName(static_cast<unsigned char>(c)))
            c = '_';
    }
    // Only the leading run of dots changes: "..x" gives "__x", while "a.b" stays as it is.
    for (char& c : safe) {
        if (c != '.')
            break;
        c = '_';
    }
    if (safe.compare(0, 2, "# ") == 0 || safe == "#")
        safe[0] = '_';
    if (safe.empty()) {
        DebugTrace("Speaker type name without usable characters, file name %s used.\n",
                   SPEAKER_FALLBACK_NAME);
        safe = SPEAKER_FALLBACK_NAME;
    }
    return safe;
}

std::string SafeSpeakerFileName(const std::string& name)
{
    return Latin1ToUtf8(SafeSpeakerName(name));
}

std::string SpeakerFilePath(const std::string& name, const char* extension)
{
    return GetProgramFolder() + "Speakers/" + SafeSpeakerFileName(name) + extension;
}
