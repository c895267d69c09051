#pragma once
// The default pixel format of textures made from image files: RGBA4444 on machines with less than 800 MiB of
// physical memory, RGBA8888 otherwise.

#include <cstddef>
#include <cstdint>

enum class TexturePixelFormat { kRGBA8888, kRGBA4444 };

constexpr uint64_t kTextureFormatMemoryThreshold = 800ull * 1024 * 1024;

// The format for a machine of this much physical memory (0 = unknown, taken as plenty).
TexturePixelFormat DefaultTexturePixelFormat(uint64_t physicalBytes);
// This machine's physical memory in bytes; 0 when the system does not say.
uint64_t PhysicalMemoryBytes();

// Rounds count RGBA8888 pixels to what a 4-bit-per-channel texture keeps (each byte to the nearest multiple of 17),
// so textures look the same as through a 16-bit upload.
void ReduceToRgba4444(uint8_t* pixels, size_t count);
