/*
 * Collects named entries and lays them out as a package image. Add validates each name, enciphers
 * contents that start with the "ENCR" marker, and keeps either one zlib stream or the raw bytes.
 * Build sorts the entries by package name order and writes an 8-byte header holding the count,
 * then each enciphered 96-byte record followed by its stored bytes. WriteFile writes Build's image
 * to disk.
 */
#include "platform/package/package_writer.h"

#include "platform/package/package_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

bool PackageWriter::Add(const std::string& name, std::vector<uint8_t> contents, bool compress, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = name + ": " + why;
        return false;
    };
    // Names are limited to 79 bytes so that the 80-byte record array, zeroed in Build, always
    // keeps a NUL terminator.
    if (name.empty() || name.size() >= kPackageNameSize) return fail("entry names must have 1 to 79 bytes");
    if (name.find('\\') != std::string::npos || name[0] == '/' || name.find('\0') != std::string::npos)
        return fail("entry names use \"/\" separators and are relative");
    // Duplicates are judged with ComparePackageNames, so "A.png" and "a.png" collide, as they
    // would when the reader looks them up.
    for (const Item& item : items_)
        if (ComparePackageNames(item.name.c_str(), name.c_str()) == 0)
            return fail("an entry of this name (letter case aside) exists");
    if (contents.size() > size_t(std::numeric_limits<int32_t>::max())) return fail("contents over 2 GiB");

    // Enciphering comes before compression because ReadPackagedFile inflates first and then
    // deciphers after the marker.
    if (contents.size() >= sizeof kPackageCipherMarker &&
        std::memcmp(contents.data(), kPackageCipherMarker, sizeof kPackageCipherMarker) == 0)
        EncryptPackageBytes(contents.data() + sizeof kPackageCipherMarker,
                            contents.size() - sizeof kPackageCipherMarker);

    Item item{name, uint32_t(contents.size()), compress, {}};
    if (compress) {
        // compressBound sizes the worst case, and the buffer is shrunk to the real stream length
        // once compress2 reports it.
        uLongf length = compressBound(uLong(contents.size()));
        item.stored.resize(length);
        if (compress2(item.stored.data(), &length, contents.data(), uLong(contents.size()), Z_BEST_COMPRESSION) != Z_OK)
            return fail("zlib compression failed");
        item.stored.resize(length);
    } else {
        item.stored = std::move(contents);
    }
    items_.push_back(std::move(item));
    return true;
}

bool PackageWriter::Build(std::vector<uint8_t>* out, std::string* error) const {
    std::vector<const Item*> order;
    uint64_t total = kPackageHeaderSize;
    for (const Item& item : items_) {
        order.push_back(&item);
        total += sizeof(PackageEntry) + item.stored.size();
    }
    // The total covers the header, every record and all stored bytes; record offsets are uint32,
    // so a larger image cannot be addressed.
    if (total > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = "package over 4 GiB";
        return false;
    }
    std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
        return ComparePackageNames(a->name.c_str(), b->name.c_str()) < 0;
    });

    out->assign(kPackageHeaderSize, 0);
    const int32_t count = int32_t(order.size());
    // The count goes in bytes 4 to 7; the first int32 of the header stays zero.
    std::memcpy(out->data() + 4, &count, sizeof count);
    for (const Item* item : order) {
        PackageEntry e{};
        std::memcpy(e.name, item->name.data(), item->name.size());
        // Data starts right after its own record, relative to the package start: the first entry's
        // data is at 8 + 96 = 104.
        e.dataOffset = uint32_t(out->size() + sizeof e);
        e.size = item->size;
        e.storedSize = item->compressed ? uint32_t(item->stored.size()) : 0;
        // The 96-byte record is 12 whole 8-byte blocks, so none of it stays plain.
        EncryptPackageBytes(&e, sizeof e);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&e);
        out->insert(out->end(), raw, raw + sizeof e);
        out->insert(out->end(), item->stored.begin(), item->stored.end());
    }
    return true;
}

bool PackageWriter::WriteFile(const std::string& path, std::string* error) const {
    std::vector<uint8_t> image;
    if (!Build(&image, error)) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
    // A failing fclose also fails the write, since buffered bytes may only be flushed at close.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok && error) *error = path + ": cannot write";
    return ok;
}
