#pragma once
#include <string>

// The program folder: FENNICK_HOME when set, else the folder of the running executable.
// Always ends with '/'.
std::string GetProgramFolder();

// The folder part of `path` up to and including its last '/'.
std::string FolderOfPath(const std::string& path);

// Paths are bytes in the file system's encoding; these helpers keep every byte.
// `path` made absolute against the current folder, with ".", ".." and doubled or trailing
// separators taken out by their text (symbolic links are not followed).
std::string AbsolutePath(const std::string& path);

// The last component of `path`: everything after its last '/'.
std::string FileNameOfPath(const std::string& path);
