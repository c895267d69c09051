// kelo-image: makes the PNG images and texture packs that tests and the demo use.
//
//   kelo-image fill W H COLOR OUT.png
//   kelo-image checker W H CELL COLOR1 COLOR2 OUT.png      (COLOR1 in the top-left cell)
//   kelo-image quad W H TOPLEFT TOPRIGHT BOTTOMLEFT BOTTOMRIGHT OUT.png
//   kelo-image disc SIZE COLOR OUT.png                      (a disc on transparent pixels)
//   kelo-image atlas OUT.png OUT.json NAME=IMAGE.png...     (frames in rows, and their pack description)
//
// Colours are 0xAARRGGBB, or 0xRRGGBB for opaque ones. Images are straight (not premultiplied) RGBA.
#include <stb_image.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/png_writer.h"
#include "tools/common/command_line.h"

namespace {

// This is the limit for each side of a generated image, a loaded frame and the finished atlas.
constexpr int kMaxSide = 4096;
constexpr int kAtlasRowWidth = 1024;  // rows wrap here unless a frame is wider
constexpr int kAtlasGap = 2;          // transparent texels between frames, so filtering does not bleed

// Straight RGBA, four bytes per texel. A new image starts as transparent black.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first

    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    // The packed ARGB value is reordered into R, G, B, A bytes: 0x80FF0000 becomes 255, 0, 0, 128.
    // Callers keep x and y inside the image.
    void Set(int x, int y, uint32_t argb) {
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = uint8_t(argb >> 16);
        p[1] = uint8_t(argb >> 8);
        p[2] = uint8_t(argb);
        p[3] = uint8_t(argb >> 24);
    }
};

// Status 1 is for bad values and failed reads or writes; a wrong argument count gets status 2 from
// Usage instead.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "kelo-image: %s\n", message.c_str());
    std::exit(1);
}

const char kUsage[] =
    "usage: kelo-image fill W H COLOR OUT.png\n"
    "       kelo-image checker W H CELL COLOR1 COLOR2 OUT.png\n"
    "       kelo-image quad W H TOPLEFT TOPRIGHT BOTTOMLEFT BOTTOMRIGHT OUT.png\n"
    "       kelo-image disc SIZE COLOR OUT.png\n"
    "       kelo-image atlas OUT.png OUT.json NAME=IMAGE.png...\n"
    "colours: 0xAARRGGBB or 0xRRGGBB\n";

void Usage() {
    std::fputs(kUsage, stderr);
    std::exit(2);
}

// The whole argument must be a number from 1 to kMaxSide. "12px" is refused because strtol stops
// before the end, and errno catches values that overflow a long.
int Side(const char* text, const char* what) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < 1 || v > kMaxSide)
        Fail(std::string(what) + " must be a whole number from 1 to " + std::to_string(kMaxSide) + ": " + text);
    return int(v);
}

// The 0x prefix is optional; exactly 6 or 8 hex digits must follow. The sign check is needed
// because strtoul accepts a sign. A 6-digit value gets opaque alpha, so "0x00FF00" becomes
// 0xFF00FF00.
uint32_t Colour(const char* text) {
    const char* hex = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? text + 2 : text;
    const size_t n = std::strlen(hex);
    char* end = nullptr;
    const unsigned long v = std::strtoul(hex, &end, 16);
    if ((n != 6 && n != 8) || *end || hex[0] == '-' || hex[0] == '+')
        Fail(std::string("a colour is 0xAARRGGBB or 0xRRGGBB: ") + text);
    return n == 6 ? uint32_t(0xFF000000u | v) : uint32_t(v);
}

void Save(const Image& image, const char* path) {
    if (!WritePngRgba(path, image.width, image.height, image.rgba.data())) Fail(std::string("cannot write ") + path);
}

// The size is checked with stbi_info before any decoding. The decode always asks for four
// channels, so the copy matches the Image's RGBA layout.
Image Load(const std::string& path) {
    int w = 0, h = 0, comp = 0;
    if (!stbi_info(path.c_str(), &w, &h, &comp)) Fail("cannot read image " + path);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) Fail("image too large for an atlas: " + path);
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &comp, 4);
    if (!pixels) Fail("cannot decode image " + path);
    Image image(w, h);
    std::memcpy(image.rgba.data(), pixels, image.rgba.size());
    stbi_image_free(pixels);
    return image;
}

// Only '/' separates directories here.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Frame {
    std::string name;
    Image image;
    int x = 0, y = 0;
};

