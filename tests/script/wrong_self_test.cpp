// Every method of every class a script state registers, called with a `self` that is not an object of its class:
// nothing may crash, nothing may come back, and the only errors are the ones the method is meant to raise. The
// classes are found by walking the registry, so classes bound later are covered without touching this test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/tree_shape.h"
#include "engine/tree_sound.h"
#include "tests/engine/player_fixture.h"

namespace {

using kelo::ElementHolder;
using kelo::TreeItem;

// Lua expressions giving one object of a module's classes, evaluated after the engine's samples exist. An entry
// that fails to evaluate fails the test.
const char* const kModuleSamples[] = {
    "package.preload['socket.core']().tcp()",  // a foreign userdata with methods of its own
    "package.preload.physics().createWorld()",
    "package.preload.physics().createWorld():CreateBody({})",
    "package.preload.physics().createWorld():CreateBody({}):CreateFixture({shape = {radius = 1}})",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 1, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 2, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 3, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 5, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 7, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 8, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 9, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 10, bodyA = a, bodyB = b}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b = w:CreateBody({}), w:CreateBody({}) "
    "return w:CreateJoint({type = 4, bodyA = a, bodyB = b, ratio = 1}) end)()",
    "(function() local w = package.preload.physics().createWorld() local a, b, c = w:CreateBody({}), "
    "w:CreateBody({type = 2}), w:CreateBody({type = 2}) local j1 = w:CreateJoint({type = 1, bodyA = a, bodyB = b}) "
    "local j2 = w:CreateJoint({type = 1, bodyA = a, bodyB = c}) "
    "return w:CreateJoint({type = 6, bodyA = b, bodyB = c, joint1 = j1, joint2 = j2}) end)()",
    "package.preload.grid().createWorld()",
};

// Errors a method may raise for a wrong `self`: indexing a value that cannot be indexed, and the messages of
// methods that must refuse an object without a native object.
const char* const kAllowedErrors[] = {
    "attempt to index a number value",
    "getThis failed.",
};

class WrongSelf : public kelo_test::PlayerFixture {
protected:
    void TearDown() override {
        lua_getglobal(L, "game");
        for (auto it = items.rbegin(); it != items.rend(); ++it) kelo::RemoveLuaObject(L, -1, it->first, it->second);
        lua_pop(L, 1);
        for (auto it = items.rbegin(); it != items.rend(); ++it) delete it->first;
    }

    // Gives the item an object of the class in the root's object, under `name`.
    void Adopt(TreeItem* item, const char* name, const char* className) {
        lua_getglobal(L, "game");
        kelo::CreateLuaObject(L, root, item, name, className);
        lua_pop(L, 1);
        items.emplace_back(item, name);
    }

    // Fills the global `classes` with every registered metatable of ours (`__name` equal to its key; Lua's own
    // file class and LuaSocket's classes are foreign).
    void CollectClasses() {
        lua_newtable(L);
        lua_pushnil(L);
        while (lua_next(L, LUA_REGISTRYINDEX)) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
                const std::string key = lua_tostring(L, -2);
                lua_getfield(L, -1, "__name");
                const bool named = lua_isstring(L, -1) && key == lua_tostring(L, -1);
                lua_pop(L, 1);
                if (named && key != "FILE*" && key.find('{') == std::string::npos) {
                    lua_pushvalue(L, -2);
                    lua_pushvalue(L, -2);
                    lua_settable(L, -5);
                }
            }
            lua_pop(L, 1);
        }
        lua_setglobal(L, "classes");
    }

    std::vector<std::pair<TreeItem*, const char*>> items;
    std::vector<std::unique_ptr<ElementHolder>> holders;
};

ElementHolder* Hold(std::vector<std::unique_ptr<ElementHolder>>& holders, uint32_t tag) {
    holders.emplace_back(kelo::MakeHolder(tag));
    return holders.back().get();
}

