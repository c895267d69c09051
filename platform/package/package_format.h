#pragma once
// Layout of a resource package ("bpk.dat"): an 8-byte header (int32 unused, int32 entry count), then per entry a
// 96-byte enciphered record followed by the entry's stored bytes. Integers are little-endian.
#include <cstddef>
#include <cstdint>

constexpr size_t kPackageHeaderSize = 8;
constexpr size_t kPackageNameSize = 80;
constexpr char kPackageCipherMarker[4] = {'E', 'N', 'C', 'R'};

struct PackageEntry {
    char name[kPackageNameSize];  // NUL-terminated, "/" separators, relative to the resource directory
    uint32_t dataOffset;          // relative to the mount offset
    uint32_t size;                // contents
    uint32_t storedSize;          // 0: stored plain; else the length of one zlib stream inflating to `size`
    uint32_t reserved;
};
static_assert(sizeof(PackageEntry) == 96, "package entry records are 96 bytes");

// The bytes an entry occupies in the file.
inline uint32_t StoredLength(const PackageEntry& e) { return e.storedSize ? e.storedSize : e.size; }

// Name order of the directory: 'A'-'Z' folded to lower case, the first differing byte decides as a signed
// 8-bit value, a name that ends first sorts first. Compares at most kPackageNameSize bytes.
int ComparePackageNames(const char* a, const char* b);

// The process-wide package cipher, keyed with the build's package key on first use (thread-safe).
namespace kelo {
struct BlowfishContext;
}
const kelo::BlowfishContext& PackageCipher();

// Deciphers the whole 8-byte blocks of `count` bytes in place. A trailing partial block is left as stored:
// deciphering it would read and write past the buffer.
void DecryptPackageBytes(void* bytes, size_t count);
// The writer's inverse of DecryptPackageBytes.
void EncryptPackageBytes(void* bytes, size_t count);
