// Bitmap font files in both forms and the font list on arbitrary bytes. The first byte picks the reader: 0 the
// form the file's first line names, 1 the XML form, 2 the font list. Fonts the list names are read from files too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/media/bitmap_font.h"
#include "platform/media/font_manager.h"
#include "platform/render/texture_manager.h"
#include "tests/fuzz/fuzz_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    kelo::TestContext& context = kelo_fuzz::Context();
    static TextureMgr textures(16);
    static const int fd = memfd_create("font", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) std::abort();
    // The readers join the resource directory, the font directory and the file name.
    context.resourceDir = "/proc/self";
    const std::string file = std::to_string(fd);

    switch (data[0] % 3) {
        case 0: delete ReadFont("fd", "fuzz", file.c_str()); break;
        case 1: delete ReadFontXML("fd", "fuzz", file.c_str()); break;
        default: {
            FontMgr fonts;
            AddFontList(("/proc/self/fd/" + file).c_str());
            break;
        }
    }
    return 0;
}
