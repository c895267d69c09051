#pragma once
// Rendered glyphs of the FreeType text layer, kept by (code point, pixel size, outline) in a least-recently-used
// cache. A bitmap is shared between the cache and every layout that placed it: evicting a glyph drops only the
// cache's share, so a layout never draws a freed bitmap. Main thread only.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

struct GlyphBitmap {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // ink box in pixels from the pen on the baseline, y up
    std::vector<uint8_t> coverage;                   // rows top-down, xMax - xMin bytes each; empty for no ink

    ~GlyphBitmap() { ++freed; }
    // Bitmaps freed so far: what points at bitmaps without a share of its own knows they all still live while
    // this stays as it was.
    static inline uint64_t freed = 0;
};

struct GlyphMetrics {
    int32_t width = 0, rows = 0;                          // bitmap size
    int32_t advanceX = 0, advanceY = 0;                   // pixels
    int32_t left = 0, top = 0;                            // bitmap origin from the pen, y up
    int32_t lineHeight = 0, descender = 0, ascender = 0;  // of the face at this size
};

struct GlyphInfo : GlyphMetrics {
    std::shared_ptr<const GlyphBitmap> bitmap;
};

struct GlyphKey {
    uint64_t codePoint = 0;
    int32_t size = 0;
    int32_t outline = 0;  // 26.6
    bool operator==(const GlyphKey& o) const {
        return codePoint == o.codePoint && size == o.size && outline == o.outline;
    }
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        return size_t((uint64_t(int64_t(k.size)) * 2) ^ (uint64_t(int64_t(k.outline)) * 4) ^ k.codePoint);
    }
};

class GlyphCache {
public:
    static constexpr size_t kCapacity = 1024;

    explicit GlyphCache(size_t capacity = kCapacity);

    // A hit becomes the most recent and is copied out.
    bool Get(const GlyphKey& key, GlyphInfo& out);
    // The same without a copy: the glyph as the cache holds it until it is evicted or replaced; null on a miss.
    const GlyphInfo* Find(const GlyphKey& key);
    // A known key is replaced and becomes the most recent; a new one evicts the least recent glyph when full.
    void Put(const GlyphKey& key, const GlyphInfo& glyph);
    // The cache's share of an evicted glyph.
    static void FreeEntry(GlyphInfo& glyph);

    size_t Size() const { return map_.size(); }

private:
    using Node = std::pair<GlyphKey, GlyphInfo>;
    size_t capacity_;
    std::list<Node> recency_;  // front: most recent
    std::unordered_map<GlyphKey, std::list<Node>::iterator, GlyphKeyHash> map_;
};
