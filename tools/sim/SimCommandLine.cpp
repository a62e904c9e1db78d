#include "SimCommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SimChain.h"

namespace simcli {

namespace {

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool ParseChannel(const std::string& text, int& channel, std::string& error)
{
    if (!AllDigits(text)) {
        error = "\"" + text + "\" is not a channel number";
        return false;
    }
    const int number = std::stoi(text);
    if (number < 1 || number > SimChain::CHANNELS) {
        error = "channel " + text + " out of 1..32";
        return false;
    }
    channel = number - 1;
    return true;
}

bool ParseChannelList(const std::string& text, std::vector<int>& channels, std::string& error)
{
    std::vector<int> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t dash = item.find('-');
        int first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!ParseChannel(item, first, error))
                return false;
            last = first;
        } else if (!ParseChannel(item.substr(0, dash), first, error) ||
                   !ParseChannel(item.substr(dash + 1), last, error)) {
            error = "in \"" + item + "\": " + error;
            return false;
        } else if (last < first) {
            error = "the range \"" + item + "\" runs backwards";
            return false;
        }
        for (int n = first; n <= last; ++n)
            found.push_back(n);
        if (end == text.size())
            break;
        start = end + 1;
        if (start == text.size()) {
            error = "\"" + text + "\" ends with a comma";
            return false;
        }
    }
    channels = std::move(found);
    return true;
}

bool MakeLink(const std::string& path, const std::string& target, std::string& error)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT && ::symlink(target.c_str(), path.c_str()) == 0)
            return true;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISLNK(st.st_mode)) {
        error = path + " is not a symbolic link; it is left as it is";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = path + " is another user's symbolic link; it is left as it is";
        return false;
    }
    // The new link is made beside the old one and takes its place in one step.
    const std::string fresh = path + ".new-" + std::to_string(::getpid());
    if (::symlink(target.c_str(), fresh.c_str()) != 0) {
        error = fresh + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

bool RemoveOwnLink(const std::string& path, const std::string& target)
{
    std::string points(target.size() + 1, '\0');  // one more: a longer target shows
    const ssize_t got = ::readlink(path.c_str(), points.data(), points.size());
    if (got < 0 || points.substr(0, static_cast<size_t>(got)) != target)
        return false;
    return ::unlink(path.c_str()) == 0;
}

} // namespace simcli
