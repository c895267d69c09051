#include "platform/media/font_file.h"

#include <cstdio>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "engine/base_file.h"
#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/whole_file.h"

namespace {

struct FontListEntry {
    std::string name;
    std::unique_ptr<FontEntry> entry;
};

std::vector<FontListEntry>& FontList() {
    static std::vector<FontListEntry>* list = new std::vector<FontListEntry>();  // lives until the process ends
    return *list;
}

void CloseLibrary(FontEntry& entry) {
    for (FT_Face face : entry.faces) FT_Done_Face(face);
    entry.faces.clear();
    if (entry.library) FT_Done_FreeType(entry.library);
    entry.library = nullptr;
}

// The stroked outline's pixel box and the bitmap its spans fill.
struct SpanTarget {
    GlyphBitmap* bitmap;
    bool allocated;
};

void glyphSpanCallback(int y, int count, const FT_Span* spans, void* user) {
    auto* target = static_cast<SpanTarget*>(user);
    GlyphBitmap& b = *target->bitmap;
    const int32_t w = b.xMax - b.xMin, h = b.yMax - b.yMin;
    if (!target->allocated) {
        b.coverage.assign(size_t(w) * size_t(h), 0);
        target->allocated = true;
    }
    const int32_t row = b.yMax - 1 - y;
    if (row < 0 || row >= h) return;
    for (int i = 0; i < count; ++i) {
        int32_t from = spans[i].x - b.xMin, to = from + spans[i].len;
        if (from < 0) from = 0;
        if (to > w) to = w;
        if (from < to) std::memset(&b.coverage[size_t(row) * w + from], spans[i].coverage, size_t(to - from));
    }
}

// Strokes the loaded glyph of the face's slot and rasterises the outside border. False leaves the glyph empty.
bool StrokeGlyph(FT_Library library, FT_GlyphSlot slot, int32_t outline, GlyphInfo& info) {
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(library, &stroker)) return false;
    FT_Stroker_Set(stroker, outline, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph glyph = nullptr;
    bool ok = false;
    if (!FT_Get_Glyph(slot, &glyph) && !FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) &&
        glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* o = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        FT_BBox box;
        FT_Outline_Get_CBox(o, &box);
        auto bitmap = std::make_shared<GlyphBitmap>();
        bitmap->xMin = int32_t(box.xMin >> 6);
        bitmap->yMin = int32_t(box.yMin >> 6);
        bitmap->xMax = int32_t((box.xMax + 63) >> 6);
        bitmap->yMax = int32_t((box.yMax + 63) >> 6);
        SpanTarget target{bitmap.get(), false};
        FT_Raster_Params params;
        std::memset(&params, 0, sizeof(params));
        params.source = o;
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = glyphSpanCallback;
        params.user = &target;
        params.clip_box.xMin = bitmap->xMin;
        params.clip_box.yMin = bitmap->yMin;
        params.clip_box.xMax = bitmap->xMax;
        params.clip_box.yMax = bitmap->yMax;
        if (bitmap->xMax > bitmap->xMin && bitmap->yMax > bitmap->yMin && !FT_Outline_Render(library, o, &params)) {
            info.width = bitmap->xMax - bitmap->xMin;
            info.rows = bitmap->yMax - bitmap->yMin;
            info.left = bitmap->xMin;
            info.top = bitmap->yMax;
            if (!target.allocated) bitmap->coverage.assign(size_t(info.width) * size_t(info.rows), 0);
            info.bitmap = bitmap;
            ok = true;
        }
    }
    if (glyph) FT_Done_Glyph(glyph);
    FT_Stroker_Done(stroker);
    return ok;
}

}  // namespace

FontEntry* GetFontEntry() {
    auto& list = FontList();
    return list.empty() ? nullptr : list.front().entry.get();
}

void ResetFontListForTesting() {
    for (auto& e : FontList()) CloseLibrary(*e.entry);
    FontList().clear();
}

