#pragma once
#include <string>

// The program folder: FENNICK_HOME when set (made absolute); else, for an installed program,
// its folder in the user's data folder; else the folder of the running executable. Always
// absolute and ending with '/'.
std::string GetProgramFolder();

// What the program folder is chosen from. A null text is an unset variable.
struct ProgramFolderInputs {
    std::string executable;           // the running executable's real path
    bool installed = false;           // see IsInstalledExecutable
    const char* fennickHome = nullptr;  // FENNICK_HOME
    const char* dataHome = nullptr;     // XDG_DATA_HOME
    const char* home = nullptr;         // HOME
    std::string accountHome;          // the user's home in the password database, or ""
};
ProgramFolderInputs CurrentProgramFolderInputs();
std::string ProgramFolderFor(const ProgramFolderInputs& in);

// True when `executable` lies in a bin/ folder beside the share/ folder that the package
// fills (its desktop entry is there), wherever that tree lies: an installed program, which
// never writes beside its executable. A build tree or a folder of its own is not.
bool IsInstalledExecutable(const std::string& executable);

// At start-up: an installed program without FENNICK_HOME makes its folder in the user's data
// folder, with Speakers/ and Programs/, when they are missing. Anything else makes nothing.
// False when a folder could not be made (traced).
bool MakeInstalledProgramFolder(const ProgramFolderInputs& in);

// The folder part of `path` up to and including its last '/'.
std::string FolderOfPath(const std::string& path);

// Paths are bytes in the file system's encoding; these helpers keep every byte.
// `path` made absolute against the current folder; it names the file the kernel resolves.
// "." and doubled separators are taken out; ".." is never dropped by its text, as a linked
// folder's ".." is the parent of its real folder: the path up to its last ".." becomes the
// real path of that folder where it exists, else ".." stays. Other symbolic links and a
// trailing separator stay as written.
std::string AbsolutePath(const std::string& path);

// True when `a` and `b` name the same file: the same device and inode where both exist,
// else the same absolute path.
bool NamesSameFile(const std::string& a, const std::string& b);

// The last component of `path`: everything after its last '/'.
std::string FileNameOfPath(const std::string& path);
