#pragma once
// The TrueType font the text tests lay out with: DejaVu Sans from Debian's fonts-dejavu-core.

namespace kelo {

constexpr const char* kTestFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace kelo
