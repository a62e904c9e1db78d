#pragma once
#include <string>

// The program folder: FENNICK_HOME when set (made absolute), else the folder of the running
// executable. Always absolute and ending with '/'.
std::string GetProgramFolder();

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
