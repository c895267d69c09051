#pragma once
// Writing a whole file so that a failure never loses what was there before: the bytes go to a new file in the same
// directory, every write, the flush and the close are checked, and only then does the new file take the old one's
// name. On any failure the old file is left as it was and the new one removed.
#include <cstddef>

namespace kelo {

// With a backup path, an existing file at `path` is first moved there (replacing an older backup); if the new file
// then cannot take its place, the backup is moved back. Returns true when every byte reached the file.
bool WriteFileReplacing(const char* path, const void* bytes, size_t count, const char* backupPath = nullptr);

}  // namespace kelo
