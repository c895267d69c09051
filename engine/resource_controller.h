#pragma once
// The resource controller behind every resource manager: resources acquired by name, shared by reference count,
// addressed by 32-bit handles that detect stale use, found again through a hashed name index and loaded lazily on
// first dereference. Main thread only; nothing here is synchronised.
//
// The index starts with the bucket count it is given and doubles it whenever it holds more names than buckets, so a
// name is looked for among about one other whatever the count; entries of one name stay in insertion order.
//
// A manager derives as `class M : public CResourceController<M, Resource, Param, Tag>` and supplies:
//   bool LoadResource(Entry& entry);          lazy load; false = failed (the entry stays live with what it left)
//   void UnloadResource(Entry& entry);        drops the loaded data; called only when IsResourceLoaded
// and may replace the defaults below: IsResourceLoaded, ParamEquals, NameEquals, FreeResource, RetryFailedLoad (all
// public, or the base befriended).
//
// By default Get tries a failed lazy load again on the next dereference. A manager whose RetryFailedLoad answers
// false for a failure makes Get leave the entry alone until it is loaded explicitly (Load) or invalidated (Unload):
// a missing image drawn on every frame is then looked for, and reported, once.
// Its destructor must call DestroyController() (the base cannot reach the manager's hooks once it is gone).
//
// Entries are kept by pointer, so an entry stays put while a lazy load acquires further entries.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

// bits 16-31 generation (1-65,535), bits 0-15 slot; 0 = no resource. Tag keeps the managers' handles apart; records
// and scripts hold the plain 32-bit value, which the handle converts to implicitly and is made from explicitly.
template <class Tag>
struct Handle {
    uint32_t value = 0;

    constexpr Handle() = default;
    constexpr explicit Handle(uint32_t v) : value(v) {}
    constexpr Handle(uint32_t generation, uint32_t slot) : value(generation << 16 | (slot & 0xFFFFu)) {}

    constexpr uint32_t Slot() const { return value & 0xFFFFu; }
    constexpr uint32_t Generation() const { return value >> 16; }
    constexpr bool IsNull() const { return value == 0; }
    constexpr operator uint32_t() const { return value; }
};

// djb2 over the bytes taken as signed (0xC3 adds -61), 'A'-'Z' folded to lower case. Null -> 0, "" -> 5381.
uint32_t HashName(const char* name);
// Byte by byte, ASCII letters without regard to case; equal when both end at the same place.
bool NameEqualsNoCase(const char* a, const char* b);

template <class Resource, class Param>
struct ResourceEntry {
    uint32_t generation = 0;  // 0 = free slot
    uint32_t references = 0;
    uint32_t hash = 0;             // HashName of the full name
    bool named = false;            // false: reachable by handle only
    std::string name;              // full name: base directory + "/" + name, or the name as given
    Resource* resource = nullptr;  // the loaded data; null = absent
    Param parameter{};             // part of the key together with the name

    // Bookkeeping of the controller.
    uint32_t slot = 0;
    bool loading = false;         // its lazy load is running
    bool unloading = false;       // its unload is running
    bool removing = false;        // its last reference is gone and it is being removed
    bool releasePending = false;  // the last reference went during its load or unload
    bool loadFailed = false;      // the last load failed: Get leaves it alone until Load or Unload
};

constexpr uint32_t kMaxResourceSlots = 65536;
constexpr uint32_t kDefaultBucketCount = 4096;

template <class Derived, class Resource, class Param, class Tag>
class CResourceController {
public:
    using HandleType = Handle<Tag>;
    using Entry = ResourceEntry<Resource, Param>;

    explicit CResourceController(uint32_t bucket_count = kDefaultBucketCount) { InitBuckets(bucket_count); }

    // Called when a lazy load fails. Nothing in this system does anything here.
    virtual void OnLoadFailed(Entry* /*entry*/) {}
    // Called when an acquire finds an existing entry.
    virtual void OnReacquire(HandleType /*handle*/, const Param& /*parameter*/) {}

    // The manager's destructor has already called DestroyController(); what is left is only memory.
    virtual ~CResourceController() {}

    CResourceController(const CResourceController&) = delete;
    CResourceController& operator=(const CResourceController&) = delete;

