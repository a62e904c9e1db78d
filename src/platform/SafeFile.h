#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every file the program reads goes through ReadRegularFile, every file it writes through
// WriteFileReplace or WriteFileNoReplace.

enum class ReadResult { Read, CannotOpen, TooLarge };

// Reads a regular file of at most `maxSize` bytes into `bytes`. Opening never blocks, and
// what is not a regular file (a FIFO, a device, a folder) counts as a file that cannot be
// opened. TooLarge: the file holds more than `maxSize` bytes; `bytes` then holds the first
// `maxSize` of them, and no more than one byte beyond them was read.
ReadResult ReadRegularFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes);

// Writes `size` bytes to `path` through a temporary file in the same folder that is renamed
// over the target only when completely written, so a failure never leaves a partial or
// emptied file. A symbolic link at `path` is followed: the file it points to is replaced and
// the link stays. An existing file keeps its mode; a new one gets 0666 less the umask.
// Returns false on any failure (the old file, if any, stays as it was).
bool WriteFileReplace(const std::string& path, const void* data, size_t size);

enum class StoreResult { Written, Exists, Failed };

// The same, but an existing file of that path (or any entry of that name) is never replaced.
StoreResult WriteFileNoReplace(const std::string& path, const void* data, size_t size);

// True when `path` can be opened for reading (without blocking).
bool FileOpensForReading(const std::string& path);
