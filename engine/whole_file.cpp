#include "engine/whole_file.h"

#include <new>

#include "engine/base_file.h"

namespace kelo {

bool ReadWholeFile(zelk::IBaseFile& file, std::unique_ptr<char[]>& bytes, uint32_t& size) {
    const int32_t length = file.GetSize();
    if (length < 0) return false;
    size = static_cast<uint32_t>(length);
    bytes.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!bytes || file.Read(bytes.get(), size) != size) return false;
    bytes[size] = 0;
    return true;
}

}  // namespace kelo
