#pragma once
#include <string>

// Names inside files and on the wire are single bytes, read as Latin-1. Texts handed to the
// user interface and paths are UTF-8: a name becomes part of either through this conversion.
std::string Latin1ToUtf8(const std::string& latin1);