void Atlas(int argc, char** argv) {
    if (argc < 5) Usage();
    const std::string pngPath = argv[2], jsonPath = argv[3];
    std::vector<Frame> frames;
    for (int i = 4; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        // The split is at the first '=', and both the name and the image path must be non-empty.
        if (!eq || eq == argv[i] || !eq[1]) Fail(std::string("a frame is NAME=IMAGE.png: ") + argv[i]);
        frames.push_back(Frame{std::string(argv[i], size_t(eq - argv[i])), Load(eq + 1)});
    }
    // Shelves from the top left, in argument order.
    int x = 0, y = 0, shelf = 0, width = 0;
    for (Frame& f : frames) {
        // A row wraps only if it already holds a frame, so a frame wider than the row width gets a
        // row of its own and widens the atlas. For example, at x 1000 a frame 30 wide wraps.
        if (x > 0 && x + f.image.width > kAtlasRowWidth) {
            x = 0;
            y += shelf + kAtlasGap;
            shelf = 0;
        }
        f.x = x;
        f.y = y;
        x += f.image.width + kAtlasGap;
        if (f.image.height > shelf) shelf = f.image.height;
        // The width ends at the rightmost frame edge, and the height at the bottom of the last
        // shelf, with no trailing gap on either.
        if (f.x + f.image.width > width) width = f.x + f.image.width;
    }
    const int height = y + shelf;
    // The check comes before the atlas is allocated.
    if (width > kMaxSide || height > kMaxSide) Fail("the frames do not fit a 4096 x 4096 atlas");
    Image atlas(width, height);
    for (const Frame& f : frames)
        for (int row = 0; row < f.image.height; ++row)
            std::memcpy(&atlas.rgba[(size_t(f.y + row) * size_t(width) + size_t(f.x)) * 4],
                        &f.image.rgba[size_t(row) * size_t(f.image.width) * 4], size_t(f.image.width) * 4);
    // The PNG is written before the JSON, so a JSON failure leaves the PNG behind.
    Save(atlas, pngPath.c_str());

    rapidjson::StringBuffer text;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(text);
    auto ints = [&w](std::initializer_list<int> values) {
        w.StartArray();
        for (int v : values) w.Int(v);
        w.EndArray();
    };
    // The shape is {"dict": [{"frames": [...], "metadata": {...}}]}. Frames are not trimmed, so
    // each sourceColorRect covers the whole image.
    w.StartObject();
    w.Key("dict");
    w.StartArray();
    w.StartObject();
    w.Key("frames");
    w.StartArray();
    for (const Frame& f : frames) {
        w.StartObject();
        w.Key("fileName");
        w.String(f.name.c_str(), rapidjson::SizeType(f.name.size()));
        w.Key("frame");
        ints({f.x, f.y, f.image.width, f.image.height});
        w.Key("sourceColorRect");
        ints({0, 0, f.image.width, f.image.height});
        w.Key("sourceSize");
        ints({f.image.width, f.image.height});
        w.EndObject();
    }
    w.EndArray();
    w.Key("metadata");
    w.StartObject();
    w.Key("textureFileName");
    // The texture is named by base name, matching a JSON written beside the PNG.
    const std::string atlasName = BaseName(pngPath);
    w.String(atlasName.c_str(), rapidjson::SizeType(atlasName.size()));
    w.Key("size");
    ints({width, height});
    w.EndObject();
    w.EndObject();
    w.EndArray();
    w.EndObject();
    FILE* out = std::fopen(jsonPath.c_str(), "wb");
    if (!out) Fail("cannot write " + jsonPath);
    // Both the byte count and the trailing newline are checked, and fclose is checked after them.
    const bool ok =
        std::fwrite(text.GetString(), 1, text.GetSize(), out) == text.GetSize() && std::fputc('\n', out) != EOF;
    if (std::fclose(out) != 0 || !ok) Fail("cannot write " + jsonPath);
}

}  // namespace

int main(int argc, char** argv) {
    // Apart from help, no options are accepted: any argument starting with '-' that is not a
    // negative number is refused with status 2.
    kelo_tool::CheckCommandLine(argc, argv, "kelo-image", kUsage);
    if (argc < 2) Usage();
    const std::string command = argv[1];
    // Each command needs its exact argument count; any other count, or an unknown command, ends in
    // Usage.
    if (command == "fill" && argc == 6) {
        Image image(Side(argv[2], "W"), Side(argv[3], "H"));
        const uint32_t c = Colour(argv[4]);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) image.Set(x, y, c);
        Save(image, argv[5]);
    } else if (command == "checker" && argc == 8) {
        Image image(Side(argv[2], "W"), Side(argv[3], "H"));
        const int cell = Side(argv[4], "CELL");
        const uint32_t c[2] = {Colour(argv[5]), Colour(argv[6])};
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) image.Set(x, y, c[(x / cell + y / cell) & 1]);
        Save(image, argv[7]);
    } else if (command == "quad" && argc == 9) {
        Image image(Side(argv[2], "W"), Side(argv[3], "H"));
        const uint32_t c[4] = {Colour(argv[4]), Colour(argv[5]), Colour(argv[6]), Colour(argv[7])};
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.Set(x, y, c[(y * 2 >= image.height ? 2 : 0) + (x * 2 >= image.width ? 1 : 0)]);
        Save(image, argv[8]);
    } else if (command == "disc" && argc == 5) {
        const int size = Side(argv[2], "SIZE");
        Image image(size, size);
        const uint32_t c = Colour(argv[3]);
        const double r = size / 2.0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // A pixel is painted when its centre is inside the circle. At SIZE 4, r is 2, and
                // corner pixel (0, 0) has dx = dy = -1.5, so 4.5 > 4 and it stays transparent.
                const double dx = x + 0.5 - r, dy = y + 0.5 - r;
                if (dx * dx + dy * dy <= r * r) image.Set(x, y, c);
            }
        Save(image, argv[4]);
    } else if (command == "atlas") {
        Atlas(argc, argv);
    } else {
        Usage();
    }
    // Every failure has already exited through Fail or Usage, so reaching here means success.
    return 0;
}
