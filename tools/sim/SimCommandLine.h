#pragma once
// What fennick-sim reads from its command line, and the symbolic link it may make.
#include <string>
#include <vector>

namespace simcli {

// A channel number 1..32 as written ("6"): its index 0..31, or false with `error` set.
bool ParseChannel(const std::string& text, int& channel, std::string& error);

// Channel numbers and ranges separated by commas ("1,6,10-12", "1-32"): their indices in
// order of mention, or false with `error` set. An empty text is no channel at all.
bool ParseChannelList(const std::string& text, std::vector<int>& channels, std::string& error);

// Makes `path` a symbolic link to `target`. Nothing there: the link is made. A symbolic link
// of this user there (a simulator's, also one that is still in use): it is replaced. Anything
// else (a file, a folder, a device, another user's link) stays as it is: false with `error`.
bool MakeLink(const std::string& path, const std::string& target, std::string& error);

// Removes `path` while it is still a symbolic link to `target`; anything else stays.
bool RemoveOwnLink(const std::string& path, const std::string& target);

} // namespace simcli
