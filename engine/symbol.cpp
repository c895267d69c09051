/*
 * Implements the bodies that follow each symbol's record. Image, sound and font symbols save and
 * read their file name as a length-prefixed string, and on load they then load the named file.
 * Movie clip symbols hand their bounds, save and load to the timeline functions.
 */
#include "engine/symbol.h"

#include <cstring>

#include "engine/bounds.h"
#include "engine/base_file.h"

namespace kelo {

ISymbol::ISymbol() {
    // The whole record, padding included, is zeroed first; then its length field is set to the
    // record's own size.
    std::memset(&record, 0, sizeof(record));
    record.length = sizeof(SymbolRecord);
}

bool SaveFileNameBody(zelk::IBaseFile* file, const std::string& name) {
    // One length byte: a longer name would come back as a different one.
    if (!file || name.size() > 255) return false;
    const uint8_t n = static_cast<uint8_t>(name.size());
    if (file->Write(&n, 1) != 1) return false;
    // A zero-length name writes only the length byte.
    return n == 0 || file->Write(name.data(), n) == n;
}

bool ReadFileNameBody(zelk::IBaseFile* file, std::string* name) {
    uint8_t n = 0;
    if (!file || file->Read(&n, 1) != 1) return false;
    // Sizing the string first lets the read go straight into its buffer. After a short read the
    // string holds zero bytes past the data, and false is returned.
    name->assign(n, '\0');
    return n == 0 || file->Read(&(*name)[0], n) == n;
}

bool CBaseSymbolImage::Save(MovieData*, zelk::IBaseFile* file) { return SaveFileNameBody(file, fileName); }

bool CBaseSymbolImage::Load(MovieData*, zelk::IBaseFile* file) {
    // The file is loaded only once the name has been read in full, so a truncated body never loads
    // anything.
    return ReadFileNameBody(file, &fileName) && LoadFile(fileName.c_str(), 1);
}

Rect CBaseSymbolMovieClip::GetBounds() { return GetTimelineBounds(timeline); }

bool CBaseSymbolMovieClip::Save(MovieData* movie, zelk::IBaseFile* file) {
    return SaveTimeline(movie, file, &timeline);
}

bool CBaseSymbolMovieClip::Load(MovieData* movie, zelk::IBaseFile* file) {
    return LoadTimeline(movie, file, &timeline);
}

bool CBaseSymbolSound::Save(MovieData*, zelk::IBaseFile* file) { return SaveFileNameBody(file, fileName); }

bool CBaseSymbolSound::Load(MovieData*, zelk::IBaseFile* file) {
    return ReadFileNameBody(file, &fileName) && LoadFile(fileName.c_str(), 1);
}

bool CBaseSymbolFont::Save(MovieData*, zelk::IBaseFile* file) { return SaveFileNameBody(file, fileName); }

bool CBaseSymbolFont::Load(MovieData*, zelk::IBaseFile* file) {
    return ReadFileNameBody(file, &fileName) && LoadFile(fileName.c_str(), 1);
}

}  // namespace kelo
