#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <unistd.h>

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
