#pragma once
// The movie manager: the resource controller whose resources are movies. Created by InitEngineGlobals before the
// program's entry point and alive until the process ends (a static initialiser of another file that needs it earlier
// calls InitEngineGlobals first). Main thread only.
#include <cstdint>
#include <unordered_map>

#include "engine/resource_controller.h"
#include "engine/singleton.h"

namespace kelo {

struct MovieData;
struct tagKelo;

using KeloRsrc = MovieData;
using MovieHandle = zelk::Handle<tagKelo>;

class CKeloRsrcMgr : public zelk::CResourceController<CKeloRsrcMgr, KeloRsrc, uint32_t, tagKelo>,
                     public zelk::CSingleton<CKeloRsrcMgr> {
public:
    explicit CKeloRsrcMgr(uint32_t bucket_count = zelk::kDefaultBucketCount);
    virtual ~CKeloRsrcMgr();

    // Lazy load: opens the entry's full name through the platform context, attaches fresh movie data to the entry
    // before reading (so a movie that refers back to itself sees what exists so far) and reads it. A file that cannot
    // be opened fails and leaves the empty movie data attached.
    bool LoadMovie(Entry& entry);
    // Destroys and frees the entry's movie data.
    void UnloadMovie(Entry& entry);

    // Controller hooks.
    bool LoadResource(Entry& entry) { return LoadMovie(entry); }
    void UnloadResource(Entry& entry) { UnloadMovie(entry); }

    // How the handle's last load went, so that a host can report a missing or damaged movie without reading the
    // file a second time. A failed movie still has its (empty or partial) data attached.
    enum class LoadOutcome { kLoaded, kMissing, kDamaged };
    LoadOutcome GetLoadOutcome(HandleType handle) const;

private:
    std::unordered_map<uint32_t, LoadOutcome> failures_;  // by handle value; entries that loaded are absent
};

}  // namespace kelo