    // Shares an existing entry of the same full name and parameter (one more reference) or creates one. Loads
    // nothing. 0 when every slot is taken.
    HandleType Acquire(const char* name, const Param& parameter) {
        if (!name) return Create(nullptr, parameter);
        std::string prefixed;
        const char* full = base_directory_.empty() ? name : (prefixed = FullName(name)).c_str();
        const uint32_t hash = HashName(full);
        const HandleType found = Find(hash, full, &parameter);
        if (found) {
            OnReacquire(found, parameter);
            ++entries_[found.Slot()]->references;
            return found;
        }
        return CreateFull(full, hash, parameter);
    }

    // The first live entry of the name's bucket, in insertion order, with the hash, an equal name and (when given)
    // an equal parameter.
    HandleType Find(uint32_t hash, const char* full_name, const Param* parameter) const {
        if (!full_name) return HandleType();
        for (uint32_t index = heads_[BucketOf(hash)]; index; index = links_[index - 1].next) {
            if (links_[index - 1].hash != hash) continue;
            const Entry& e = *entries_[index - 1];
            if (e.generation == 0 || !e.named || e.removing || e.releasePending) continue;
            if (!self().NameEquals(e, full_name)) continue;
            if (parameter && !self().ParamEquals(e.parameter, *parameter)) continue;
            return HandleType(e.generation, index - 1);
        }
        return HandleType();
    }

    // A new entry with one reference; without a name it is reachable by handle only. 0 when every slot is taken.
    HandleType Create(const char* name, const Param& parameter) {
        if (!name) {
            const HandleType handle = AllocSlot();
            if (handle) entries_[handle.Slot()]->parameter = parameter;
            return handle;
        }
        const std::string full = FullName(name);
        return CreateFull(full.c_str(), HashName(full.c_str()), parameter);
    }

    // Drops one reference and sets the caller's handle to 0. True when the entry was removed (its data unloaded,
    // its name dropped from the index, its slot freed). A zero or stale handle does nothing and gives false.
    bool Release(HandleType& handle) {
        Entry* e = GetEntry(handle);
        handle = HandleType();
        if (!e || e->removing || e->releasePending) return false;
        if (e->references > 1) {
            --e->references;
            return false;
        }
        if (e->loading || e->unloading) {
            // Its own load or unload is still on the stack: the entry goes when that returns.
            e->releasePending = true;
            return true;
        }
        RemoveEntry(*e);
        return true;
    }
    // The same for a handle kept as its plain value.
    bool Release(uint32_t& handle) {
        HandleType h(handle);
        handle = 0;
        return Release(h);
    }

    // One more reference to a live entry, to be dropped by Release like any other. False for a zero or stale handle
    // or an entry on its way out.
    bool AddReference(HandleType handle) {
        Entry* e = GetEntry(handle);
        if (!e || e->removing || e->releasePending) return false;
        ++e->references;
        return true;
    }

    // The entry's resource, loaded lazily; null for a zero or stale handle. After a failed load the resource may be
    // absent or partial.
    Resource* Get(HandleType handle) {
        Entry* e = GetEntry(handle);
        if (!e) return nullptr;
        if (e->loading) return e->resource;  // re-entered from its own load: what exists so far
        if (e->unloading || e->removing) return nullptr;
        if (!IsLoaded(*e) && !e->loadFailed) {
            Load(*e);
            if (e->generation != handle.Generation()) return nullptr;  // released while loading
        }
        return e->resource;
    }
    Resource* Get(uint32_t handle) { return Get(HandleType(handle)); }

    // What Get answers for an entry that is loaded and neither loading, unloading nor being removed; null for any
    // other, which Get may still answer (loading it first). Loads nothing: a drawer's way for what it met before.
    Resource* GetLoaded(HandleType handle) const {
        const Entry* e = GetEntry(handle);
        return e && !e->loading && !e->unloading && !e->removing && IsLoaded(*e) ? e->resource : nullptr;
    }

    // The entry a handle addresses without loading anything; null for a zero or stale handle.
    Entry* GetEntry(HandleType handle) const {
        const uint32_t slot = handle.Slot();
        if (handle.IsNull() || slot >= entries_.size()) return nullptr;
        Entry* e = entries_[slot].get();
        if (e->generation == 0 || e->generation != handle.Generation() || e->releasePending) return nullptr;
        return e;
    }

    // Unloads the data of every live, loaded entry; handles and references stay.
    void UnloadAll() {
        // By index: an unload may release (or acquire) other entries.
        for (size_t i = 0; i < entries_.size(); ++i) {
            Entry& e = *entries_[i];
            Unload(e);
        }
    }

