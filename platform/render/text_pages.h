#pragma once
// Shared texture pages of text textures: text images packed as rectangles on a few large textures, so that labels
// drawn one after another reach the textured batch with one texture record and merge into one draw. Rectangles lie
// on shelves; a freed rectangle goes back to its shelf and is taken again by text of a like height, and a page
// whose last rectangle goes lets its texture go. A page keeps a copy of its texels: texts put on it are written
// there and its changed rows go up in one upload, when a draw or a read of textures next needs them. Every text
// texel is grey (red = green = blue), so a page holds two bytes a texel, the grey then the alpha (a luminance-alpha
// texture), and draws what RGBA texels of that grey would. Main thread only; GL work only while a GL context is
// current.
#include <cstdint>
#include <vector>

#include "engine/texture_record.h"
#include "platform/render/texture_gl.h"

class TextPages final : public HeldTexelUploads {
public:
    // Where one text image lies: its page (index + 1; 0 = none) and the rectangle of its texels, gutter excluded.
    struct Place {
        uint32_t page = 0;
        uint32_t x = 0, y = 0, w = 0, h = 0;
    };

    TextPages() = default;
    ~TextPages();
    TextPages(const TextPages&) = delete;
    TextPages& operator=(const TextPages&) = delete;

    // Copies the top-left w x h texels of an image of pitch x rows texels (grey and alpha, rows pitch apart, first
    // row at t = 0) onto a page, with one texel of gutter around them holding what linear sampling of that image as a
    // texture of its own (clamped to its edges) reads just outside them: a page draws the text's pixels exactly as
    // its own texture did, and no neighbour bleeds in. False when no current context, text too large for a page
    // (the caller keeps a texture of its own). The texels reach the page's texture before the next draw or read of
    // textures (UploadHeldTexels).
    bool Put(const uint16_t* pixels, uint32_t pitch, uint32_t rows, uint32_t w, uint32_t h, Place* place);
    // The same without an image: reserves the rectangle of a w x h text and gives the page's copy of its texels
    // (rows *pitch texels apart), all transparent, for the text to be drawn there; Finish then writes the gutter.
    // Null as Put fails. With was, the texels are left as they are for the caller to clear, and *was gets what the
    // text given back just before left with Free when this text took its very rectangle (same page and corner):
    // the rectangle then still holds that text's texels. Otherwise *was is emptied.
    uint16_t* Begin(uint32_t w, uint32_t h, Place* place, uint32_t* pitch, std::vector<int32_t>* was = nullptr);
    // Writes the gutter of a text Begin placed, as Put does for an image wider (taller) than the text, whose
    // padding is transparent, or not; the texels go up as Put's do. Given columns from .. to of the text, only they
    // were drawn since a Finish wrote the gutter of this rectangle as it lies (the text given back just before, when
    // Begin gave its words): the gutter is written where it reads them, and nothing goes up when none was drawn.
    void Finish(const Place& place, bool wider, bool taller, uint32_t fromColumn = 0, uint32_t toColumn = UINT32_MAX);
    // Drawing columns fromColumn .. toColumn of a text Begin placed and Finish in one: their texels copied from
    // `columns` (texel fromColumn of the text's row 0; rows pitch texels apart), the gutter written where it reads
    // them. The page's texels are only stored to, never read: a text whose rows have left the caches waits for no
    // store to land before the next. Given rows fromRow .. toRow, the columns' texels in the other rows are those
    // the page holds already: neither they nor the gutter beside or mirroring them are written.
    void PutColumns(const Place& place, const uint16_t* columns, uint32_t pitch, bool wider, bool taller,
                    uint32_t fromColumn, uint32_t toColumn, uint32_t fromRow = 0, uint32_t toRow = UINT32_MAX);
    // Gives a rectangle back; with drawn, keeps its words (what drew the text's texels, for the next Begin's was;
    // *drawn gets the words this replaces).
    void Free(const Place& place, std::vector<int32_t>* drawn = nullptr);
    // Writes the texels of a placed text into out as RGBA8888 (place.w x place.h, first row at t = 0), as the page
    // samples them. False for no such text. (ES reads no luminance-alpha texture back: this is the page's copy.)
    bool Read(const Place& place, void* out) const;

    // The drawable record of a page (shared by every text on it; premultiplied, linear), or null.
    TextureRecord* Record(uint32_t page) const;
    // The side of every page in texels.
    uint32_t Side() const { return side_; }
    // Pages that hold a texture now.
    size_t LivePages() const;

    // Uploads the changed rows of every page, one upload a page.
    void UploadHeld() override;

private:
    struct Span {
        uint32_t x, w;
    };
    struct Shelf {
        uint32_t y, h;
        std::vector<Span> free;  // ordered by x, never touching
    };
    struct Page {
        TextureRecord* record = nullptr;
        std::vector<Shelf> shelves;  // ordered by y, stacked from 0 to top
        uint32_t top = 0;
        uint32_t used = 0;  // rectangles taken
        std::vector<uint16_t> texels;  // rows 0 .. top, as uploaded once the changed rows are
        uint32_t changedFrom = 0, changedTo = 0;  // rows written since the last upload
    };

    // Reserves a w x h text with its gutter on some page, making one when needed, and grows the page's copy to it.
    // *again: it took the rectangle given back just before, at the same corner.
    bool Take(uint32_t w, uint32_t h, Place* place, bool* again = nullptr);
    // Marks the place's rows (gutter included) for the next upload.
    void Changed(const Place& place);
    // The page's shelf at y, or the end of its shelves.
    static std::vector<Shelf>::iterator ShelfAt(Page& page, uint32_t y);
    // Reserves w x h texels (gutter included) on the page: false when it has no room.
    bool Reserve(Page& page, uint32_t w, uint32_t h, uint32_t* x, uint32_t* y);
    // Reserves w x h texels at the start of the free span that holds (x, y), when it is that wide and its shelf
    // suits h; *at: the span's start. Texts that grow a little thus move left into room their neighbours gave back.
    bool ReserveWhere(Page& page, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t* at);
    bool MakeTexture(Page& page);
    void DropTexture(Page& page);

    std::vector<Page> pages_;
    uint32_t side_ = 0;
    // Where texts go (see Take): labels drawn one after another stay on one page, so their draws keep merging.
    Place lastFreed_;          // the rectangle given back last, gutter included (page 0 = none)
    std::vector<int32_t> lastDrawn_;  // the words given with it
    uint32_t lastPut_ = 0;     // the page of the last text put (0 = none)
    bool followLast_ = false;  // the last text put could not stay where the one given back before it had lain
};
