#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every file the program reads goes through ReadRegularFile, every file it writes through
// WriteFileReplace or WriteFileNoReplace.

enum class ReadResult { Read, CannotOpen, TooLarge };

// Reads a regular file of at most `maxSize` bytes into `bytes`. The path is looked at before
// it is opened: what is not a regular file (a FIFO, a device, a folder) is never opened and
// counts as a file that cannot be opened, and the file opened must still be the one looked
// at. TooLarge: the file holds more than `maxSize` bytes; `bytes` then holds the first
// `maxSize` of them, and no more than one byte beyond them was read.
ReadResult ReadRegularFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes);

// Writes `size` bytes to `path`. A symbolic link at `path` is followed: the file it points to
// is written and the link stays. Returns false on any failure; the old file, if any, then
// holds its old content.
// - A target that is not a regular file, or that the user may not write, is refused: nothing
//   on disk changes.
// - An ordinary file is replaced by a temporary file in the same folder, renamed over it only
//   when completely written; the folder is synced afterwards. The file keeps its mode, owner,
//   group, extended attributes (its ACL among them) and the inode flags that belong to it
//   (nodump, noatime, sync and the like); a new one gets 0666 less the umask.
// - Where a rename would change the owner, group, extended attributes, those inode flags or
//   hard links of the file, the folder takes no new file, or the file is a mount point (a
//   file bind-mounted there), the file is written in place: bytes beyond its old end are
//   written first, and the old bytes are put back when a later step fails.
bool WriteFileReplace(const std::string& path, const void* data, size_t size);

// True when WriteFileReplace would not refuse `path` for what is there: no file yet, or a
// regular file that the user may write.
bool FileMayBeReplaced(const std::string& path);

enum class StoreResult { Written, Exists, Failed };

// Creates `path` with `size` bytes through a temporary file, as WriteFileReplace does; an
// existing file of that path (or any entry of that name) is never replaced.
StoreResult WriteFileNoReplace(const std::string& path, const void* data, size_t size);
