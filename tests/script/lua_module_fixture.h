#pragma once
// A bare Lua state with the json module as a global and the xml module under `xml`, a test platform context and a
// temporary directory for files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "script/lua/script_modules.h"
#include "tests/support/test_context.h"

namespace kelo {

class LuaModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelo-json-xml-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        L = luaL_newstate();
        luaL_openlibs(L);
        luaL_requiref(L, "json", luaopen_json, 1);
        luaL_requiref(L, "xml", luaopen_xml, 1);
        lua_pop(L, 2);
        lua_pushstring(L, dir.c_str());
        lua_setglobal(L, "DIR");
    }
    void TearDown() override {
        lua_close(L);
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs a chunk; returns "" when it succeeded, else the error text.
    std::string Run(const std::string& code) {
        if (luaL_dostring(L, code.c_str()) == LUA_OK) {
            lua_settop(L, 0);
            return "";
        }
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_settop(L, 0);
        return error;
    }

    // The result of `return <expression>` as a string (tostring of it).
    std::string Eval(const std::string& expression) {
        const std::string code = "return tostring(" + expression + ")";
        if (luaL_dostring(L, code.c_str()) != LUA_OK) {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return error;
        }
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        std::string result(text, length);
        lua_settop(L, 0);
        return result;
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    TestContext context;
    ScopedContext scoped{&context};
    lua_State* L = nullptr;
    std::string dir;
};

}  // namespace kelo
