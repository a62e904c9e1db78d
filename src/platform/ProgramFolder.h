#pragma once
#include <string>

class IUiServices;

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

// The file of the program's own that the package puts below its prefix, beside bin/.
extern const char* const INSTALLED_MARK;

// True when `executable` lies in a bin/ folder beside the share/ folder that the package
// fills (INSTALLED_MARK is there), wherever that tree lies: an installed program, which never
// writes beside its executable. A build tree or a folder of its own is not. The desktop
// entry plays no part: a user may delete it to hide the menu entry.
bool IsInstalledExecutable(const std::string& executable);

// What making the program folder came to: `error` is 0 when every folder is there, else the
// errno of the failure at `folder`.
struct FolderMade {
    std::string folder;
    int error = 0;
};

// At start-up: an installed program without FENNICK_HOME makes its folder in the user's data
// folder, with Speakers/ and Programs/, when they are missing (mode 0700 before the umask).
// Anything else makes nothing.
FolderMade MakeInstalledProgramFolder(const ProgramFolderInputs& in);

// The user's message of a program folder that could not be made: the folder, the one that
// failed and why.
std::string FolderNotMadeText(const std::string& programFolder, const FolderMade& made);

// MakeInstalledProgramFolder, and a message box when a folder could not be made. False then.
bool PrepareProgramFolder(const ProgramFolderInputs& in, IUiServices& ui);

// The user's home folder: HOME as written when it is absolute, else the one of the password
// database, else "/".
std::string HomeFolder();

// The user's configuration folder: XDG_CONFIG_HOME when it is absolute, else .config in the
// home folder. A relative value is invalid and ignored, as the XDG base directories say.
std::string ConfigFolder();

// `folder` when it is an existing folder, else the home folder: a file dialog opens where
// the user can go on.
std::string ExistingFolderOrHome(const std::string& folder);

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
