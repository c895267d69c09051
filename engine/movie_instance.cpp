// The movie instance: a clip that shows a whole movie file, with the movie's handle and a cache of its symbols by
// name.
#include <cstring>
#include <lua.hpp>

#include "engine/movie_clip.h"
#include "engine/movie_manager.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"

namespace kelo {

TreeItemMovie::TreeItemMovie(TreeItem* parent_item, TreeItemMovieClip* owner_clip, const ElementHolder* source)
    : TreeItemMovieClip(parent_item, owner_clip, source) {
    movie = this;
    root = owner_clip && owner_clip->movie ? owner_clip->movie->root : nullptr;
}

TreeItemMovie::~TreeItemMovie() {
    // Scenes refer to the movie's timelines: they go before the movie can.
    for (TreeItemScene* scene : scenes) delete scene;
    scenes.clear();
    if (movieHandle != 0) {
        if (CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance()) movies->Release(movieHandle);
        movieHandle = 0;
    }
}

MovieData* TreeItemMovie::GetMovieData() const {
    if (movieHandle == 0) return nullptr;
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    return movies ? movies->Get(movieHandle) : nullptr;
}

void TreeItemMovie::LoadMovie(const char* fileName, bool unique) {
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    if (!movies || !fileName) return;
    const uint32_t handle = unique ? uint32_t(movies->Create(fileName, 0)) : uint32_t(movies->Acquire(fileName, 0));
    // Acquired before the old one goes, so reloading the same shared movie never unloads it in between.
    uint32_t previous = movieHandle;
    movieHandle = handle;
    if (previous != 0) movies->Release(previous);
    // The cached symbols belonged to the previous movie.
    CacheReset();
}

bool TreeItemMovie::Start() {
    MovieData* data = GetMovieData();
    if (!data) return false;
    BuildScenes(data->scenes.data(), data->scenes.size());
    Event(kEventEnter, messageFilter, 0.0);
    Event(kEventLoad, messageFilter, 0.0);
    return true;
}

void TreeItemMovie::Event(uint32_t type, uint32_t flags, double time) {
    if (type != kEventLeave) {
        TreeItemMovieClip::Event(type, flags, time);
        return;
    }
    TreeWalk walk;
    CacheReset();
    const bool wasLive = live != 0;
    TreeItemMovieClip::Event(type, flags, time);
    if (!wasLive) return;
    // The scenes show the movie's timelines, which may go with the handle: a movie that left shows nothing.
    DiscardScenes();
    if (movieHandle != 0) {
        if (CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance()) movies->Release(movieHandle);
        movieHandle = 0;
    }
    if (objectRef > 0) {
        if (lua_State* L = GetItemLuaState(this)) luaL_unref(L, LUA_REGISTRYINDEX, objectRef);
    }
    objectRef = 0;
}

// Symbol-name cache.

size_t TreeItemMovie::CacheSlotOf(const char* name) {
    uint64_t hash = 5381;
    for (const char* p = name; p && *p; ++p) {
        hash = hash * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(*p)));
    }
    return static_cast<size_t>(hash % kCacheSlots);
}

ISymbol* TreeItemMovie::CacheLookup(const char* name) {
    if (!name || !name[0]) return nullptr;
    CacheSlot& slot = cache[CacheSlotOf(name)];
    if (slot.name.empty() || slot.name != name) return nullptr;
    // A symbol removed from the movie since it was cached is never handed out.
    MovieData* data = GetMovieData();
    if (data && slot.symbol) {
        if (slot.index < data->symbols.size() && data->symbols[slot.index] == slot.symbol) return slot.symbol;
        for (size_t i = 0; i < data->symbols.size(); ++i) {
            if (data->symbols[i] == slot.symbol) {
                slot.index = i;
                return slot.symbol;
            }
        }
    }
    slot.name.clear();
    slot.symbol = nullptr;
    slot.index = 0;
    return nullptr;
}

void TreeItemMovie::CacheInsert(const char* name, ISymbol* symbol) {
    if (!name) return;
    CacheSlot& slot = cache[CacheSlotOf(name)];
    slot.name = name;
    slot.symbol = symbol;
    slot.index = static_cast<size_t>(-1);
}

void TreeItemMovie::CacheRemove(const char* name) {
    if (!name) return;
    CacheSlot& slot = cache[CacheSlotOf(name)];
    slot.name.clear();
    slot.symbol = nullptr;
    slot.index = 0;
}

void TreeItemMovie::CacheReset() {
    for (CacheSlot& slot : cache) {
        slot.name.clear();
        slot.symbol = nullptr;
        slot.index = 0;
    }
}

}  // namespace kelo
