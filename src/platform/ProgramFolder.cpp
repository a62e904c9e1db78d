#include "platform/ProgramFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/Trace.h"
#include "platform/UiServices.h"

std::string FolderOfPath(const std::string& path)
{
    auto pos = path.rfind('/');
    if (pos == std::string::npos)
        return "./";
    return path.substr(0, pos + 1);
}

#ifndef FENNICK_INSTALLED_MARK
#error "FENNICK_INSTALLED_MARK names the file of the program's own that the package installs"
#endif
const char* const INSTALLED_MARK = FENNICK_INSTALLED_MARK;

namespace {

bool IsSet(const char* value)
{
    return value && *value;
}

bool IsAbsolute(const char* value)
{
    return value && value[0] == '/';
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string RunningExecutable()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The home folder: HOME as written when it is absolute, else `account` (the password
// database's) when that is, else "/". A relative HOME would name another folder in each
// start folder.
std::string HomeFrom(const char* home, const std::string& account)
{
    if (IsAbsolute(home))
        return home;
    return IsAbsolute(account.c_str()) ? account : std::string("/");
}

std::string AccountHome()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::string();
    return found->pw_dir;
}

// Makes `folder` and the folders above it that are missing (mode 0700 before the umask).
FolderMade MakeFolders(const std::string& folder)
{
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            DebugTrace("CApp::Program folder %s not made (errno %d)\n", part.c_str(), error);
            return FolderMade{part, error};
        }
    }
    // Something else of that name may stand there: a file, a link to nowhere.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return FolderMade{folder, errno};
    if (!S_ISDIR(st.st_mode))
        return FolderMade{folder, ENOTDIR};
    return FolderMade{};
}

} // namespace

bool IsInstalledExecutable(const std::string& executable)
{
    const std::string folder = FolderOfPath(executable);  // ".../bin/"
    if (folder.size() < 5 || folder.compare(folder.size() - 5, 5, "/bin/") != 0)
        return false;
    const std::string prefix = folder.substr(0, folder.size() - 4);
    struct stat st;
    return ::stat((prefix + INSTALLED_MARK).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ProgramFolderInputs CurrentProgramFolderInputs()
{
    // Where the program runs from is decided once: a package removed or upgraded while it
    // runs does not move its folder beside the executable.
    struct Place {
        std::string executable;
        bool installed;
    };
    static const Place place = [] {
        const std::string executable = RunningExecutable();
        return Place{executable, !executable.empty() && IsInstalledExecutable(executable)};
    }();
    ProgramFolderInputs in;
    in.executable = place.executable;
    in.installed = place.installed;
    in.fennickHome = std::getenv("FENNICK_HOME");
    in.dataHome = std::getenv("XDG_DATA_HOME");
    in.home = std::getenv("HOME");
    if (in.installed && !IsAbsolute(in.dataHome) && !IsAbsolute(in.home))
        in.accountHome = AccountHome();
    return in;
}

std::string ProgramFolderFor(const ProgramFolderInputs& in)
{
    if (IsSet(in.fennickHome))
        return WithSlash(AbsolutePath(in.fennickHome));
    if (!in.installed) {
        if (in.executable.empty())
            return WithSlash(AbsolutePath("./"));
        return FolderOfPath(in.executable);
    }
    // An unset or relative XDG_DATA_HOME counts as unset; so does a relative HOME.
    const std::string data = IsAbsolute(in.dataHome)
                                 ? std::string(in.dataHome)
                                 : WithSlash(HomeFrom(in.home, in.accountHome)) + ".local/share";
    return WithSlash(data) + "Tarvon/Fennick/";
}

std::string GetProgramFolder()
{
    return ProgramFolderFor(CurrentProgramFolderInputs());
}

FolderMade MakeInstalledProgramFolder(const ProgramFolderInputs& in)
{
    if (!in.installed || IsSet(in.fennickHome))
        return FolderMade{};
    const std::string folder = ProgramFolderFor(in);
    FolderMade made = MakeFolders(folder.substr(0, folder.size() - 1));
    for (const char* sub : {"Speakers", "Programs"})
        if (made.error == 0)
            made = MakeFolders(folder + sub);
    return made;
}

std::string FolderNotMadeText(const std::string& programFolder, const FolderMade& made)
{
    return "The program folder could not be made:\n" + programFolder + "\n\n" + made.folder +
           ": " + std::generic_category().message(made.error) +
           "\n\nSpeaker types and programs cannot be stored there.";
}

bool PrepareProgramFolder(const ProgramFolderInputs& in, IUiServices& ui)
{
    const FolderMade made = MakeInstalledProgramFolder(in);
    if (made.error == 0)
        return true;
    ui.MessageBox(FolderNotMadeText(ProgramFolderFor(in), made), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return HomeFrom(home, IsAbsolute(home) ? std::string() : AccountHome());
}

std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config))
        return config;
    return WithSlash(HomeFolder()) + ".config";
}

std::string ExistingFolderOrHome(const std::string& folder)
{
    struct stat st;
    if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return folder;
    return HomeFolder();
}

namespace {

// The current folder, or "" when it cannot be told (it was removed).
std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// The real path of an existing folder, "" when it cannot be resolved.
std::string RealFolder(const std::string& folder)
{
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string result(real);
    std::free(real);
    return result;
}

// The components of an absolute path. Empty and "." components name nothing; ".." stays
// for the kernel (through a linked folder it leads to the real folder's parent), except
// right below the root, whose ".." is the root itself.
struct PathParts {
    std::vector<std::string> names;
    size_t afterLastUp = 0;     // names up to and including the last ".."
    bool endsAsFolder = false;  // a trailing '/' or "."
};

PathParts SplitAbsolute(const std::string& full)
{
    PathParts parts;
    for (size_t start = 0; start <= full.size();) {
        size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        std::string name = full.substr(start, end - start);
        start = end + 1;
        parts.endsAsFolder = name.empty() || name == ".";
        if (parts.endsAsFolder || (name == ".." && parts.names.empty()))
            continue;
        parts.names.push_back(std::move(name));
        if (parts.names.back() == "..")
            parts.afterLastUp = parts.names.size();
    }
    return parts;
}

std::string JoinNames(const std::vector<std::string>& names, size_t first, size_t last)
{
    std::string joined;
    for (size_t i = first; i < last; ++i)
        joined += "/" + names[i];
    return joined;
}

} // namespace

std::string AbsolutePath(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        const std::string current = CurrentFolder();
        if (current.empty())
            return path;
        full = full.empty() ? current : current + "/" + full;
    }
    const PathParts parts = SplitAbsolute(full);
    // Up to its last "..", the path names a folder: its real path where it exists.
    std::string clean;
    size_t first = 0;
    if (parts.afterLastUp > 0) {
        const std::string real = RealFolder(JoinNames(parts.names, 0, parts.afterLastUp));
        if (!real.empty()) {
            clean = real == "/" ? std::string() : real;
            first = parts.afterLastUp;
        }
    }
    clean += JoinNames(parts.names, first, parts.names.size());
    if (clean.empty())
        return "/";
    // A trailing separator asks for a folder: it stays, as the kernel judges it.
    if (parts.endsAsFolder && first < parts.names.size())
        clean += '/';
    return clean;
}

bool NamesSameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return AbsolutePath(a) == AbsolutePath(b);
}

std::string FileNameOfPath(const std::string& path)
{
    const size_t pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}
