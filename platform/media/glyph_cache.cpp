#include "platform/media/glyph_cache.h"

GlyphCache::GlyphCache(size_t capacity) : capacity_(capacity ? capacity : 1) {
    map_.max_load_factor(1.0f);
    map_.reserve(capacity_);
}

bool GlyphCache::Get(const GlyphKey& key, GlyphInfo& out) {
    const GlyphInfo* hit = Find(key);
    if (!hit) return false;
    out = *hit;
    return true;
}

const GlyphInfo* GlyphCache::Find(const GlyphKey& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    recency_.splice(recency_.begin(), recency_, it->second);
    return &it->second->second;
}

void GlyphCache::Put(const GlyphKey& key, const GlyphInfo& glyph) {
    auto it = map_.find(key);
    if (it != map_.end()) {
        recency_.splice(recency_.begin(), recency_, it->second);
        FreeEntry(it->second->second);
        it->second->second = glyph;
        return;
    }
    if (map_.size() >= capacity_) {
        auto last = std::prev(recency_.end());
        map_.erase(last->first);
        FreeEntry(last->second);
        recency_.erase(last);
    }
    recency_.emplace_front(key, glyph);
    map_[key] = recency_.begin();
}

void GlyphCache::FreeEntry(GlyphInfo& glyph) { glyph.bitmap.reset(); }