    // Loads an unloaded entry now (bulk loading walks the table with this); OnLoadFailed on failure.
    bool Load(Entry& e) {
        if (e.generation == 0 || e.loading || e.unloading || e.removing || e.releasePending) return false;
        if (IsLoaded(e)) return true;
        e.loading = true;
        e.loadFailed = false;
        const bool ok = self_mut().LoadResource(e);
        e.loading = false;
        if (!ok) {
            e.loadFailed = !self().RetryFailedLoad(e);
            OnLoadFailed(&e);
        }
        if (e.releasePending) {
            RemoveEntry(e);
            return false;
        }
        return ok;
    }
    void Unload(Entry& e) {
        e.loadFailed = false;
        if (e.generation == 0 || e.loading || e.unloading || e.removing || !IsLoaded(e)) return;
        RunUnload(e);
        if (e.releasePending) RemoveEntry(e);
    }
    bool IsLoaded(const Entry& e) const { return self().IsResourceLoaded(e); }

    // The table in slot order, free slots included (generation 0).
    uint32_t GetSlotCount() const { return static_cast<uint32_t>(entries_.size()); }
    Entry* GetEntryAt(uint32_t slot) const { return slot < entries_.size() ? entries_[slot].get() : nullptr; }
    HandleType GetHandleAt(uint32_t slot) const {
        const Entry* e = GetEntryAt(slot);
        return e && e->generation ? HandleType(e->generation, slot) : HandleType();
    }

    // Empty = none; otherwise every name is prefixed with it and "/".
    void SetBaseDirectory(const char* directory) { base_directory_ = directory ? directory : ""; }
    const std::string& GetBaseDirectory() const { return base_directory_; }

    // What the index has now: the count given, doubled as often as the names it holds asked.
    uint32_t GetBucketCount() const { return static_cast<uint32_t>(heads_.size()); }

    // The last generation handed out by this manager class (0 before the first).
    static uint32_t GetGenerationCounter() { return s_generation; }

    // Default hooks; a manager may hide them with its own.
    bool IsResourceLoaded(const Entry& e) const { return e.resource != nullptr; }
    bool RetryFailedLoad(const Entry& /*e*/) const { return true; }
    bool ParamEquals(const Param& a, const Param& b) const { return a == b; }
    bool NameEquals(const Entry& e, const char* full_name) const { return NameEqualsNoCase(e.name.c_str(), full_name); }
    // Called when an entry is deleted or its slot freed, after any unload: frees what the manager keeps in the
    // entry besides loaded data.
    void FreeResource(Entry& /*e*/) {}

protected:
    // Unloads everything, then deletes all entries and frees the lists. Managers call it from their destructors.
    void DestroyController() {
        UnloadAll();
        DestroySlots();
    }

    void InitBuckets(uint32_t count) {
        heads_.assign(count ? count : 1, 0u);
        indexed_ = 0;
        for (Link& link : links_) link.next = 0;
    }

    // Takes a slot (the last freed one first), gives it the next generation and one reference. 0 when every one
    // of the 65,536 slots is live.
    HandleType AllocSlot() {
        uint32_t slot;
        if (!free_slots_.empty()) {
            slot = free_slots_.back();
            free_slots_.pop_back();
        } else {
            if (entries_.size() >= kMaxResourceSlots) return HandleType();
            slot = static_cast<uint32_t>(entries_.size());
            entries_.push_back(std::make_unique<Entry>());
            links_.emplace_back();
        }
        ++s_generation;
        if (s_generation > 0xFFFFu) s_generation = 1;
        Entry& e = *entries_[slot];
        e.slot = slot;
        e.generation = s_generation;
        e.references = 1;
        return HandleType(e.generation, slot);
    }

    // Drops one reference; at zero the slot is freed (generation 0) and goes on the free list.
    void FreeSlot(Entry& e) {
        if (e.references > 0) --e.references;
        if (e.references != 0) return;
        self_mut().FreeResource(e);
        const uint32_t slot = e.slot;
        e = Entry();
        e.slot = slot;
        free_slots_.push_back(slot);
    }

