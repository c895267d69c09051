#pragma once
// Reading an opened file in one piece, as text parsers and decoders want it.
#include <cstdint>
#include <memory>

namespace zelk {
class IBaseFile;
}

namespace kelo {

// All of `file` from its start position, with a NUL after the last byte so text can be parsed in place.
// False when the size is unknown, the buffer cannot be allocated, or fewer bytes arrive than the size promised.
bool ReadWholeFile(zelk::IBaseFile& file, std::unique_ptr<char[]>& bytes, uint32_t& size);

}  // namespace kelo
