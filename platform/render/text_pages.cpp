#include "platform/render/text_pages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/engine_alloc.h"
#include "platform/render/texture2d.h"
#include "platform/render/texture_gl.h"

namespace {

// 4 MB a page: a few hundred labels of one line. Smaller when the GL takes no texture this large.
constexpr uint32_t kPageSide = 1024;
// Below this a page would hold too little to be worth sharing.
constexpr uint32_t kLeastPageSide = 64;

// Shelves are made in heights of whole steps, so texts of nearly the same height share them.
uint32_t ShelfHeight(uint32_t h) { return (h + 3) / 4 * 4; }

// Whether a shelf suits a rectangle: tall enough, and wasting at most a quarter of its height beyond the step.
bool Suits(uint32_t shelfHeight, uint32_t h) { return shelfHeight >= h && shelfHeight <= ShelfHeight(h) + h / 4; }

}  // namespace

TextPages::~TextPages() {
    for (Page& page : pages_) DropTexture(page);
}

void TextPages::UploadHeld() {
    for (Page& page : pages_) {
        if (page.changedFrom >= page.changedTo || !page.record || !page.record->texture) continue;
        // Whole rows: ES has no row length for a narrower region. Rows of other texts go up as they were.
        ReplaceTexelsAt(*page.record->texture, 0, page.changedFrom, side_, page.changedTo - page.changedFrom,
                        page.texels.data() + size_t(page.changedFrom) * side_);
        page.changedFrom = page.changedTo = 0;
    }
}

TextureRecord* TextPages::Record(uint32_t page) const {
    return page >= 1 && page <= pages_.size() ? pages_[page - 1].record : nullptr;
}

size_t TextPages::LivePages() const {
    return size_t(std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.record != nullptr; }));
}

bool TextPages::MakeTexture(Page& page) {
    auto texture = std::make_unique<Texture2D>();
    if (!texture->InitWithData(nullptr, side_, side_, float(side_), float(side_), true)) return false;
    void* memory = kelo::EngineAlloc(sizeof(TextureRecord));
    if (!memory) throw std::bad_alloc();
    TextureRecord* record = new (memory) TextureRecord();
    record->texture = texture.release();
    record->width = float(side_);
    record->height = float(side_);
    record->maxS = record->texture->MaxS();
    record->maxT = record->texture->MaxT();
    record->premultiplied = 1;
    page.record = record;
    return true;
}

void TextPages::DropTexture(Page& page) {
    TextureRecord* record = page.record;
    page.record = nullptr;
    page.shelves.clear();
    page.top = 0;
    page.used = 0;
    page.texels = std::vector<uint32_t>();
    page.changedFrom = page.changedTo = 0;
    if (!record) return;
    // Without a current context the GL name went with its context: the object is let go, as the manager does.
    if (record->texture && (record->texture->Name() == 0 || HasCurrentGlContext())) delete record->texture;
    record->~TextureRecord();
    kelo::EngineFree(record);
}

bool TextPages::Reserve(Page& page, uint32_t w, uint32_t h, uint32_t* x, uint32_t* y) {
    for (Shelf& shelf : page.shelves) {
        if (!Suits(shelf.h, h)) continue;
        for (auto span = shelf.free.begin(); span != shelf.free.end(); ++span) {
            if (span->w < w) continue;
            *x = span->x;
            *y = shelf.y;
            span->x += w;
            span->w -= w;
            if (span->w == 0) shelf.free.erase(span);
            return true;
        }
    }
    uint32_t height = std::min(ShelfHeight(h), side_ - std::min(page.top, side_));
    if (height < h) return false;
    Shelf shelf{page.top, height, {}};
    if (w < side_) shelf.free.push_back(Span{w, side_ - w});
    page.shelves.push_back(std::move(shelf));
    page.top += height;
    *x = 0;
    *y = page.shelves.back().y;
    return true;
}

