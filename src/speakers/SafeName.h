#pragma once
#include <string>

// Name used for a speaker type file when nothing usable is left of the speaker type name.
constexpr const char* SPEAKER_FALLBACK_NAME = "Unnamed";

// The safe form of a speaker type name, still in single bytes as names are held: the name
// ends at its first NUL; trailing white space is removed; '/', '\' and control bytes become
// '_', and so does every leading '.' and a leading '#' that a blank follows (or that stands
// alone), so the result never leaves the Speakers folder, is never hidden, and is one line of
// "blk.ini" that does not end its list. An empty result becomes SPEAKER_FALLBACK_NAME (traced).
std::string SafeSpeakerName(const std::string& name);

// The file name (without extension) under which a speaker type name is kept in the Speakers
// folder: its safe form with the bytes turned from Latin-1 into the file system's encoding.
std::string SafeSpeakerFileName(const std::string& name);

// Program folder + "Speakers/" + SafeSpeakerFileName(name) + extension (".BLK", ".FNI").
std::string SpeakerFilePath(const std::string& name, const char* extension);
