#pragma once
// A sound instance that a script added to a clip (Lua class "Sound").
#include <cstdint>

#include "engine/movie_data.h"
#include "engine/tree_item.h"

namespace kelo {

class TreeItemSound : public TreeItem {
public:
    // name may be null (empty); params.sound is the sound symbol or null.
    TreeItemSound(TreeItem* parent, TreeItemMovieClip* owner, const char* name, const SoundParams& params);
    ~TreeItemSound() override;  // frees the name

    // Enter creates the Lua object ("Sound", also for an empty name); Leave removes it and stops the sound.
    void Event(uint32_t type, uint32_t flags, double time) override;  // slot 2
    // Same parent, owner, name and parameters; no sound playing. The caller owns it.
    virtual TreeItemSound* Clone();  // slot 3

    // Starts the sound; a looping sound already playing keeps playing, a one-shot one is restarted.
    void Play();
    // Clone with a new name, entered and loaded with the owner's message filter, appended to the owner's
    // run-time children. Null without an owner.
    TreeItemSound* Duplicate(const char* name);

    const char* GetName() const { return name_ ? name_ : ""; }
    void SetName(const char* name);

    SoundParams params;
    uint32_t soundId = 0;  // 0 = none playing

private:
    char* name_ = nullptr;  // engine allocator
};

}  // namespace kelo
