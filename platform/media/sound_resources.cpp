#include "platform/media/sound_resources.h"

#include "platform/media/sound_manager.h"

namespace {

template <class Action>
void ForMatchingEntries(const char* pattern, Action action) {
    SoundMgr* mgr = SoundMgr::GetInstance();
    if (!mgr) return;
    const char* p = pattern ? pattern : "";
    // By index: a load or unload may acquire or release other entries.
    for (uint32_t slot = 0; slot < mgr->GetSlotCount(); ++slot) {
        SoundMgr::Entry* entry = mgr->GetEntryAt(slot);
        if (!entry || entry->generation == 0 || entry->name.find(p) == std::string::npos) continue;
        action(*mgr, *entry);
    }
}

}  // namespace

void LoadSoundResources(const char* pattern) {
    ForMatchingEntries(pattern, [](SoundMgr& mgr, SoundMgr::Entry& entry) {
        if (!mgr.IsLoaded(entry)) mgr.Load(entry);
    });
}

void UnloadSoundResources(const char* pattern) {
    ForMatchingEntries(pattern, [](SoundMgr& mgr, SoundMgr::Entry& entry) { mgr.Unload(entry); });
}
