#include "platform/ProgramFolder.h"

#include <cerrno>
#include <cstdlib>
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
        std::string folder(home);
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "./";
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

} // namespace

std::string AbsolutePath(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        const std::string current = CurrentFolder();
        if (current.empty())
            return path;
        full = current + "/" + full;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean;
    for (const std::string& part : parts)
        clean += "/" + part;
    return clean.empty() ? std::string("/") : clean;
}

std::string FileNameOfPath(const std::string& path)
{
    const size_t pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}
