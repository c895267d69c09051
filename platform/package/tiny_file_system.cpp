/*
 * Keeps the process-wide list of mounted packages, newest first, and reads entries out of them.
 * MountPackage opens a TinyFileSystem, which reads, deciphers and validates the directory, sorts
 * it by name, and is then put at the front of the list. ReadPackagedFile walks that list, finds
 * the entry by binary search, and reads it either raw or through InflateFileRange. It then
 * deciphers "ENCR" contents. Each read reopens the package file at mount offset plus entry offset.
 * A reloader callback stands in for mounting when the path is null.
 */
#include "platform/package/tiny_file_system.h"

#include "platform/package/my_file.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// 256 KiB each for the input and output buffers of InflateFileRange.
constexpr uint32_t kInflateChunk = 256 * 1024;
// Deflate cannot expand data more than about 1032:1; a record claiming more is corrupt.
constexpr uint64_t kMaxInflateRatio = 1032;

// A function-local static, so the list exists on first use no matter the order of static
// initialization.
std::vector<std::unique_ptr<TinyFileSystem>>& PackageList() {
    static std::vector<std::unique_ptr<TinyFileSystem>> list;
    return list;
}

std::function<void()>& PackageListReloader() {
    static std::function<void()> reload;
    return reload;
}

bool LessByName(const PackageEntry& a, const PackageEntry& b) { return ComparePackageNames(a.name, b.name) < 0; }

}  // namespace

bool TinyFileSystem::Open(const char* path, uint64_t offset, std::string* why) {
    // Clearing entries_ and setting path_ before any check means a failed Open leaves no stale
    // directory behind.
    entries_.clear();
    path_ = path ? path : "";
    if (!path) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        if (why) *why = MyFile::FailureText(errno);
        return false;
    }
    const char* problem = "cannot be read";
    struct stat info;
    // A directory gets its own message, because fopen in "rb" mode can succeed on a directory on
    // POSIX systems.
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        problem = "is a directory";
    } else if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ftello(file);
        if (end >= 0) problem = ReadDirectory(file, uint64_t(end), offset);
    }
    std::fclose(file);
    if (problem) {
        entries_.clear();
        if (why) *why = problem;
        return false;
    }
    // mountOffset_ is set only once the directory proved sound.
    mountOffset_ = offset;
    // FindEntry's lower_bound needs this name order. The stable sort keeps file order among names
    // that compare equal.
    std::stable_sort(entries_.begin(), entries_.end(), LessByName);
    return true;
}

const char* TinyFileSystem::ReadDirectory(FILE* file, uint64_t fileSize, uint64_t offset) {
    static const char kCut[] = "not a resource package: its directory is cut short";
    static const char kDamaged[] = "not a resource package: its directory does not fit the file";
    // fileSize is checked to be at least offset before the subtraction, so it cannot wrap.
    if (fileSize < offset || fileSize - offset < kPackageHeaderSize) return "not a resource package: too short";
    const uint64_t packageSize = fileSize - offset;
    uint8_t header[kPackageHeaderSize];
    if (fseeko(file, off_t(offset), SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file) != sizeof header)
        return kCut;
    int32_t count;
    std::memcpy(&count, header + 4, sizeof count);
    // The count is bounded by how many 96-byte records could fit. A 1000-byte package allows (1000
    // - 8) / 96 = 10 entries, and a negative count is rejected.
    if (count < 0 || uint64_t(count) > (packageSize - kPackageHeaderSize) / sizeof(PackageEntry)) return kDamaged;
    entries_.resize(size_t(count));
    uint64_t position = kPackageHeaderSize;
    for (PackageEntry& e : entries_) {
        if (std::fread(&e, 1, sizeof e, file) != sizeof e) return kCut;
        DecryptPackageBytes(&e, sizeof e);
        // The last name byte is forced to NUL, so every later name comparison stops within the
        // array.
        e.name[kPackageNameSize - 1] = '\0';
        position += sizeof e;
        const uint64_t stored = StoredLength(e);
        // position is just past this record here, and the entry's stored bytes must fit in what
        // remains of the package.
        if (stored > packageSize - position) return kDamaged;
        // dataOffset is checked on its own as well; the 64-bit sum cannot wrap for 32-bit
        // operands.
        if (uint64_t(e.dataOffset) + stored > packageSize) return kDamaged;
        // Keeping size within int32 lets MyFile pass it to SetBuffer as int32_t unchanged.
        if (e.size > uint32_t(std::numeric_limits<int32_t>::max())) return kDamaged;
        // With storedSize 10, size may be at most 10 * 1032 = 10320.
        if (e.storedSize && uint64_t(e.size) > uint64_t(e.storedSize) * kMaxInflateRatio) return kDamaged;
        position += stored;
        // Records are walked one after another by skipping each entry's stored bytes, not by
        // following dataOffset.
        if (fseeko(file, off_t(offset + position), SEEK_SET) != 0) return kCut;
    }
    return nullptr;
}

bool TinyFileSystem::FindEntry(const char* name, uint32_t* dataOffset, uint32_t* size, uint32_t* storedSize) const {
    if (!name) return false;
    // The search uses the same comparison as the sort in Open, which lower_bound requires.
    const auto it =
        std::lower_bound(entries_.begin(), entries_.end(), name,
                         [](const PackageEntry& e, const char* key) { return ComparePackageNames(e.name, key) < 0; });
    // Record names end within their array, so equality over the compared span is equality of the whole names.
    if (it == entries_.end() || ComparePackageNames(it->name, name) != 0) return false;
    *dataOffset = it->dataOffset;
    *size = it->size;
    *storedSize = it->storedSize;
    return true;
}

