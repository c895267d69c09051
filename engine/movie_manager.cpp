#include "engine/movie_manager.h"

#include "engine/context.h"
#include "engine/movie_data.h"
#include "engine/base_file.h"

namespace kelo {

CKeloRsrcMgr::CKeloRsrcMgr(uint32_t bucket_count) : CResourceController(bucket_count) {}

CKeloRsrcMgr::~CKeloRsrcMgr() {
    // Unloading releases library movies through the singleton, so it still points here while this runs.
    DestroyController();
}

bool CKeloRsrcMgr::LoadMovie(Entry& entry) {
    IContext* context = GetContext();
    zelk::IBaseFile* file = context ? context->OpenFile(entry.name.c_str(), kOpenRead) : nullptr;
    auto* movie = new MovieData();
    InitMovieData(movie);
    entry.resource = movie;
    const uint32_t handle = HandleType(entry.generation, entry.slot).value;
    if (!file) {
        failures_[handle] = LoadOutcome::kMissing;
        return false;
    }
    const bool ok = LoadMovieData(file, movie, 0);
    delete file;
    if (ok)
        failures_.erase(handle);
    else
        failures_[handle] = LoadOutcome::kDamaged;
    return ok;
}

CKeloRsrcMgr::LoadOutcome CKeloRsrcMgr::GetLoadOutcome(HandleType handle) const {
    const auto found = failures_.find(handle.value);
    return found == failures_.end() ? LoadOutcome::kLoaded : found->second;
}

void CKeloRsrcMgr::UnloadMovie(Entry& entry) {
    failures_.erase(HandleType(entry.generation, entry.slot).value);
    MovieData* movie = entry.resource;
    entry.resource = nullptr;
    if (!movie) return;
    DestroyMovieData(movie);
    delete movie;
}

}  // namespace kelo
