#pragma once
// The children a skeleton keeps on its slots: one list per slot of {key, node}, the nodes owned. Deleting a node
// by any road takes it out of its list; the walks here never edit a list they are still reading.
#include <cstdint>
#include <string>
#include <vector>

struct spSkeleton;

namespace spine {

class BaseEmitter;

class SlotChildren {
public:
    struct Entry {
        std::string key;
        BaseEmitter* node = nullptr;
    };

    // skeleton: the runtime skeleton whose slots the lists follow (read for slot names and the mirror flag).
    SlotChildren(spSkeleton* skeleton, int32_t slotCount);
    ~SlotChildren();  // deletes every child
    SlotChildren(const SlotChildren&) = delete;
    SlotChildren& operator=(const SlotChildren&) = delete;

    int32_t SlotCount() const { return static_cast<int32_t>(lists_.size()); }
    const std::vector<Entry>& List(int32_t slot) const { return lists_[static_cast<size_t>(slot)]; }
    spSkeleton* Skeleton() const { return skeleton_; }
    // The skeleton is drawn mirrored (runtime scaleX negative).
    bool Mirrored() const;

    // Slot slot's data name or its current attachment's name equals name; a null name matches every slot.
    bool SlotMatches(int32_t slot, const char* name) const;

    // Appends the node under the key and makes this its parent.
    void Add(int32_t slot, const std::string& key, BaseEmitter* node);
    // 1-based position of the first entry with the key in that slot's list; 0 when none.
    int32_t Position(int32_t slot, const char* key, size_t keyLength) const;
    // Deletes the entries of that slot with the key (every entry when key is null); returns how many.
    int32_t Delete(int32_t slot, const char* key, size_t keyLength);
    // Deletes every child of every slot.
    void DeleteAll();

    // FindChild: in slot order over the matching slots with children, key null -> 1, else the position of the key
    // in the first slot that holds it; 0 when none.
    int32_t Find(const char* slotName, const char* key, size_t keyLength) const;
    // DelChild: the number of nodes deleted over the matching slots.
    int32_t DeleteMatching(const char* slotName, const char* key, size_t keyLength);

    // Updates every child in slot and list order. A child that removes itself leaves its successor in its place,
    // which is updated next; children added during the walk are updated when they land behind the walk.
    void Update(float dt);

    // Called by a node's destructor: drops its entries without deleting it.
    void Forget(BaseEmitter* node);

private:
    // Takes the entries out of the list first, then deletes the nodes.
    static int32_t DeleteDetached(std::vector<Entry>& detached);

    spSkeleton* skeleton_;
    std::vector<std::vector<Entry>> lists_;
};

}  // namespace spine
