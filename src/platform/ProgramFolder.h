#pragma once
#include <string>

// The program folder: FENNICK_HOME when set, else the folder of the running executable.
// Always ends with '/'.
std::string GetProgramFolder();

// The folder part of `path` up to and including its last '/'.
std::string FolderOfPath(const std::string& path);
