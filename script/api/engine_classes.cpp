// The engine classes as the script state registers them: each metatable filled from its tables, base first.
#include "script/api/engine_classes.h"

namespace kelo {

namespace {
const luaL_Reg* const kMovieClipTables[] = {kGetMovieMethods, kDisplayObjectMethods, kSymbolMethods, kMovieClipMethods,
                                            nullptr};
const luaL_Reg* const kMovieTables[] = {kGetMovieMethods,  kDisplayObjectMethods, kSymbolMethods,
                                        kMovieClipMethods, kMovieLibraryMethods,  nullptr};
const luaL_Reg* const kSoundTables[] = {kGetMovieMethods, kSoundMethods, nullptr};
const luaL_Reg* const kSymbolTables[] = {kGetMovieMethods, kDisplayObjectMethods, kSymbolMethods, nullptr};
const luaL_Reg* const kShapeTables[] = {kGetMovieMethods, kDisplayObjectMethods, nullptr};
const luaL_Reg* const kPolylineTables[] = {kGetMovieMethods, kDisplayObjectMethods, kPolylineMethods, nullptr};
const luaL_Reg* const kImageTables[] = {kGetMovieMethods, kDisplayObjectMethods, kImageMethods, nullptr};
const luaL_Reg* const kLabelTables[] = {kGetMovieMethods, kDisplayObjectMethods, kLabelMethods, nullptr};
const luaL_Reg* const kPlayerTables[] = {kPlayerMethods, nullptr};
}  // namespace

const EngineClass kEngineClasses[] = {
    {"MovieClip", kMovieClipTables}, {"movie", kMovieTables},       {"Sound", kSoundTables}, {"Symbol", kSymbolTables},
    {"Line", kShapeTables},          {"Polyline", kPolylineTables}, {"Image", kImageTables}, {"Label", kLabelTables},
    {"Object", kShapeTables},        {"player", kPlayerTables},
};
const int kEngineClassCount = sizeof(kEngineClasses) / sizeof(kEngineClasses[0]);

}  // namespace kelo