    // Appends the slot to its name's bucket, first doubling the buckets when the names would outnumber them.
    void BucketInsert(uint32_t hash, uint32_t slot) {
        if (indexed_ >= heads_.size() && heads_.size() < kMaxResourceSlots) Rehash(2 * heads_.size());
        links_[slot] = Link{hash, 0};
        uint32_t* at = &heads_[BucketOf(hash)];
        while (*at) at = &links_[*at - 1].next;
        *at = slot + 1;
        ++indexed_;
    }
    void BucketRemove(uint32_t hash, uint32_t slot) {
        for (uint32_t* at = &heads_[BucketOf(hash)]; *at; at = &links_[*at - 1].next) {
            if (*at == slot + 1) {
                *at = links_[slot].next;
                links_[slot].next = 0;
                --indexed_;
                return;
            }
        }
    }

    // Replaces the entry's name (null = unnamed); does not touch the index.
    void SetEntryName(Entry& e, const char* name) {
        e.named = name != nullptr;
        e.name = name ? name : "";
    }

    // Deletes all entries and empties both lists and the index.
    void ClearSlots() {
        for (auto& e : entries_) self_mut().FreeResource(*e);
        entries_.clear();
        free_slots_.clear();
        links_.clear();
        std::fill(heads_.begin(), heads_.end(), 0u);
        indexed_ = 0;
    }
    // The same, and frees the lists' memory.
    void DestroySlots() {
        ClearSlots();
        std::vector<std::unique_ptr<Entry>>().swap(entries_);
        std::vector<uint32_t>().swap(free_slots_);
        std::vector<Link>().swap(links_);
        // Lookups after destruction find nothing instead of dividing by zero.
        std::vector<uint32_t>(1, 0u).swap(heads_);
    }

private:
    Derived& self_mut() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }

    std::string FullName(const char* name) const {
        if (base_directory_.empty()) return name;
        std::string full = base_directory_;
        full += '/';
        full += name;
        return full;
    }

    HandleType CreateFull(const char* full, uint32_t hash, const Param& parameter) {
        const HandleType handle = AllocSlot();
        if (!handle) return handle;
        Entry& e = *entries_[handle.Slot()];
        e.hash = hash;
        SetEntryName(e, full);
        e.parameter = parameter;
        BucketInsert(e.hash, handle.Slot());
        return handle;
    }

    void RunUnload(Entry& e) {
        e.unloading = true;
        self_mut().UnloadResource(e);
        e.unloading = false;
    }

    // Last reference gone: unload, drop from the index and the name, free the slot. While the unload runs the entry
    // is out of reach (Get gives null, Release does nothing), so it cannot be unloaded or freed twice. The same holds
    // for any entry while its unload runs.
    void RemoveEntry(Entry& e) {
        e.removing = true;
        e.releasePending = false;
        if (IsLoaded(e)) RunUnload(e);
        if (e.named) BucketRemove(e.hash, e.slot);
        SetEntryName(e, nullptr);
        e.references = 1;
        FreeSlot(e);
    }

    uint32_t BucketOf(uint32_t hash) const {
        const uint32_t count = static_cast<uint32_t>(heads_.size());
        return (count & (count - 1)) == 0 ? hash & (count - 1) : hash % count;
    }

    // Spreads the index over `count` buckets, each new bucket taking its entries in the order the old buckets held
    // them: entries of one hash share a bucket in both, so they keep their order.
    void Rehash(size_t count) {
        std::vector<uint32_t> before(count, 0u);
        before.swap(heads_);
        std::vector<uint32_t> tails(count, 0u);
        for (const uint32_t head : before) {
            for (uint32_t index = head; index;) {
                Link& link = links_[index - 1];
                const uint32_t next = link.next;
                const uint32_t bucket = BucketOf(link.hash);
                link.next = 0;
                if (tails[bucket]) {
                    links_[tails[bucket] - 1].next = index;
                } else {
                    heads_[bucket] = index;
                }
                tails[bucket] = index;
                index = next;
            }
        }
    }

    static inline uint32_t s_generation = 0;

    // The name index: each bucket a chain of slot + 1 (0 ends it) in insertion order, linked through the slots.
    struct Link {
        uint32_t hash = 0;  // the entry's name hash, compared before the entry is read
        uint32_t next = 0;  // the bucket's next slot + 1
    };

    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<uint32_t> free_slots_;
    std::string base_directory_;
    std::vector<uint32_t> heads_;  // each bucket's first slot + 1
    std::vector<Link> links_;      // by slot
    size_t indexed_ = 0;           // named entries in the index
};

}  // namespace zelk