FILE* TinyFileSystem::OpenAt(uint32_t dataOffset) const {
    FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) return nullptr;
    // An entry at 104 in a package mounted at offset 4096 is read from byte 4200.
    if (fseeko(file, off_t(mountOffset_ + dataOffset), SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool TinyFileSystem::ReadEntry(uint32_t dataOffset, uint32_t storedSize, uint32_t size, void* dst) const {
    // storedSize 0 marks plain bytes, which are read as they are.
    if (storedSize == 0) return ReadRaw(dataOffset, size, dst);
    FILE* file = OpenAt(dataOffset);
    if (!file) return false;
    const int rc = InflateFileRange(file, storedSize, dst, size);
    std::fclose(file);
    return rc == kInflateOk;
}

bool TinyFileSystem::ReadRaw(uint32_t dataOffset, uint32_t size, void* dst) const {
    FILE* file = OpenAt(dataOffset);
    if (!file) return false;
    const bool ok = std::fread(dst, 1, size, file) == size;
    std::fclose(file);
    return ok;
}

int InflateFileRange(FILE* file, uint32_t storedSize, void* dst, uint32_t size) {
    z_stream stream{};
    int rc = inflateInit(&stream);
    if (rc != Z_OK) return rc;
    // The input buffer is never larger than the stream itself.
    std::vector<uint8_t> in(std::min(storedSize, kInflateChunk));
    std::vector<uint8_t> out(kInflateChunk);
    uint8_t* const dest = static_cast<uint8_t*>(dst);
    uint32_t remaining = storedSize;
    uint32_t produced = 0;
    int result = kInflateDataError;
    bool ended = false;
    // The outer loop feeds input chunks until the input runs out or inflate reports the stream
    // end; stored bytes after the stream end are left unread.
    while (remaining > 0 && !ended) {
        const uint32_t n = std::min(remaining, kInflateChunk);
        if (std::fread(in.data(), 1, n, file) != n) {
            result = kInflateReadError;
            goto done;
        }
        remaining -= n;
        stream.next_in = in.data();
        stream.avail_in = n;
        // The inner loop drains output while inflate fills the whole output buffer, meaning more
        // output may still be pending for this input.
        do {
            stream.next_out = out.data();
            stream.avail_out = kInflateChunk;
            rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR) {
                result = kInflateDataError;
                goto done;
            }
            if (rc == Z_MEM_ERROR) {
                result = kInflateMemError;
                goto done;
            }
            const uint32_t have = kInflateChunk - stream.avail_out;
            // Output beyond `size` stops the read rather than writing past dst.
            if (have > size - produced) {
                result = kInflateReadError;
                goto done;
            }
            if (have) std::memcpy(dest + produced, out.data(), have);
            produced += have;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (stream.avail_out == 0);
    }
    // Success needs both the stream end and exactly `size` bytes. A truncated stream or a short
    // result is a data error.
    result = (ended && produced == size) ? kInflateOk : kInflateDataError;
done:
    // Every exit after a successful inflateInit passes through here, so the stream's memory is
    // released.
    inflateEnd(&stream);
    return result;
}

void* ReadPackagedFile(const char* path, uint32_t* size) {
    if (!path) return nullptr;
    while (*path == '/') ++path;
    // The list is newest first, so the latest mounted package shadows older ones holding the same
    // name.
    for (const auto& package : PackageList()) {
        uint32_t dataOffset, entrySize, storedSize;
        if (!package->FindEntry(path, &dataOffset, &entrySize, &storedSize)) continue;
        // One spare byte so that an empty entry still yields a block.
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size_t(entrySize) + 1));
        // An allocation or read failure ends the search; older packages holding the name are not
        // tried.
        if (!bytes) return nullptr;
        if (!package->ReadEntry(dataOffset, storedSize, entrySize, bytes)) {
            std::free(bytes);
            return nullptr;
        }
        // The marker is checked on the inflated contents, mirroring the writer, which enciphered
        // before compressing.
        if (entrySize >= sizeof kPackageCipherMarker &&
            std::memcmp(bytes, kPackageCipherMarker, sizeof kPackageCipherMarker) == 0)
            DecryptPackageBytes(bytes + sizeof kPackageCipherMarker, entrySize - sizeof kPackageCipherMarker);
        if (size) *size = entrySize;
        return bytes;
    }
    return nullptr;
}

bool MountPackage(const char* path, int64_t offset, std::string* why) {
    if (!path) {
        // A null path only runs the reloader, if one is set, and succeeds even without one.
        if (PackageListReloader()) PackageListReloader()();
        return true;
    }
    if (offset < 0) {
        if (why) *why = "negative offset";
        return false;
    }
    auto package = std::make_unique<TinyFileSystem>();
    if (!package->Open(path, uint64_t(offset), why)) return false;
    // Inserting at the front makes this package the first one searched.
    PackageList().insert(PackageList().begin(), std::move(package));
    return true;
}

bool HasMountedPackages() { return !PackageList().empty(); }

// No package keeps its file open, so clearing the list only frees the directories.
void UnmountAllPackages() { PackageList().clear(); }

void SetPackageListReloader(std::function<void()> reload) { PackageListReloader() = std::move(reload); }
