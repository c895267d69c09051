// Methods of sound items ("Sound"): play and stop through the item's sound symbol, loop flag and volume, name,
// duplication into the owning clip and removal from it.
#include <string>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/symbol.h"
#include "engine/tree_sound.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

ISymbolSound* SoundSymbol(TreeItemSound& item) {
    ISymbol* symbol = item.params.sound;
    return symbol && symbol->GetType() == kSymbolSound ? static_cast<ISymbolSound*>(symbol) : nullptr;
}

int Play(lua_State*, TreeItemSound& item) {
    item.Play();
    return 0;
}

int Stop(lua_State*, TreeItemSound& item) {
    if (item.soundId == 0) return 0;
    if (ISymbolSound* sound = SoundSymbol(item)) sound->Stop(static_cast<int32_t>(item.soundId));
    item.soundId = 0;
    return 0;
}

int SetLoop(lua_State* L, TreeItemSound& item) {
    item.params.loop = getBool(L, 2) ? 1u : 0u;
    return 0;
}

int SetVolume(lua_State* L, TreeItemSound& item) {
    item.params.volume = getFloat(L, 2);
    return 0;
}

int Duplicate(lua_State* L, TreeItemSound& item) {
    const char* name = luaL_checkstring(L, 2);
    lua_State* E = EngineThreadOf(L, &item);
    PushParentOnto(L, 1, E);  // the new object's entry goes into the owner's object
    TreeItemSound* copy = item.Duplicate(name);
    return ReturnChildObject(L, E, copy);
}

// Only a run-time child of its owning clip: a keyframe's sound belongs to its frame. Leaving drops the object from
// the parent table pushed here and stops the sound.
int Remove(lua_State* L, TreeItemSound& item) {
    lua_State* E = EngineThreadOf(L, &item);
    PushParentOnto(L, 1, E);
    if (item.owner && item.parent == item.owner) item.owner->RemoveSound(&item);
    lua_pop(E, 1);
    return 0;
}

int GetName(lua_State* L, TreeItemSound& item) {
    lua_pushstring(L, item.GetName());
    return 1;
}

int SetName(lua_State* L, TreeItemSound& item) {
    const std::string name = luaL_checkstring(L, 2);
    const std::string old = item.GetName();
    lua_State* E = EngineThreadOf(L, &item);
    PushParentOnto(L, 1, E);
    RenameLuaObject(E, &item, old.c_str(), name.c_str());
    lua_pop(E, 1);
    item.SetName(name.c_str());
    return 0;
}

}  // namespace

const luaL_Reg kSoundMethods[] = {
    {"Play", Method<TreeItemSound, Play>},
    {"Stop", Method<TreeItemSound, Stop>},
    {"SetLoop", Method<TreeItemSound, SetLoop>},
    {"SetVolume", Method<TreeItemSound, SetVolume>},
    {"Duplicate", MethodStringsFirst<TreeItemSound, Duplicate, 2>},
    {"Remove", Method<TreeItemSound, Remove>},
    {"GetName", Method<TreeItemSound, GetName>},
    {"SetName", MethodStringsFirst<TreeItemSound, SetName, 2>},
    {nullptr, nullptr},
};

}  // namespace kelo
