#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes `size` bytes to `path` through a temporary file in the same folder that is renamed
// over `path` only when completely written, so a failure never leaves a partial or emptied
// file. Returns false on any failure (the old file, if any, stays as it was).
bool WriteFileReplace(const std::string& path, const void* data, size_t size);

enum class StoreResult { Written, Exists, Failed };

// The same, but an existing file of that path (or any entry of that name) is never replaced.
StoreResult WriteFileNoReplace(const std::string& path, const void* data, size_t size);

// True when `path` can be opened for reading.
bool FileOpensForReading(const std::string& path);

// Reads a regular file of at most `maxSize` bytes. Result: 1 read, 0 cannot be opened,
// -1 larger than maxSize.
int ReadSmallFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes);

// Reads at most the first `maxBytes` bytes of a regular file; false when it cannot be opened.
bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);
