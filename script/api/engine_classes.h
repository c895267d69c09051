#pragma once
// Function tables of the engine classes (one file each in this folder) and the global functions, installed by
// CreateScriptState. The metatable of each class is filled from its tables in order; a later table's entry replaces
// an earlier one of the same name.
#include <lua.hpp>

namespace kelo {

extern const luaL_Reg kGetMovieMethods[];
extern const luaL_Reg kDisplayObjectMethods[];
extern const luaL_Reg kSymbolMethods[];
extern const luaL_Reg kMovieClipMethods[];
extern const luaL_Reg kMovieLibraryMethods[];
extern const luaL_Reg kSoundMethods[];
extern const luaL_Reg kPolylineMethods[];
extern const luaL_Reg kImageMethods[];
extern const luaL_Reg kLabelMethods[];
extern const luaL_Reg kPlayerMethods[];

// trace, print, loadfile, load, sendCommand, getTime, in that order.
extern const luaL_Reg kGlobalFunctions[];

// The engine classes in registration order, each with its null-terminated list of tables.
struct EngineClass {
    const char* name;
    const luaL_Reg* const* tables;
};
extern const EngineClass kEngineClasses[];
extern const int kEngineClassCount;

}  // namespace kelo
