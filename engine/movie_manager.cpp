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
    if (!file) return false;
    const bool ok = LoadMovieData(file, movie, 0);
    delete file;
    return ok;
}

void CKeloRsrcMgr::UnloadMovie(Entry& entry) {
    MovieData* movie = entry.resource;
    entry.resource = nullptr;
    if (!movie) return;
    DestroyMovieData(movie);
    delete movie;
}

}  // namespace kelo
