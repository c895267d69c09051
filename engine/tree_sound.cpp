#include "engine/tree_sound.h"

#include <cstring>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/symbol.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"

namespace kelo {

namespace {

ISymbolSound* SoundSymbol(const SoundParams& params) {
    ISymbol* symbol = params.sound;
    return symbol && symbol->GetType() == kSymbolSound ? static_cast<ISymbolSound*>(symbol) : nullptr;
}

}  // namespace

TreeItemSound::TreeItemSound(TreeItem* parent_item, TreeItemMovieClip* owner_clip, const char* name,
                             const SoundParams& sound_params)
    : TreeItem(parent_item, owner_clip), params(sound_params) {
    SetName(name);
}

TreeItemSound::~TreeItemSound() { EngineFree(name_); }

void TreeItemSound::SetName(const char* name) {
    char* copy = nullptr;
    if (name) {
        const size_t size = std::strlen(name) + 1;
        copy = static_cast<char*>(EngineAlloc(size));
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, name, size);
    }
    EngineFree(name_);
    name_ = copy;
}

void TreeItemSound::Event(uint32_t type, uint32_t, double) {
    lua_State* L = GetItemLuaState(this);
    if (type == kEventEnter) {
        if (L) {
            CreateLuaObject(L, owner, this, GetName(), "Sound");
            // A finaliser run by an allocation of the object may have taken the sound meanwhile: its object goes.
            if (dying && owner) RemoveLuaObject(L, -1, this, GetName());
        }
    } else if (type == kEventLeave) {
        RemoveLuaObject(L, -1, this, GetName());
        if (soundId != 0) {
            if (ISymbolSound* sound = SoundSymbol(params)) sound->Stop(static_cast<int32_t>(soundId));
        }
        soundId = 0;
    }
}

TreeItemSound* TreeItemSound::Clone() { return new TreeItemSound(parent, owner, GetName(), params); }

void TreeItemSound::Play() {
    ISymbolSound* sound = SoundSymbol(params);
    if (!sound) return;
    if (soundId != 0) {
        if (params.loop != 0) return;
        sound->Stop(static_cast<int32_t>(soundId));
    }
    soundId = static_cast<uint32_t>(sound->Play(params, SoundMask(owner)));
}

TreeItemSound* TreeItemSound::Duplicate(const char* name) {
    TreeItemMovieClip* clip = owner;
    if (!clip) return nullptr;
    TreeItemSound* copy = Clone();
    copy->SetName(name);
    copy->Event(kEventEnter, clip->messageFilter, 0.0);
    copy->Event(kEventLoad, clip->messageFilter, 0.0);
    copy->parent = clip;
    copy->owner = clip;
    clip->children.push_back(copy);
    return copy;
}

}  // namespace kelo
