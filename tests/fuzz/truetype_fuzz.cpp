// TrueType and OpenType fonts on arbitrary bytes through FreeType: the font is loaded as the engine's one font,
// then glyphs are rendered at sizes and outlines the first bytes pick, and a text is laid out with it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/media/font_file.h"
#include "platform/render/label_renderer.h"
#include "tests/fuzz/fuzz_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    kelo_fuzz::Context();
    static const int fd = memfd_create("font", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 4, size - 4, 0) != static_cast<ssize_t>(size - 4)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    ResetFontListForTesting();
    if (loadFontFile(path.c_str(), "fuzz") != 1) return 0;
    FontEntry* font = GetFontEntry();
    if (!font) return 0;
    const int32_t pixels = 1 + data[0] % 96;
    const int32_t outline = (data[1] % 4) * 64;  // 26.6: none, 1, 2 or 3 pixels
    const uint64_t codePoints[] = {'A', 'g', ' ', 0x4E2D, 0x1F600, uint64_t(data[2]) << 8 | data[3]};
    for (uint64_t c : codePoints) {
        GlyphInfo glyph;
        getGlyph(font, c, pixels, outline, glyph);
    }
    float rect[4] = {0, 0, 0, 0}, metrics[2] = {0, 0};
    LabelRenderer::RenderTextToTexture(nullptr, "Fuzz g\xC3\xA9 \xE4\xB8\xAD\nline", pixels, data[2] % 3, true, rect,
                                       metrics, 200, 100, 0);
    return 0;
}
