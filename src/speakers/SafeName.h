#pragma once
#include <string>

// Name used for a speaker type file when nothing usable is left of the speaker type name.
constexpr const char* SPEAKER_FALLBACK_NAME = "Unnamed";

// The file name (without extension) under which a speaker type name is kept in the Speakers
// folder. The name ends at its first NUL; trailing white space is removed; '/', '\' and
// control bytes become '_', and so does every leading '.', so the result never leaves the
// folder and is never hidden. An empty result becomes SPEAKER_FALLBACK_NAME (traced).
std::string SafeSpeakerFileName(const std::string& name);

// Program folder + "Speakers/" + SafeSpeakerFileName(name) + extension (".BLK", ".FNI").
std::string SpeakerFilePath(const std::string& name, const char* extension);
