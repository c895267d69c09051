/*
 * Parses atlas text into an spAtlas whose pages and regions are kept as singly linked lists in
 * file order, and also frees and searches it. spAtlas_create splits the text into lines, runs each
 * through parseLine, and walks them as a small state machine. A name line with no open page opens
 * a page and reads its entries, a later name line opens a region under that page, and a blank line
 * closes the page. Each page's texture is made through _spAtlasPage_createTexture as soon as its
 * entries are read, and spAtlas_dispose releases it through _spAtlasPage_disposeTexture.
 * spAtlas_findRegion looks regions up by name, with a fallback for names ending in a frame number.
 */
#include "sp_atlas.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "sp_internal.h"

using namespace spine::rt;

namespace {

// One line of atlas text, split at the first ':' into a key and comma-separated values.
struct Line {
    // The trimmed line; when isEntry is false it is used as the page or region name.
    std::string text;
    std::string key;
    std::vector<std::string> values;
    bool isEntry = false;  // "key: values"
};

// Strips spaces, tabs and carriage returns from both ends, so CRLF text parses like LF text; an
// all-blank line becomes empty, which spAtlas_create treats as a page break.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

Line parseLine(const std::string& raw) {
    Line line;
    line.text = trim(raw);
    // Only the first colon splits the line, so values may hold more colons. Every comma starts a
    // new trimmed value: "size: 512, 256" gives key "size" with values "512" and "256", and "pma:"
    // gives one empty value.
    size_t colon = line.text.find(':');
    if (colon == std::string::npos) return line;
    line.isEntry = true;
    line.key = trim(line.text.substr(0, colon));
    std::string rest = line.text.substr(colon + 1);
    size_t start = 0;
    while (true) {
        size_t comma = rest.find(',', start);
        line.values.push_back(trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return line;
}

// Values beyond the int range are clamped to it.
int parseInt(const std::string& text) {
    // strtoll reads a leading number and yields 0 when there is none, so "abc" reads 0 and
    // "3000000000" clamps to INT_MAX.
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

// A missing value reads as 0, so "bounds: 5, 6" leaves width and height at 0.
int toInt(const Line& l, size_t i) { return i < l.values.size() ? parseInt(l.values[i]) : 0; }

// Frees a region whether or not it is linked; the caller must unlink it or own the list.
void disposeRegion(spAtlasRegion* r) {
    std::free(r->name);
    std::free(r);
}

}  // namespace

extern "C" {

spAtlas* spAtlas_create(const char* data, int length, const char* dir, void* rendererObject) {
    if (!data || length < 0) return nullptr;
    spAtlas* atlas = allocArray<spAtlas>(1);
    atlas->rendererObject = rendererObject;
    std::vector<std::string> lines;
    {
        std::string text(data, static_cast<size_t>(length));
        size_t start = 0;
        // The <= lets text ending in a newline yield one final empty line, and empty text yields a
        // single empty line.
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    spAtlasPage* lastPage = nullptr;
    spAtlasRegion* lastRegion = nullptr;
    spAtlasPage* page = nullptr;
    size_t i = 0;
    auto dirLen = dir ? std::strlen(dir) : 0;
    while (i < lines.size()) {
        Line line = parseLine(lines[i]);
        if (line.text.empty()) {  // a blank line ends a page
            page = nullptr;
            ++i;
            continue;
        }
        if (line.isEntry) {  // entries before any page or region name are atlas-level and ignored
            ++i;
            continue;
        }
        ++i;
        // With no open page, a name line starts a page and the entry lines right after it are its
        // settings. The inner loop stops at the first non-entry line, blank or a region name, and
        // leaves i on it for the outer loop.
        if (!page) {
            page = allocArray<spAtlasPage>(1);
            page->atlas = atlas;
            page->name = copyString(line.text.c_str());
            for (; i < lines.size(); ++i) {
                Line e = parseLine(lines[i]);
                if (!e.isEntry) break;
                if (e.key == "size") {
                    page->width = toInt(e, 0);
                    page->height = toInt(e, 1);
                } else if (e.key == "pma") {
                    // Only the exact value "true" sets premultiplied alpha.
                    page->pma = !e.values.empty() && e.values[0] == "true";
                }
            }
            // Appending at the tail keeps pages in file order.
            if (lastPage)
                lastPage->next = page;
            else
                atlas->pages = page;
            lastPage = page;
            // For dir "data" and page "hero.png" the texture path is "data/hero.png".
            std::string path = dirLen ? std::string(dir) + "/" + page->name : std::string(page->name);
            _spAtlasPage_createTexture(page, path.c_str());
            continue;
        }
        // A name line while a page is open is a region of that page.
        spAtlasRegion* region = allocArray<spAtlasRegion>(1);
        region->name = copyString(line.text.c_str());
        region->page = page;
        // -1 marks a region with no index entry, so findRegion's numbered fallback never matches
        // it for a parsed number.
        region->index = -1;
        bool haveOrig = false, badRegion = false;
        for (; i < lines.size(); ++i) {
            Line e = parseLine(lines[i]);
            if (!e.isEntry) break;
            if (e.key == "bounds") {
                region->x = toInt(e, 0);
                region->y = toInt(e, 1);
                region->width = toInt(e, 2);
                region->height = toInt(e, 3);
            } else if (e.key == "xy") {  // older form
                region->x = toInt(e, 0);
                region->y = toInt(e, 1);
            } else if (e.key == "size") {
                region->width = toInt(e, 0);
                region->height = toInt(e, 1);
            } else if (e.key == "offsets") {
                region->offsetX = toInt(e, 0);
                region->offsetY = toInt(e, 1);
                region->originalWidth = toInt(e, 2);
                region->originalHeight = toInt(e, 3);
                haveOrig = true;
            } else if (e.key == "offset") {
                region->offsetX = toInt(e, 0);
                region->offsetY = toInt(e, 1);
            } else if (e.key == "orig") {
                region->originalWidth = toInt(e, 0);
                region->originalHeight = toInt(e, 1);
                haveOrig = true;
            } else if (e.key == "rotate") {
                const std::string v = e.values.empty() ? std::string() : e.values[0];
                // "true" and "false" are older forms of 90 and 0. Normalising keeps degrees in
                // 0..359: -90 becomes 270 and 450 becomes 90.
                const int degrees = v == "true" ? 90 : v == "false" ? 0 : parseInt(v);
                // Packing turns regions by quarter turns only; anything else is a broken atlas.
                if (degrees % 90 != 0) badRegion = true;
                region->degrees = (degrees % 360 + 360) % 360;
            } else if (e.key == "index") {
                region->index = toInt(e, 0);
            }
        }
        // The region is not linked yet, so it is freed on its own before the atlas and everything
        // linked so far; the whole load then fails with null.
        if (badRegion || region->width < 0 || region->height < 0) {
            disposeRegion(region);
            spAtlas_dispose(atlas);
            return nullptr;
        }
        // With no orig entry, or an orig of 0 by 0, the packed size is taken as the original size.
        if (!haveOrig || (region->originalWidth == 0 && region->originalHeight == 0)) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        // A page with no size divides by 1 instead of 0.
        float pw = page->width > 0 ? static_cast<float>(page->width) : 1.f;
        float ph = page->height > 0 ? static_cast<float>(page->height) : 1.f;
        bool sideways = region->degrees == 90 || region->degrees == 270;
        // A region packed sideways occupies height x width pixels of the page.
        float packedW = static_cast<float>(sideways ? region->height : region->width);
        float packedH = static_cast<float>(sideways ? region->width : region->height);
        // For a 512 by 256 page, bounds 10, 20, 30, 40 and rotate 90, the packed box is 40 by 30,
        // so u = 10/512, u2 = 50/512, v = 20/256, v2 = 50/256.
        region->u = region->x / pw;
        region->v = region->y / ph;
        region->u2 = (region->x + packedW) / pw;
        region->v2 = (region->y + packedH) / ph;
        // Tail order makes findRegion return the first same-named region in the file.
        if (lastRegion)
            lastRegion->next = region;
        else
            atlas->regions = region;
        lastRegion = region;
    }
    return atlas;
}

spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject) {
    if (emptyName(path)) return nullptr;
    int length = 0;
    char* data = _spUtil_readFile(path, &length);
    if (!data) return nullptr;
    std::string dir(path);
    // "a/b/hero.atlas" gives dir "a/b"; a bare "hero.atlas" gives an empty dir, so page paths are
    // the page names alone.
    size_t slash = dir.find_last_of("/\\");
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    spAtlas* atlas = spAtlas_create(data, length, dir.c_str(), rendererObject);
    // spAtlas_create copies the text into its own string, so the buffer can be freed right after.
    std::free(data);
    return atlas;
}

void spAtlas_dispose(spAtlas* self) {
    if (!self) return;
    for (spAtlasPage* page = self->pages; page;) {
        // next is read before the page is freed.
        spAtlasPage* next = page->next;
        _spAtlasPage_disposeTexture(page);
        std::free(page->name);
        std::free(page);
        page = next;
    }
    for (spAtlasRegion* r = self->regions; r;) {
        spAtlasRegion* next = r->next;
        disposeRegion(r);
        r = next;
    }
    std::free(self);
}

spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name) {
    if (!self || emptyName(name)) return nullptr;
    // An exact name match wins over the numbered fallback.
    for (spAtlasRegion* r = self->regions; r; r = r->next)
        if (std::strcmp(r->name, name) == 0) return r;
    // A packer may store the images "run_01", "run_02" as the region "run" with indices 1, 2.
    const size_t len = std::strlen(name);
    size_t digits = 0;
    while (digits < len && digits < 9 && name[len - 1 - digits] >= '0' && name[len - 1 - digits] <= '9') ++digits;
    // A name with no trailing digits, or made only of digits, has no base to look up.
    if (digits == 0 || digits == len) return nullptr;
    const int index = std::atoi(name + len - digits);
    std::string base(name, len - digits);
    // "run_01" looks for region "run" with index 1 and "run7" for "run" with index 7; a base that
    // is only "_" is kept.
    if (base.size() > 1 && base.back() == '_') base.pop_back();
    for (spAtlasRegion* r = self->regions; r; r = r->next)
        if (r->index == index && base == r->name) return r;
    return nullptr;
}

}  // extern "C"
