#pragma once
// The hooks the skeleton runtime leaves to its program, as the tests supply them, and loading helpers.
#include <cmath>
#include <string>
#include <vector>

#include "modules/spine/runtime/spine_runtime.h"
#include "tests/support/temp_dir.h"

namespace spine_test {

// A bone's world rotation in degrees, from its world matrix.
inline double WorldAngle(const spBone* b) { return std::atan2(b->c, b->a) * 180 / 3.14159265358979323846; }

// Every texture made and released through the page hooks, in order.
struct TextureLog {
    std::vector<std::string> created;
    int disposed = 0;
    int nextHandle = 1;
};
TextureLog& Textures();
// Paths the read hook was asked for.
std::vector<std::string>& ReadPaths();

// Loaded atlas, loader and skeleton data, disposed together.
struct Loaded {
    spAtlas* atlas = nullptr;
    spAtlasAttachmentLoader* loader = nullptr;
    spSkeletonData* data = nullptr;
    std::string error;
    Loaded() = default;
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded();
};

// One page "page.png" 256 x 256 with 32 x 32 regions of the given names in a row.
std::string AtlasWith(const std::vector<std::string>& regions);
// Writes both files into dir and reads them.
void Load(Loaded& out, const kelo_test::TempDir& dir, const std::string& skeletonJson, const std::string& atlasText);

}  // namespace spine_test