bool TextPages::Put(const uint32_t* pixels, uint32_t pitch, uint32_t rows, uint32_t w, uint32_t h, Place* place) {
    if (!pixels || !place || w == 0 || h == 0 || w > pitch || h > rows || !HasCurrentGlContext()) return false;
    if (side_ == 0) side_ = std::min(kPageSide, MaxTextureSize());
    if (side_ < kLeastPageSide) return false;
    const uint32_t W = w + 2, H = h + 2;  // one texel of gutter on every side
    if (W > side_ || H > side_) return false;
    // Live pages first, then an emptied one, then a new one.
    size_t index = pages_.size();
    uint32_t x = 0, y = 0;
    for (size_t i = 0; i < pages_.size() && index == pages_.size(); ++i) {
        if (pages_[i].record && Reserve(pages_[i], W, H, &x, &y)) index = i;
    }
    if (index == pages_.size()) {
        auto empty = std::find_if(pages_.begin(), pages_.end(), [](const Page& p) { return !p.record; });
        if (empty == pages_.end()) empty = pages_.insert(pages_.end(), Page());
        index = size_t(empty - pages_.begin());
        if (!MakeTexture(pages_[index])) return false;
        if (!Reserve(pages_[index], W, H, &x, &y)) return false;
    }
    Page& page = pages_[index];
    ++page.used;
    const Place taken{uint32_t(index + 1), x + 1, y + 1, w, h};
    // The gutter repeats what clamped sampling of the image reads beyond the text: its edge texels, or the
    // transparent padding of a power-of-two image wider or taller than the text.
    // Texel bx of a row comes from column min(bx - 1, pitch - 1), column 0 for the left gutter.
    if (page.texels.size() < size_t(page.top) * side_) page.texels.resize(size_t(page.top) * side_);
    const uint32_t inside = std::min(w + 1, pitch);  // texels 1 .. inside copy columns 0 .. inside - 1
    for (uint32_t by = 0; by < H; ++by) {
        const uint32_t sy = std::min(by == 0 ? 0 : by - 1, rows - 1);
        const uint32_t* row = pixels + size_t(sy) * pitch;
        uint32_t* out = page.texels.data() + size_t(y + by) * side_ + x;
        out[0] = row[0];
        std::memcpy(out + 1, row, size_t(inside) * sizeof(uint32_t));
        std::fill(out + 1 + inside, out + W, row[pitch - 1]);
    }
    if (page.changedFrom >= page.changedTo) {
        page.changedFrom = y;
        page.changedTo = y + H;
    } else {
        page.changedFrom = std::min(page.changedFrom, y);
        page.changedTo = std::max(page.changedTo, y + H);
    }
    HoldTexelUploads(this);
    *place = taken;
    return true;
}

void TextPages::Free(const Place& place) {
    if (place.page < 1 || place.page > pages_.size() || place.x < 1 || place.y < 1) return;
    Page& page = pages_[place.page - 1];
    const uint32_t x = place.x - 1, y = place.y - 1, w = place.w + 2;
    auto shelf = std::find_if(page.shelves.begin(), page.shelves.end(), [y](const Shelf& s) { return s.y == y; });
    if (shelf == page.shelves.end() || page.used == 0) return;
    auto& spans = shelf->free;
    auto next = std::lower_bound(spans.begin(), spans.end(), x, [](const Span& s, uint32_t v) { return s.x < v; });
    auto at = spans.insert(next, Span{x, w});
    if (at + 1 != spans.end() && at->x + at->w == (at + 1)->x) {
        at->w += (at + 1)->w;
        spans.erase(at + 1);
    }
    if (at != spans.begin() && (at - 1)->x + (at - 1)->w == at->x) {
        (at - 1)->w += at->w;
        spans.erase(at);
    }
    if (--page.used == 0) {
        DropTexture(page);
        return;
    }
    // Empty shelves at the top give their rows back to taller text.
    while (!page.shelves.empty()) {
        const Shelf& last = page.shelves.back();
        if (last.free.size() != 1 || last.free[0].x != 0 || last.free[0].w != side_) break;
        page.top = last.y;
        page.shelves.pop_back();
    }
}