int loadFontFile(const char* path, const char* name) {
    auto& list = FontList();
    if (!list.empty() && list.front().entry) return 1;
    list.push_back(FontListEntry{name ? name : "", std::make_unique<FontEntry>()});
    FontEntry& entry = *list.back().entry;
    entry.cache = std::make_unique<GlyphCache>(GlyphCache::kCapacity);
    entry.recent.resize(128);
    static uint32_t loads = 0;
    entry.generation = ++loads;
    if (FT_Init_FreeType(&entry.library)) {
        entry.library = nullptr;
        static const unsigned char kMessage[] = {0x46, 0x72, 0x65, 0x65, 0x54, 0x79, 0x70, 0x65, 0x20, 0xC3, 0xCA,
                                                 0xB1, 0xE2, 0xC8, 0xAD, 0x20, 0xBD, 0xC7, 0xC6, 0xD0, 0x21, '\n'};
        std::fwrite(kMessage, 1, sizeof(kMessage), stderr);
        return 0;
    }
    kelo::IContext* context = kelo::GetContext();
    std::unique_ptr<zelk::IBaseFile> file(context && path ? context->OpenFile(path, kelo::kOpenRead) : nullptr);
    // Labels stay blank either way; only the log tells the developer why. The entry stays, so each is said once.
    if (!file) {
        kelo::LogProblem("LoadFont:%s: file not found", path ? path : "");
        return 1;
    }
    std::unique_ptr<char[]> bytes;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*file, bytes, size)) {
        kelo::LogProblem("LoadFont:%s: cannot be read", path);
        CloseLibrary(entry);
        return 0;
    }
    entry.bytes.assign(bytes.get(), bytes.get() + size);
    for (FT_Long index = 0;; ++index) {
        FT_Face face = nullptr;
        if (const FT_Error failure =
                FT_New_Memory_Face(entry.library, entry.bytes.data(), FT_Long(entry.bytes.size()), index, &face)) {
            kelo::LogProblem("LoadFont:%s: not a font FreeType can read (face %ld, error %d)", path, long(index),
                             int(failure));
            CloseLibrary(entry);
            return 0;
        }
        entry.faces.push_back(face);
        if (index + 1 >= entry.faces.front()->num_faces) {
            context->Log("LoadFont:%s, %d face(s)", path, int(entry.faces.size()));
            return 1;
        }
    }
}

bool getGlyph(FontEntry* entry, uint64_t codePoint, int32_t size, int32_t outline, GlyphInfo& out) {
    const GlyphInfo* glyph = findGlyph(entry, codePoint, size, outline);
    if (!glyph) return false;
    out = *glyph;
    return true;
}

const GlyphInfo* findGlyph(FontEntry* entry, uint64_t codePoint, int32_t size, int32_t outline) {
    if (!entry || !entry->cache) return nullptr;
    const GlyphKey key{codePoint, size, outline};
    FontEntry::Recent* recent = codePoint < entry->recent.size() ? &entry->recent[size_t(codePoint)] : nullptr;
    if (recent && recent->valid && recent->key == key) return &recent->glyph;
    auto remember = [recent, &key](const GlyphInfo& glyph) {
        if (!recent) return;
        recent->key = key;
        recent->glyph = glyph;
        recent->valid = true;
    };
    if (const GlyphInfo* hit = entry->cache->Find(key)) {
        remember(*hit);
        return recent ? &recent->glyph : hit;
    }
    if (entry->faces.empty()) return nullptr;
    FT_Face face = nullptr;
    FT_UInt index = 0;
    for (FT_Face f : entry->faces) {
        index = codePoint > 0xFFFFFFFFu ? 0 : FT_Get_Char_Index(f, FT_ULong(codePoint));
        if (index) {
            face = f;
            break;
        }
    }
    if (!face) face = entry->faces.back();  // its missing-glyph shape
    int32_t pixels = size < 0 ? -size : size;
    if (pixels > kMaxGlyphPixelSize) pixels = kMaxGlyphPixelSize;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels))) return nullptr;
    if (FT_Load_Glyph(face, index, outline < 1 ? FT_LOAD_RENDER : FT_LOAD_NO_BITMAP)) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    GlyphInfo info;
    info.advanceX = int32_t(slot->advance.x >> 6);
    info.advanceY = int32_t(slot->advance.y >> 6);
    info.lineHeight = int32_t(face->size->metrics.height >> 6);
    info.descender = int32_t(face->size->metrics.descender >> 6);
    info.ascender = int32_t(face->size->metrics.ascender >> 6);
    if (outline < 1) {
        const FT_Bitmap& b = slot->bitmap;
        info.width = int32_t(b.width);
        info.rows = int32_t(b.rows);
        info.left = slot->bitmap_left;
        info.top = slot->bitmap_top;
        auto bitmap = std::make_shared<GlyphBitmap>();
        bitmap->xMin = info.left;
        bitmap->yMin = info.top - info.rows;
        bitmap->xMax = info.left + info.width;
        bitmap->yMax = info.top;
        if (b.buffer && info.width > 0 && info.rows > 0 && b.pixel_mode == FT_PIXEL_MODE_GRAY) {
            bitmap->coverage.resize(size_t(info.width) * size_t(info.rows));
            for (int32_t r = 0; r < info.rows; ++r) {
                const uint8_t* row = b.pitch >= 0 ? b.buffer + size_t(r) * size_t(b.pitch)
                                                  : b.buffer + size_t(info.rows - 1 - r) * size_t(-b.pitch);
                std::memcpy(&bitmap->coverage[size_t(r) * info.width], row, size_t(info.width));
            }
        }
        info.bitmap = bitmap;
    } else if (!StrokeGlyph(entry->library, slot, outline, info)) {
        info.width = info.rows = info.left = info.top = 0;
        info.bitmap = std::make_shared<GlyphBitmap>();
    }
    entry->cache->Put(key, info);
    remember(info);
    return recent ? &recent->glyph : entry->cache->Find(key);
}
