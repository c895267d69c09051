#include "platform/host/bulk_resources.h"

#include <chrono>
#include <cstring>

#include "platform/media/json_manager.h"
#include "platform/media/sound_manager.h"
#include "platform/render/texture_manager.h"

namespace {

bool Names(const char* types, const char* kind) { return !types || std::strstr(types, kind); }

template <class Manager>
bool Matches(const typename Manager::Entry& entry, const char* pattern) {
    return entry.generation != 0 && entry.name.find(pattern) != std::string::npos;
}

// By slot index: a load may add entries (a pack frame acquires its atlas), which never moves the ones met.
template <class Manager>
void LoadMatching(Manager* manager, const char* pattern) {
    if (!manager) return;
    for (uint32_t slot = 0; slot < manager->GetSlotCount(); ++slot) {
        typename Manager::Entry* entry = manager->GetEntryAt(slot);
        if (entry && Matches<Manager>(*entry, pattern) && !manager->IsLoaded(*entry)) manager->Load(*entry);
    }
}

template <class Manager>
void UnloadMatching(Manager* manager, const char* pattern) {
    if (!manager) return;
    for (uint32_t slot = 0; slot < manager->GetSlotCount(); ++slot) {
        typename Manager::Entry* entry = manager->GetEntryAt(slot);
        if (entry && Matches<Manager>(*entry, pattern)) manager->Unload(*entry);
    }
}

template <class Manager>
int32_t LoadPending(Manager* manager, bool countOnly, int32_t first, float seconds) {
    if (!manager) return 0;
    const auto start = std::chrono::steady_clock::now();
    int32_t met = 0;
    if (countOnly) {
        for (uint32_t slot = 0; slot < manager->GetSlotCount(); ++slot)
            if (manager->GetEntryAt(slot)->generation != 0) ++met;
        return met;
    }
    for (uint32_t slot = first < 0 ? 0 : uint32_t(first); slot < manager->GetSlotCount(); ++slot) {
        typename Manager::Entry* entry = manager->GetEntryAt(slot);
        if (entry->generation == 0) continue;
        ++met;
        if (manager->IsLoaded(*entry)) continue;
        manager->Load(*entry);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() >= double(seconds)) break;
    }
    return met;
}

}  // namespace

void LoadMatchingResources(const char* pattern, const char* types) {
    if (!pattern) pattern = "";
    if (Names(types, "texture")) LoadMatching(TextureMgr::GetInstance(), pattern);
    if (Names(types, "sound")) LoadMatching(SoundMgr::GetInstance(), pattern);
    if (Names(types, "json")) LoadMatching(JsonMgr::GetInstance(), pattern);
}

void UnloadMatchingResources(const char* pattern, const char* types) {
    if (!pattern) pattern = "";
    if (Names(types, "texture")) UnloadMatching(TextureMgr::GetInstance(), pattern);
    if (Names(types, "sound")) UnloadMatching(SoundMgr::GetInstance(), pattern);
    if (Names(types, "json")) UnloadMatching(JsonMgr::GetInstance(), pattern);
}

int32_t LoadPendingResources(const char* types, int32_t first, float seconds) {
    if (!types) return 0;
    const bool countOnly = std::strstr(types, "count") != nullptr;
    if (std::strstr(types, "texture")) return LoadPending(TextureMgr::GetInstance(), countOnly, first, seconds);
    if (std::strstr(types, "sound")) return LoadPending(SoundMgr::GetInstance(), countOnly, first, seconds);
    if (std::strstr(types, "json")) return LoadPending(JsonMgr::GetInstance(), countOnly, first, seconds);
    return 0;
}
