#pragma once
// Builds texture atlas text: pages, each with regions.
#include <string>

namespace spine::writer {

struct AtlasRegionLayout {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // width and height as drawn, before packing rotation
    int degrees = 0;                          // 90: packed turned a quarter counter-clockwise
    int offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;  // 0 original size: untrimmed
    int index = -1;
};

class AtlasWriter {
public:
    AtlasWriter& page(const std::string& name, int width, int height, bool pma = false);
    AtlasWriter& region(const AtlasRegionLayout& region);
    const std::string& text() const { return text_; }
    bool write(const std::string& path) const;

private:
    std::string text_;
};

}  // namespace spine::writer
