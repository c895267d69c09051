// Label layout on arbitrary element fields and text: markup runs (nested styles, pictures, spacers, line breaks),
// plain text with the TrueType font, and shrink to fit. The first bytes fill the label's own fields, the rest is
// its text. Measuring only: no texture is made, so no GL is needed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/movie_data.h"
#include "platform/media/font_file.h"
#include "platform/media/font_manager.h"
#include "platform/render/label_renderer.h"
#include "platform/render/texture_manager.h"
#include "tests/fuzz/fuzz_context.h"
#include "tests/support/test_font.h"

namespace {

constexpr size_t kFields = sizeof(kelo::ElementLabel) - sizeof(kelo::Element);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kFields) return 0;
    kelo::TestContext& context = kelo_fuzz::Context();
    context.resourceDir = "/nonexistent";  // pictures and bitmap fonts that markup names are simply missing
    static TextureMgr textures(16);
    static FontMgr fonts;
    static const bool fontLoaded = loadFontFile(kelo::kTestFontPath, "DejaVuSans") == 1;
    if (!fontLoaded) std::abort();

    kelo::ElementHolder holder;
    holder.element = kelo::NewElement(kelo::kTagLabel);
    auto* label = static_cast<kelo::ElementLabel*>(holder.element);
    std::memcpy(reinterpret_cast<uint8_t*>(label) + sizeof(kelo::Element), data, kFields);
    // Keep the boxes and sizes to what a screen holds, so that a run measures layout, not huge rasters.
    if (!(label->width < 4096)) label->width = 4096;
    if (!(label->height < 4096)) label->height = 4096;
    label->fontSize %= 256;
    holder.extra.assign(data + kFields, data + size);
    holder.extra.push_back(0);

    LabelRenderer renderer;
    renderer.Layout(&holder, true);
    renderer.GetBounds(&holder);
    return 0;
}
