#include "atlas_writer.h"

#include <cstdio>

namespace spine::writer {

AtlasWriter& AtlasWriter::page(const std::string& name, int width, int height, bool pma) {
    if (!text_.empty()) text_ += "\n";  // a blank line starts the next page
    text_ += name + "\n\tsize: " + std::to_string(width) + ", " + std::to_string(height) +
             "\n\tformat: RGBA8888\n\tfilter: Linear, Linear\n\trepeat: none\n";
    if (pma) text_ += "\tpma: true\n";
    return *this;
}

AtlasWriter& AtlasWriter::region(const AtlasRegionLayout& r) {
    text_ += r.name + "\n\tbounds: " + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
             std::to_string(r.width) + ", " + std::to_string(r.height) + "\n";
    if (r.originalWidth || r.originalHeight)
        text_ += "\toffsets: " + std::to_string(r.offsetX) + ", " + std::to_string(r.offsetY) + ", " +
                 std::to_string(r.originalWidth) + ", " + std::to_string(r.originalHeight) + "\n";
    if (r.degrees) text_ += "\trotate: " + std::to_string(r.degrees) + "\n";
    if (r.index != -1) text_ += "\tindex: " + std::to_string(r.index) + "\n";
    return *this;
}

bool AtlasWriter::write(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text_.data(), 1, text_.size(), f) == text_.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace spine::writer
