#pragma once
// Writing a whole file so that a failure never loses what was there before: the bytes go to a new file in the same
// directory, every write, the flush and the close are checked, and only then does the new file take the old one's
// name. On any failure the old file is left as it was and the new one removed.
#include <cstddef>
#include <string>

namespace kelo {

// With a backup path, an existing file at `path` is first moved there (replacing an older backup); if the new file
// then cannot take its place, the backup is moved back. Returns true when every byte reached the file; otherwise
// false, and `why` (when given) says what went wrong ("permission denied", "folder not found", "is a directory",
// "no space left on device", ...).
// New files are named <path>.tmp<process id>-<n>. A process killed while writing leaves its file behind: each write
// first removes those of processes that no longer run.
bool WriteFileReplacing(const char* path, const void* bytes, size_t count, const char* backupPath = nullptr,
                        std::string* why = nullptr);

// Makes the folder and its missing parents (mode 0700). False when a step fails or the path names something other
// than a folder, with errno telling why (ENOTDIR for a file in the way).
bool MakeFolders(const std::string& path);

// The text of an errno value for a file that could not be written.
std::string WriteFailureText(int error);

}  // namespace kelo
