#include "platform/render/text_pages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/engine_alloc.h"
#include "platform/render/texture2d.h"
#include "platform/render/texture_gl.h"

namespace {

// A texel's grey is its low byte, which GL reads first: hosts store the low byte first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "text page texels are written as little-endian words");

// 2 MB a page: a few hundred labels of one line. Smaller when the GL takes no texture this large.
constexpr uint32_t kPageSide = 1024;
// Below this a page would hold too little to be worth sharing.
constexpr uint32_t kLeastPageSide = 64;

// Shelves are made in heights of whole steps, so texts of nearly the same height share them.
uint32_t ShelfHeight(uint32_t h) { return (h + 3) / 4 * 4; }

// The width reserved for a text w texels wide: with its gutter, in whole steps of 8, so that a text a few texels
// wider than the one its label had before still fits where that one lay (and the texels they share stay).
uint32_t ReservedWidth(uint32_t w, uint32_t side) { return std::min((w + 2 + 7) / 8 * 8, side); }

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
    if (!texture->InitWithData(nullptr, side_, side_, float(side_), float(side_), true,
                               Texture2D::Texels::kLuminanceAlpha)) {
        return false;
    }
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
    page.texels = std::vector<uint16_t>();
    page.changedFrom = page.changedTo = 0;
    DeleteTextureRecord(record);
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

std::vector<TextPages::Shelf>::iterator TextPages::ShelfAt(Page& page, uint32_t y) {
    auto shelf = std::lower_bound(page.shelves.begin(), page.shelves.end(), y,
                                  [](const Shelf& s, uint32_t v) { return s.y < v; });
    return shelf != page.shelves.end() && shelf->y == y ? shelf : page.shelves.end();
}

bool TextPages::ReserveWhere(Page& page, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t* at) {
    auto shelf = ShelfAt(page, y);
    if (shelf == page.shelves.end() || !Suits(shelf->h, h)) return false;
    auto& spans = shelf->free;
    auto span = std::upper_bound(spans.begin(), spans.end(), x, [](uint32_t v, const Span& s) { return v < s.x; });
    if (span == spans.begin()) return false;
    --span;
    if (x >= span->x + span->w || span->w < w) return false;
    if (x + w <= span->x + span->w && x > span->x) {
        // Room at x itself: the text keeps its corner (and the texels there that it can keep).
        const Span right{x + w, span->x + span->w - (x + w)};
        span->w = x - span->x;
        if (right.w > 0) spans.insert(span + 1, right);
        *at = x;
        return true;
    }
    *at = span->x;
    span->x += w;
    span->w -= w;
    if (span->w == 0) spans.erase(span);
    return true;
}

bool TextPages::Take(uint32_t w, uint32_t h, Place* place, bool* again) {
    if (again) *again = false;
    if (!place || w == 0 || h == 0 || !HasCurrentGlContext()) return false;
    if (side_ == 0) side_ = std::min(kPageSide, MaxTextureSize());
    if (side_ < kLeastPageSide) return false;
    if (w + 2 > side_ || h + 2 > side_) return false;  // one texel of gutter on every side
    const uint32_t W = ReservedWidth(w, side_), H = h + 2;
    // Texts put one after another are mostly drawn one after another, and labels whose texts change give the old
    // one back just before putting the new one. So a text goes where the one given back last lay (at its corner
    // when there is room from there, else from the start of the free span that took it back), keeping each label's
    // text in its place; but after a text that could not, to the page that one went to, so that labels that must
    // move move together (a text whose place lies on that page tries its place first). Then the given-back text's
    // page, the last text's page, the other live pages, an emptied page, a new one.
    size_t index = pages_.size();
    uint32_t x = 0, y = 0;
    const Place hint = lastFreed_;
    lastFreed_ = Place();
    auto live = [this](uint32_t page) { return page >= 1 && page <= pages_.size() && pages_[page - 1].record; };
    if (followLast_ && hint.page != lastPut_ && live(lastPut_) && Reserve(pages_[lastPut_ - 1], W, H, &x, &y)) {
        index = lastPut_ - 1;
    }
    bool kept = false;
    if (index == pages_.size() && live(hint.page) && ReserveWhere(pages_[hint.page - 1], W, H, hint.x, hint.y, &x)) {
        index = hint.page - 1;
        y = hint.y;
        kept = true;
    }
    for (const uint32_t page : {hint.page, lastPut_}) {
        if (index == pages_.size() && live(page) && Reserve(pages_[page - 1], W, H, &x, &y)) index = page - 1;
    }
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
    lastPut_ = uint32_t(index + 1);
    followLast_ = hint.page != 0 && !kept;
    if (again) *again = kept && x == hint.x;
    if (page.texels.size() < size_t(page.top) * side_) page.texels.resize(size_t(page.top) * side_);
    *place = Place{uint32_t(index + 1), x + 1, y + 1, w, h};
    return true;
}

void TextPages::Changed(const Place& place) {
    Page& page = pages_[place.page - 1];
    const uint32_t y = place.y - 1, H = place.h + 2;
    if (page.changedFrom >= page.changedTo) {
        page.changedFrom = y;
        page.changedTo = y + H;
    } else {
        page.changedFrom = std::min(page.changedFrom, y);
        page.changedTo = std::max(page.changedTo, y + H);
    }
    HoldTexelUploads(this);
}

bool TextPages::Put(const uint16_t* pixels, uint32_t pitch, uint32_t rows, uint32_t w, uint32_t h, Place* place) {
    if (!pixels || w > pitch || h > rows) return false;
    Place taken;
    if (!Take(w, h, &taken)) return false;
    Page& page = pages_[taken.page - 1];
    const uint32_t x = taken.x - 1, y = taken.y - 1, W = w + 2, H = h + 2;
    // The gutter repeats what clamped sampling of the image reads beyond the text: its edge texels, or the
    // transparent padding of a power-of-two image wider or taller than the text.
    // Texel bx of a row comes from column min(bx - 1, pitch - 1), column 0 for the left gutter.
    const uint32_t inside = std::min(w + 1, pitch);  // texels 1 .. inside copy columns 0 .. inside - 1
    for (uint32_t by = 0; by < H; ++by) {
        const uint32_t sy = std::min(by == 0 ? 0 : by - 1, rows - 1);
        const uint16_t* row = pixels + size_t(sy) * pitch;
        uint16_t* out = page.texels.data() + size_t(y + by) * side_ + x;
        out[0] = row[0];
        std::memcpy(out + 1, row, size_t(inside) * sizeof(uint16_t));
        std::fill(out + 1 + inside, out + W, row[pitch - 1]);
    }
    Changed(taken);
    *place = taken;
    return true;
}

uint16_t* TextPages::Begin(uint32_t w, uint32_t h, Place* place, uint32_t* pitch, std::vector<int32_t>* was) {
    Place taken;
    bool again = false;
    if (was) was->clear();
    if (!pitch || !Take(w, h, &taken, &again)) return nullptr;
    uint16_t* const text = pages_[taken.page - 1].texels.data() + size_t(taken.y) * side_ + taken.x;
    if (was) {
        if (again) was->swap(lastDrawn_);
        lastDrawn_.clear();
    } else {
        for (uint32_t y = 0; y < h; ++y) std::fill_n(text + size_t(y) * side_, w, uint16_t(0));
    }
    *place = taken;
    *pitch = side_;
    return text;
}

void TextPages::Finish(const Place& place, bool wider, bool taller, uint32_t fromColumn, uint32_t toColumn) {
    if (place.page < 1 || place.page > pages_.size() || place.x < 1 || place.y < 1) return;
    Page& page = pages_[place.page - 1];
    const uint32_t w = place.w, h = place.h;
    toColumn = std::min(toColumn, w);
    if (fromColumn >= toColumn) return;
    uint16_t* const text = page.texels.data() + size_t(place.y) * side_ + place.x;
    // As Put of the image: the left gutter repeats column 0, the right one column w - 1 or the padding.
    for (uint32_t y = 0; y < h && (fromColumn == 0 || toColumn == w); ++y) {
        uint16_t* row = text + size_t(y) * side_;
        if (fromColumn == 0) row[-1] = row[0];
        if (toColumn == w) row[w] = wider ? uint16_t(0) : row[w - 1];
    }
    // The top gutter repeats row 0, the bottom one row h - 1 or the padding (gutter columns included).
    const ptrdiff_t first = fromColumn == 0 ? -1 : ptrdiff_t(fromColumn);
    const size_t count = size_t(ptrdiff_t(toColumn == w ? w + 1 : toColumn) - first);
    std::memcpy(text - side_ + first, text + first, count * sizeof(uint16_t));
    uint16_t* const below = text + size_t(h) * side_ + first;
    if (taller) {
        std::fill_n(below, count, uint16_t(0));
    } else {
        std::memcpy(below, below - side_, count * sizeof(uint16_t));
    }
    Changed(place);
}

void TextPages::PutColumns(const Place& place, const uint16_t* columns, uint32_t pitch, bool wider, bool taller,
                           uint32_t fromColumn, uint32_t toColumn, uint32_t fromRow, uint32_t toRow) {
    if (!columns || place.page < 1 || place.page > pages_.size() || place.x < 1 || place.y < 1) return;
    Page& page = pages_[place.page - 1];
    const uint32_t w = place.w, h = place.h;
    toColumn = std::min(toColumn, w);
    toRow = std::min(toRow, h);
    if (fromColumn >= toColumn || fromRow >= toRow) return;
    const size_t n = toColumn - fromColumn;
    uint16_t* const text = page.texels.data() + size_t(place.y) * side_ + place.x;
    // Rows -1 .. h as Finish leaves them: the top gutter row 0's texels, the bottom one row h - 1's or the
    // padding; the left gutter column 0's, the right one column w - 1's or the padding. The gutter rows go with
    // the rows they mirror.
    const int64_t first = fromRow == 0 ? -1 : int64_t(fromRow), last = toRow == h ? int64_t(h) : int64_t(toRow) - 1;
    for (int64_t y = first; y <= last; ++y) {
        uint16_t* const row = text + ptrdiff_t(y) * ptrdiff_t(side_);
        if (y == int64_t(h) && taller) {
            std::fill(row + (fromColumn == 0 ? -1 : ptrdiff_t(fromColumn)), row + (toColumn == w ? w + 1 : toColumn),
                      uint16_t(0));
            continue;
        }
        const uint16_t* const in = columns + size_t(std::min<int64_t>(std::max<int64_t>(y, 0), h - 1)) * pitch;
        if (fromColumn == 0) row[-1] = in[0];
        std::memcpy(row + fromColumn, in, n * sizeof(uint16_t));
        if (toColumn == w) row[w] = wider ? uint16_t(0) : in[n - 1];
    }
    Changed(place);
}

void TextPages::Free(const Place& place, std::vector<int32_t>* drawn) {
    if (place.page < 1 || place.page > pages_.size() || place.x < 1 || place.y < 1) return;
    Page& page = pages_[place.page - 1];
    const uint32_t x = place.x - 1, y = place.y - 1, w = ReservedWidth(place.w, side_);
    auto shelf = ShelfAt(page, y);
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
    lastDrawn_.clear();
    if (--page.used == 0) {
        DropTexture(page);
        lastFreed_ = Place();
        return;
    }
    lastFreed_ = Place{place.page, x, y, w, place.h + 2};
    if (drawn) lastDrawn_.swap(*drawn);
    // Empty shelves at the top give their rows back to taller text.
    while (!page.shelves.empty()) {
        const Shelf& last = page.shelves.back();
        if (last.free.size() != 1 || last.free[0].x != 0 || last.free[0].w != side_) break;
        page.top = last.y;
        page.shelves.pop_back();
    }
}

bool TextPages::Read(const Place& place, void* out) const {
    if (!out || place.page < 1 || place.page > pages_.size() || place.x < 1 || place.y < 1) return false;
    const Page& page = pages_[place.page - 1];
    if (!page.record || place.x + place.w > side_ || place.y + place.h > page.top) return false;
    auto* rgba = static_cast<uint8_t*>(out);
    for (uint32_t y = 0; y < place.h; ++y) {
        const uint16_t* row = page.texels.data() + size_t(place.y + y) * side_ + place.x;
        for (uint32_t x = 0; x < place.w; ++x, rgba += 4) {
            const uint8_t grey = uint8_t(row[x]), alpha = uint8_t(row[x] >> 8);
            rgba[0] = rgba[1] = rgba[2] = grey;
            rgba[3] = alpha;
        }
    }
    return true;
}
