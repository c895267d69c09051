// The movie instance: a clip that shows a whole movie file, with the movie's handle and a cache of its symbols by
// name.
#include <cstring>
#include <lua.hpp>

#include "engine/movie_clip.h"
#include "engine/movie_manager.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "engine/tree_shape.h"
#include "engine/tree_sound.h"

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
    if (CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance()) {
        if (movieHandle != 0) movies->Release(movieHandle);
        for (uint32_t& handle : adoptedMovies) movies->Release(handle);
    }
    movieHandle = 0;
    adoptedMovies.clear();
}

namespace {

// The item and everything under it that belonged to `from` belongs to `to`. A movie instance under it stays its own
// movie; only its way to the Lua state changes. True when something moved shows symbols of `from`'s data (labels,
// polylines and the other plain shapes own copies of their records and keep nothing of it).
bool Rehome(TreeItem* item, TreeItemMovie* from, TreeItemMovie* to) {
    if (auto* instance = dynamic_cast<TreeItemMovie*>(item)) {
        instance->root = to->root;
        return false;
    }
    if (item->movie == from) item->movie = to;
    // Sound items play a symbol of the movie too.
    bool showsSymbols = dynamic_cast<TreeItemShapeSymbol*>(item) != nullptr || dynamic_cast<TreeItemSound*>(item);
    auto* clip = dynamic_cast<TreeItemMovieClip*>(item);
    if (!clip) return showsSymbols;
    for (TreeItemScene* scene : clip->scenes) {
        if (scene->movie == from) scene->movie = to;
        for (TreeItemLayer* layer : scene->layers) {
            if (layer->movie == from) layer->movie = to;
            for (TreeItemFrame* frame : layer->frames) {
                if (frame->movie == from) frame->movie = to;
                for (TreeItemShape* shape : frame->shapes) showsSymbols |= Rehome(shape, from, to);
            }
        }
    }
    for (TreeItem* child : clip->children) showsSymbols |= Rehome(child, from, to);
    return showsSymbols;
}

}  // namespace

void TreeItemMovie::AdoptItem(TreeItem* item) {
    if (!item) return;
    TreeItemMovie* from = item->movie;
    if (!from || from == this) return;
    if (!Rehome(item, from, this)) return;
    KeepDataOf(from);
}

void TreeItemMovie::KeepDataOf(const TreeItemMovie* from) {
    if (!from || from == this) return;
    // What an item shows may come from the other movie's own data or from any movie whose items that one adopted
    // before (an item moved on again): this movie keeps all of them, so that the item's data lives as long as the
    // movie it now belongs to, whichever way it came.
    CKeloRsrcMgr* movies = CKeloRsrcMgr::GetInstance();
    if (!movies) return;
    auto hold = [&](uint32_t handle) {
        if (handle == 0 || handle == movieHandle) return;
        for (uint32_t held : adoptedMovies) {
            if (held == handle) return;
        }
        if (movies->AddReference(MovieHandle(handle))) adoptedMovies.push_back(handle);
    };
    hold(from->movieHandle);
    const EngineVector<uint32_t> inherited(from->adoptedMovies);
    for (uint32_t handle : inherited) hold(handle);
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

namespace {

// The slot of a name and, in the same pass, its length.
size_t SlotAndLength(const char* name, size_t& length) {
    uint64_t hash = 5381;
    const char* p = name;
    for (; p && *p; ++p) hash = hash * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(*p)));
    length = name ? static_cast<size_t>(p - name) : 0;
    return static_cast<size_t>(hash % TreeItemMovie::kCacheSlots);
}

}  // namespace

size_t TreeItemMovie::CacheSlotOf(const char* name) {
    size_t length = 0;
    return SlotAndLength(name, length);
}

ISymbol* TreeItemMovie::CacheLookup(const char* name) {
    if (!name || !name[0]) return nullptr;
    size_t length = 0;
    CacheSlot& slot = cache[SlotAndLength(name, length)];
    if (slot.name.size() != length || std::memcmp(slot.name.data(), name, length) != 0) return nullptr;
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
