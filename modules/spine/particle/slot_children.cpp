#include "modules/spine/particle/slot_children.h"

#include <cstring>

#include "modules/spine/particle/base_emitter.h"
#include "modules/spine/runtime/spine_runtime.h"

namespace spine {

namespace {

bool SameKey(const std::string& a, const char* key, size_t keyLength) {
    return a.size() == keyLength && std::memcmp(a.data(), key, keyLength) == 0;
}

}  // namespace

SlotChildren::SlotChildren(spSkeleton* skeleton, int32_t slotCount)
    : skeleton_(skeleton), lists_(slotCount > 0 ? static_cast<size_t>(slotCount) : 0) {}

SlotChildren::~SlotChildren() { DeleteAll(); }

bool SlotChildren::Mirrored() const { return skeleton_ && skeleton_->scaleX < 0.0f; }

bool SlotChildren::SlotMatches(int32_t slot, const char* name) const {
    if (!name) return true;
    if (!skeleton_ || slot < 0 || slot >= skeleton_->slotsCount) return false;
    const spSlot* s = skeleton_->slots[slot];
    if (s->data && s->data->name && std::strcmp(s->data->name, name) == 0) return true;
    return s->attachment && s->attachment->name && std::strcmp(s->attachment->name, name) == 0;
}

void SlotChildren::Add(int32_t slot, const std::string& key, BaseEmitter* node) {
    lists_[static_cast<size_t>(slot)].push_back({key, node});
    node->parent = this;
}

int32_t SlotChildren::Position(int32_t slot, const char* key, size_t keyLength) const {
    const std::vector<Entry>& list = lists_[static_cast<size_t>(slot)];
    for (size_t i = 0; i < list.size(); ++i) {
        if (SameKey(list[i].key, key, keyLength)) return static_cast<int32_t>(i + 1);
    }
    return 0;
}

int32_t SlotChildren::DeleteDetached(std::vector<Entry>& detached) {
    for (Entry& e : detached) e.node->parent = nullptr;
    for (Entry& e : detached) delete e.node;
    return static_cast<int32_t>(detached.size());
}

int32_t SlotChildren::Delete(int32_t slot, const char* key, size_t keyLength) {
    std::vector<Entry>& list = lists_[static_cast<size_t>(slot)];
    std::vector<Entry> detached;
    if (!key) {
        detached.swap(list);
    } else {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (SameKey(list[i].key, key, keyLength)) {
                detached.push_back(std::move(list[i]));
            } else {
                if (kept != i) list[kept] = std::move(list[i]);
                ++kept;
            }
        }
        list.resize(kept);
    }
    return DeleteDetached(detached);
}

void SlotChildren::DeleteAll() {
    std::vector<Entry> detached;
    for (std::vector<Entry>& list : lists_) {
        for (Entry& e : list) detached.push_back(std::move(e));
        list.clear();
    }
    DeleteDetached(detached);
}

int32_t SlotChildren::Find(const char* slotName, const char* key, size_t keyLength) const {
    for (int32_t k = 0; k < SlotCount(); ++k) {
        if (lists_[static_cast<size_t>(k)].empty() || !SlotMatches(k, slotName)) continue;
        if (!key) return 1;
        const int32_t at = Position(k, key, keyLength);
        if (at) return at;
    }
    return 0;
}

int32_t SlotChildren::DeleteMatching(const char* slotName, const char* key, size_t keyLength) {
    int32_t deleted = 0;
    for (int32_t k = 0; k < SlotCount(); ++k) {
        if (SlotMatches(k, slotName)) deleted += Delete(k, key, keyLength);
    }
    return deleted;
}

void SlotChildren::Update(float dt) {
    for (size_t k = 0; k < lists_.size(); ++k) {
        size_t i = 0;
        while (i < lists_[k].size()) {
            BaseEmitter* node = lists_[k][i].node;
            node->update(dt);
            if (i < lists_[k].size() && lists_[k][i].node == node) ++i;
        }
    }
}

void SlotChildren::Forget(BaseEmitter* node) {
    for (std::vector<Entry>& list : lists_) {
        for (size_t i = 0; i < list.size();) {
            if (list[i].node == node) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

}  // namespace spine
