#pragma once
// PNG files of RGBA8888 frames.
#include <cstdint>
#include <string>

// rows: height rows of width RGBA pixels, top row first. False when the file cannot be written.
bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rows);