TEST_F(WrongSelf, EveryMethodOfEveryClassRefusesObjectsOfOtherClasses) {
    // One object of each engine class besides the root ("movie") and the player.
    Adopt(new kelo::TreeItemMovieClip(root, root, Hold(holders, kelo::kTagSymbol)), "clip", "MovieClip");
    Adopt(new kelo::TreeItemShapeSymbol(root, root, Hold(holders, kelo::kTagSymbol)), "symbol", "Symbol");
    Adopt(new kelo::TreeItemShape(root, root, Hold(holders, kelo::kTagLine)), "line", "Line");
    Adopt(new kelo::TreeItemShapePolyLine(root, root, Hold(holders, kelo::kTagPolyline)), "polyline", "Polyline");
    Adopt(new kelo::TreeItemShapeImage(root, root, Hold(holders, kelo::kTagImage)), "image", "Image");
    Adopt(new kelo::TreeItemShapeLabel(root, root, Hold(holders, kelo::kTagLabel)), "label", "Label");
    Adopt(new kelo::TreeItemShapeObject(root, root, Hold(holders, kelo::kTagObject)), "object", "Object");
    kelo::SoundParams params{};
    Adopt(new kelo::TreeItemSound(root, root, "sound", params), "sound", "Sound");

    // Opening every preloaded module registers its classes.
    Run("for name, open in pairs(package.preload) do pcall(open) end");
    CollectClasses();

    Run("samples = {game, game.clip, game.symbol, game.line, game.polyline, game.image, game.label, game.object, "
        "game.sound, player} failures = {}");
    for (const char* sample : kModuleSamples) {
        Run((std::string("local ok, v = pcall(function() return ") + sample +
             " end) "
             "if ok and v ~= nil then samples[#samples + 1] = v else failures[#failures + 1] = 'sample ' .. " +
             "string.format('%q', [[" + sample + "]]) .. ': ' .. tostring(v) end")
                .c_str());
    }
    std::string allowed = "allowed = {";
    for (const char* text : kAllowedErrors) allowed += std::string("[[") + text + "]], ";
    Run((allowed + "}").c_str());

    Run(R"lua(
        local selves = {{'nil', nil}, {'a number', 42}, {'a plain table', {}}, {'a string', 'text'},
                        {'a table with a number as this', {this = 1}}}
        for _, object in ipairs(samples) do
            local mt = getmetatable(object)
            local name = type(mt) == 'table' and rawget(mt, '__name') or type(object)
            selves[#selves + 1] = {'an object of class ' .. tostring(name), object}
        end
        local function allowedError(message)
            for _, text in ipairs(allowed) do
                if tostring(message):find(text, 1, true) then return true end
            end
            return false
        end
        calls = 0
        for className, mt in pairs(classes) do
            for methodName, fn in pairs(mt) do
                if type(fn) == 'function' and not methodName:find('^__') then
                    for _, case in ipairs(selves) do
                        local label, self = case[1], case[2]
                        local own = type(self) == 'table' and getmetatable(self)
                        -- An object whose own class has this very function is a proper call, not a wrong one.
                        if not (type(own) == 'table' and rawget(own, methodName) == fn) then
                            calls = calls + 1
                            local results = table.pack(pcall(fn, self))
                            local where = className .. '.' .. methodName .. ' with ' .. label
                            if not results[1] then
                                if not allowedError(results[2]) then
                                    failures[#failures + 1] = where .. ' raised ' .. tostring(results[2])
                                end
                            elseif results.n > 1 then
                                failures[#failures + 1] = where .. ' returned ' .. tostring(results[2])
                            end
                        end
                    end
                end
            end
        end
        report = table.concat(failures, '\n')
    )lua");

    lua_getglobal(L, "classes");
    for (const char* name :
         {"MovieClip", "movie", "Sound", "Symbol", "Line", "Polyline", "Image", "Label", "Object", "player"}) {
        EXPECT_EQ(lua_getfield(L, -1, name), LUA_TTABLE) << name;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "calls");
    EXPECT_GT(lua_tointeger(L, -1), 0);
    lua_pop(L, 1);
    lua_getglobal(L, "report");
    ASSERT_TRUE(lua_isstring(L, -1)) << "the walk itself failed";
    EXPECT_STREQ(lua_tostring(L, -1), "");
    lua_pop(L, 1);
}

}  // namespace
