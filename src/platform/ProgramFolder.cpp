#include "platform/ProgramFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::string FolderOfPath(const std::string& path)
{
    auto pos = path.rfind('/');
    if (pos == std::string::npos)
        return "./";
    return path.substr(0, pos + 1);
}

std::string GetProgramFolder()
{
    const char* home = std::getenv("FENNICK_HOME");
    if (home && *home) {
        std::string folder = AbsolutePath(home);
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return AbsolutePath("./");
    return FolderOfPath(std::string(buffer, static_cast<size_t>(n)));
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
