// Slot children driven from Lua: setChild description tables whose keys and value types come from the input, then
// updates, spine.advanceTime, findChild and delChild, animation and attachment changes, and the same calls from the
// skeleton's event handler. The input is read a byte at a time by the Lua driver below; running out reads zeros.
// The skeleton (the spine tests' hero) and the particle configurations are written once per process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"
#include "script/lua/script_state.h"
#include "tests/fuzz/fuzz_context.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/temp_dir.h"

namespace {

// The driver chunk, compiled once per input and called with the input bytes. byte() yields 0 past
// the end, so every draw is defined. num() maps a byte below 200 into the numbers table, else to
// (b - 228) + next/256; for example 230 then 128 gives 2.5. value() nests a table only at depth 0.
// The loop runs at most 48 actions and stops once the input is used up. An onEvent handler may run
// two more levels of actions. At the end, time is advanced three times and every skeleton built is
// released.
const char kDriver[] = R"lua(
local data = ...
local pos = 0
local function byte()
    pos = pos + 1
    return data:byte(pos) or 0
end
local numbers = {0, 1, -1, 0.5, 2, 3, -0.5, 1 / 60, 0.25, 1e30, -1e30, 0 / 0, math.huge, -math.huge, 600, 601,
                 255, 256, 65536, 2 ^ 31, -2 ^ 31, 2 ^ 53, 3.7, -7}
local strings = {"spine/hero.json", "spine/hero.atlas", "fx/p.json", "fx/loop.json", "fx/n.json", "body", "arm",
                 "tip", "hand", "walk", "wave", "jump", "blue", "default", "red", "", "missing", "spine/hero.png",
                 "fx", "spine/", string.rep("x", 300)}
local function pick(list)
    if #list == 0 then return nil end
    return list[byte() % #list + 1]
end
local function num()
    local b = byte()
    if b < 200 then return numbers[b % #numbers + 1] end
    return (b - 228) + byte() / 256
end

local spine = package.preload.spine()
local skeletons = {}
local function build()
    local s = spine.buildSkeleton("spine/hero.json", "spine/hero.atlas", 1, byte() % 2 == 0)
    if s then skeletons[#skeletons + 1] = s end
    return s
end

local function value(depth)
    local t = byte() % 9
    if t == 0 then return nil end
    if t <= 2 then return num() end
    if t <= 5 then return pick(strings) end
    if t == 6 then return byte() % 2 == 0 end
    if t == 7 then return depth < 1 and {value(depth + 1), key = value(depth + 1)} or {} end
    return pick(skeletons) or print
end

local keys = {"key", "skeleton", "atlas", "skin", "ani", "track", "loop", "t", "attachmentSlot", "attachment",
              "particle", "positionType", "x", "y", "scale", "rotation", "dt", "zOrder", "noremove", "other", 1, true}
local function description()
    local d = {}
    local b = byte() % 4
    -- The common shapes first: a particle child, a child skeleton with its animation, then anything.
    if b == 0 then d.particle = pick({"fx/p.json", "fx/loop.json", "fx/n.json"}) end
    if b == 1 then d.skeleton = "spine/hero.json"; d.atlas = "spine/hero.atlas"; d.ani = pick({"walk", "wave", "jump"}) end
    for i = 1, byte() % 8 do
        local k = pick(keys)
        d[k] = value(0)
    end
    return d
end

local function slot() return value(0) end

local function action(depth)
    local s = pick(skeletons)
    local a = byte() % 16
    if not s or a == 15 then
        build()
    elseif a <= 5 then
        s:setChild(slot(), byte() % 16 == 0 and value(0) or description())
    elseif a == 6 then
        s:update(num())
    elseif a == 7 then
        spine.advanceTime(byte() % 4 == 0 and num() or (byte() % 8) / 8)
    elseif a == 8 then
        s:findChild(slot(), value(0))
    elseif a == 9 then
        s:delChild(slot(), value(0))
    elseif a == 10 then
        s:setAnimation(byte() % 3, pick(strings), byte() % 2 == 0, num(), 0, 0)
    elseif a == 11 then
        s:setAttachment(pick(strings), byte() % 4 == 0 and nil or pick(strings))
    elseif a == 12 then
        s:setSkin(byte() % 4 == 0 and nil or pick(strings))
    elseif a == 13 then
        function s:onEvent(track, animation, kind)
            if depth < 2 and byte() % 2 == 0 then action(depth + 1) end
        end
        s:enableEvent(byte() % 4 == 0 and "" or "onEvent")
    else
        s:release()
    end
end

for i = 1, 48 do
    if pos >= #data then break end
    pcall(action, 0)
end
for i = 1, 3 do
    spine.advanceTime(0.25)
    for _, s in ipairs(skeletons) do s:update(0.25) end
end
for _, s in ipairs(skeletons) do s:release() end
)lua";

// Writes the hero skeleton files and the three particle configurations that the driver's strings
// name; every relative path is taken under dir.
void WriteFiles(const kelo_test::TempDir& dir) {
    // The prefix gives the file names the "spine/" directory that the driver's "spine/hero.json"
    // and "spine/hero.atlas" expect.
    for (const auto& [path, contents] : spine_test::HeroFiles("spine/")) dir.Write(path, contents);
    // The particle tool writes into fx, so the directory must exist before the commands run.
    std::filesystem::create_directories(dir.Join("fx"));
    // A short burst that finishes, an endless fountain, and one whose particles carry the burst.
    const std::string tool = KELO_PARTICLE_TOOL;
    // The commands go through the shell. The single quotes keep the inner double quotes, so
    // textureFileName receives a quoted string value: empty for two of the files, "p.json" for
    // n.json.
    const std::string commands[] = {
        tool + " " + dir.Join("fx/p.json") + " maxParticles=20 particleLifespan=0.5 duration=0.3 'textureFileName=\"\"'",
        tool + " " + dir.Join("fx/loop.json") + " maxParticles=30 duration=-1 'textureFileName=\"\"'",
        tool + " " + dir.Join("fx/n.json") + " maxParticles=4 duration=0.5 'textureFileName=\"p.json\"'",
    };
    // A failing tool run aborts the process, because later inputs would otherwise run against
    // missing files.
    for (const std::string& command : commands)
        if (std::system(command.c_str()) != 0) std::abort();
}

// Both statics are built on the first call only, so the files are written and the context set up
// once per process.
lua_State* State() {
    static kelo_test::TempDir dir;
    static lua_State* L = [] {
        // The resource directory is set before the files are written and before the script state
        // exists, so both see the temp directory.
        kelo_fuzz::Context().resourceDir = dir.path();
        WriteFiles(dir);
        lua_State* state = kelo::CreateScriptState();
        // Without a script state no input can run, so a failure stops the process.
        if (!state) std::abort();
        return state;
    }();
    return L;
}

}  // namespace

// Each input compiles the driver anew and passes the whole input as its single argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The texture and JSON managers are process-lifetime statics, constructed on the first input
    // before State() runs.
    static TextureMgr textures;
    static JsonMgr documents;
    kelo_fuzz::Context();
    lua_State* L = State();
    // The driver is fixed text, so a compile failure is a broken build and aborts. The '=' prefix
    // makes Lua use the chunk name as written in messages.
    if (luaL_loadbuffer(L, kDriver, sizeof(kDriver) - 1, "=slot_children_fuzz") != LUA_OK) std::abort();
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    // Lua errors are expected; only crashes and sanitizer reports count.
    lua_pcall(L, 1, 0, 0);
    // Drops whatever the call left on the stack, such as an error message, so the next input
    // starts with an empty stack.
    lua_settop(L, 0);
    static unsigned runs = 0;
    // A full collection runs every 64 inputs (at runs 64, 128 and so on) rather than after each
    // one.
    if (++runs % 64 == 0) lua_gc(L, LUA_GCCOLLECT);
    return 0;
}
