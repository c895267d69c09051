#pragma once
// Builds resource packages in exactly the form TinyFileSystem reads.
#include <cstdint>
#include <string>
#include <vector>

class PackageWriter {
public:
    // `contents` are the bytes a read of the entry returns. Contents that begin with "ENCR" are enciphered after
    // the marker (whole 8-byte blocks; a partial last block stays plain, as the reader leaves it). With `compress`
    // the stored bytes are one zlib stream, else the contents themselves. False (with a reason) for an empty name,
    // a name of 80 bytes or more, a "\" or leading "/" in it, a name already added (letter case aside), or
    // contents over 2 GiB.
    bool Add(const std::string& name, std::vector<uint8_t> contents, bool compress, std::string* error);

    // The package image, entries in name order. False when it would not fit 32-bit offsets.
    bool Build(std::vector<uint8_t>* out, std::string* error) const;
    bool WriteFile(const std::string& path, std::string* error) const;

private:
    struct Item {
        std::string name;
        uint32_t size;
        bool compressed;
        std::vector<uint8_t> stored;
    };
    std::vector<Item> items_;
};
