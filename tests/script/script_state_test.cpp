/*
 * Covers the Lua state factory. CreateScriptState gives a state with an empty stack, the engine's
 * class metatables (each its own __index and named by __name) and native preloaders without
 * upvalues. AppendPackagePath builds package.path one template at a time. NewLuaState gives a
 * smaller state with a few library tables but no sys, require or class metatables. Each test
 * closes its state through CloseLuaState.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/lua/script_state.h"

namespace kelo {
namespace {

// Runs "return <expression>" and returns the text of the value from luaL_tolstring, or "error: "
// followed by the message. Popping 2 removes both the value and the string pushed by
// luaL_tolstring, so the stack ends as it began; the gettop checks rely on this.
std::string evalString(lua_State* L, const char* expression) {
    std::string chunk = std::string("return ") + expression;
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "error: " + error;
    }
    const char* s = luaL_tolstring(L, -1, nullptr);
    std::string result = s ? s : "";
    lua_pop(L, 2);
    return result;
}

TEST(ScriptStateTest, CreatedWithAnEmptyStackAndTheEngineMetatables) {
    lua_State* L = CreateScriptState();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    const char* classes[] = {"MovieClip", "movie", "Sound", "Symbol", "Line",
                             "Polyline",  "Image", "Label", "Object", "player"};
    for (const char* name : classes) {
        ASSERT_EQ(luaL_getmetatable(L, name), LUA_TTABLE) << name;
        lua_getfield(L, -1, "__index");
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << name;
        lua_getfield(L, -2, "__name");
        EXPECT_STREQ(lua_tostring(L, -1), name);
        lua_pop(L, 3);
    }
    // Shapes of these classes find no metatable and so have no methods.
    for (const char* name : {"Circle", "Triangle", "Rectangle", "Unknown"}) {
        EXPECT_EQ(luaL_getmetatable(L, name), LUA_TNIL) << name;
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), 0);
    CloseLuaState(L);
    // CloseLuaState takes the pointer by reference and sets it to null, which makes the second
    // call below a call on null.
    EXPECT_EQ(L, nullptr);
    CloseLuaState(L);  // closing an empty holder is harmless
}

TEST(ScriptStateTest, PreloadsAreNativeFunctionsWithoutUpvalues) {
    lua_State* L = CreateScriptState();
    ASSERT_NE(L, nullptr);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const char* name : {"socket.core", "mime.core", "md5.core", "xml", "grid", "dungeon"}) {
        ASSERT_EQ(lua_getfield(L, -1, name), LUA_TFUNCTION) << name;
        EXPECT_NE(lua_tocfunction(L, -1), nullptr) << name;
        // Having no first upvalue marks a plain C function, not a closure.
        EXPECT_EQ(lua_getupvalue(L, -1, 1), nullptr) << name;
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    CloseLuaState(L);
}

TEST(ScriptStateTest, PackagePathGrowsOneTemplatePerScriptDirectory) {
    lua_State* L = CreateScriptState();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(evalString(L, "package.path"), "");
    AppendPackagePath(L, "media/script");
    AppendPackagePath(L, "media/script/common");
    // Each append adds ";" + directory + "/?.lua", so the path begins with a semicolon even after
    // the first append.
    EXPECT_EQ(evalString(L, "package.path"), ";media/script/?.lua;media/script/common/?.lua");
    // The templates are usable by package.searchpath even though nothing searches by name.
    EXPECT_EQ(evalString(L, "select(2, package.searchpath('x', package.path)):match('media/script/x.lua') ~= nil"),
              "true");
    // A script that broke package.path does not make the next append fail.
    ASSERT_EQ(luaL_dostring(L, "package.path = {}"), LUA_OK);
    // With package.path now a table, the append starts from an empty path and gives ";more/?.lua".
    AppendPackagePath(L, "more");
    EXPECT_EQ(evalString(L, "package.path"), ";more/?.lua");
    EXPECT_EQ(lua_gettop(L), 0);
    CloseLuaState(L);
}

TEST(ScriptStateTest, NewLuaStateStopsAfterTheFirstPreloads) {
    lua_State* L = NewLuaState();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    // This state has bit, struct, json and zlib tables, and the md5.core preload but not xml.
    EXPECT_EQ(evalString(L, "type(bit) .. type(struct) .. type(json) .. type(zlib)"), "tabletabletabletable");
    EXPECT_EQ(evalString(L, "type(package.preload['md5.core']) .. type(package.preload['xml'])"), "functionnil");
    EXPECT_EQ(evalString(L, "type(sys) .. type(onNextFrame)"), "nilnil");
    EXPECT_EQ(evalString(L, "require"), "nil");
    EXPECT_EQ(luaL_getmetatable(L, "MovieClip"), LUA_TNIL);
    lua_pop(L, 1);
    CloseLuaState(L);
}

}  // namespace
}  // namespace kelo
