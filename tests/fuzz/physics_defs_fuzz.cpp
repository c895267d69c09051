// The physics module driven from Lua with fuzzed definition tables: body, fixture (every shape form) and joint
// definitions (every kind, "Initialize" forms with live, destroyed and wrong objects), then steps, queries, ray
// casts, debug drawing, destroys and method calls with fuzzed arguments, some of them from inside callbacks. The
// input is read a byte at a time by the Lua driver below; running out of bytes reads zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "script/lua/script_state.h"
#include "tests/fuzz/fuzz_context.h"

namespace {

// The driver gets the input as its only argument and reads it one byte at a time. Past the end,
// every read gives 0. num turns a byte under 200 into an entry of the edge-value table: 25 gives
// 25 % 20 + 1 = 6, which is 3. A higher byte and the next byte give a fraction: 230 and 128 give 2
// + 0.5 = 2.5. This keeps those values between -28 and just under 28. Up to 64 actions run, each
// in its own pcall, so one error does not end the program. Callbacks may nest actions two levels
// deep.
const char kDriver[] = R"lua(
local data = ...
local pos = 0
local function byte()
    pos = pos + 1
    return data:byte(pos) or 0
end
local numbers = {0, 1, -1, 0.5, 2, 3, 10, -10, 0.004, 0.005, 1e-7, 1e30, -1e30, 0 / 0, math.huge, -math.huge,
                 100, 0.25, -0.5, 7}
local function num()
    local b = byte()
    if b < 200 then return numbers[b % #numbers + 1] end
    return (b - 228) + byte() / 256
end
local function vec()
    local b = byte() % 6
    if b == 0 then return nil end
    if b == 1 then return num() end
    if b == 2 then return {x = num(), y = num()} end
    return {num(), num()}
end
local function points(n)
    local list = {}
    for i = 1, n do list[i] = vec() end
    return list
end

local physics = package.preload.physics()
local w = physics.createWorld()
local other = physics.createWorld()
local bodies, fixtures, joints = {}, {}, {}
local strangers = {other:CreateBody({type = 2, active = true}), other}

local function pick(list)
    if #list == 0 then return nil end
    return list[byte() % #list + 1]
end
local function anyObject()
    local b = byte() % 8
    if b == 0 then return nil end
    if b == 1 then return pick(fixtures) end
    if b == 2 then return pick(joints) end
    if b == 3 then return pick(strangers) end
    if b == 4 then return num() end
    return pick(bodies)
end

local function bodyDef()
    return {type = byte() % 4, position = vec(), angle = num(), linearVelocity = vec(), angularVelocity = num(),
            linearDamping = byte() % 2 == 0 and 0 or num(), angularDamping = 0, allowSleep = byte() % 2 == 0,
            awake = byte() % 2 == 0, fixedRotation = byte() % 4 == 0, bullet = byte() % 4 == 0,
            active = byte() % 8 ~= 0, gravityScale = num()}
end

local function shapeDef()
    local t = byte() % 5
    local s = {type = t}
    if t == 0 then s.pos = vec(); s.radius = num() end
    if t == 1 and byte() % 4 ~= 0 then s.Set = points(byte() % 3) end
    if t == 2 then
        local k = byte() % 3
        if k == 0 then s.Set = points(byte() % 10) end
        if k == 1 then s.SetAsBox = {num(), num()} end
        if k == 2 then s.SetAsBoxCenterAngle = {num(), num(), vec(), num()} end
    end
    if t == 3 then
        if byte() % 2 == 0 then s.CreateLoop = points(byte() % 6) else s.CreateChain = points(byte() % 6) end
    end
    return s
end

local function fixtureDef()
    return {shape = shapeDef(), friction = num(), restitution = num(), density = num(), isSensor = byte() % 4 == 0,
            filter = byte() % 2 == 0 and {categoryBits = byte(), maskBits = byte() * 256 + byte(), groupIndex = num()}
                     or nil}
end

local jointKeys = {"localAnchorA", "localAnchorB", "localAxisA", "groundAnchorA", "groundAnchorB", "target",
                   "referenceAngle", "lowerAngle", "upperAngle", "maxMotorTorque", "motorSpeed", "lowerTranslation",
                   "upperTranslation", "maxMotorForce", "length", "frequencyHz", "dampingRatio", "lengthA",
                   "lengthB", "ratio", "maxForce", "maxTorque", "maxLength", "enableLimit", "enableMotor",
                   "collideConnected"}
local function jointDef()
    local d = {type = byte() % 12, bodyA = anyObject(), bodyB = anyObject(), collideConnected = byte() % 2 == 0}
    for i = 1, byte() % 8 do
        local key = jointKeys[byte() % #jointKeys + 1]
        if key:find("^local") or key:find("Anchor") or key == "target" then d[key] = vec()
        elseif key:find("^enable") or key == "collideConnected" then d[key] = byte() % 2 == 0
        else d[key] = num() end
    end
    if d.type == 6 then d.joint1 = anyObject(); d.joint2 = anyObject() end
    if byte() % 2 == 0 then
        local init = {}
        for i = 1, byte() % 8 do
            if i <= 2 then init[i] = anyObject() elseif i == 7 then init[i] = num() else init[i] = vec() end
        end
        d.Initialize = init
    end
    return d
end

-- Calls a method of an object's class with fuzzed arguments.
local function callMethod(object)
    if type(object) ~= "table" then return end
    local mt = getmetatable(object)
    if type(mt) ~= "table" then return end
    local names = {}
    for name, fn in pairs(mt) do
        if type(fn) == "function" and name ~= "Release" and name ~= "CreateBody" and name ~= "CreateFixture"
           and name ~= "CreateJoint" then names[#names + 1] = name end
    end
    table.sort(names)
    local name = pick(names)
    if name then object[name](object, vec() or num(), vec() or num(), num()) end
end

local function action(depth)
    local a = byte() % 16
    if a <= 2 then
        local b = w:CreateBody(bodyDef())
        if b then bodies[#bodies + 1] = b end
    elseif a <= 4 then
        local b = pick(bodies)
        if b and b.this then
            local f = b:CreateFixture(fixtureDef())
            if f then fixtures[#fixtures + 1] = f end
        end
    elseif a <= 7 then
        local j = w:CreateJoint(jointDef())
        if j then joints[#joints + 1] = j end
    elseif a == 8 then
        w:DestroyBody(anyObject())
    elseif a == 9 then
        w:DestroyJoint(anyObject())
    elseif a == 10 then
        local b = pick(bodies)
        if b then b:DestroyFixture(anyObject()) end
    elseif a == 11 then
        w:Step(1 / 60, byte() % 10, byte() % 10)
    elseif a == 12 then
        callMethod(anyObject())
    elseif a == 13 then
        local report = function(self, ...) if depth < 2 then action(depth + 1) end return num() end
        w:QueryAABB({ReportFixture = report}, {vec(), vec()})
        w:RayCast({ReportFixture = report}, vec(), vec())
    elseif a == 14 then
        local draw = function() if depth < 2 and byte() % 4 == 0 then action(depth + 1) end end
        w:DrawDebugData({DrawPolygon = draw, DrawCircle = draw, DrawLine = draw}, 1, 1, byte())
    else
        function w:OnContact(c, extra)
            if depth < 2 and byte() % 2 == 0 then action(depth + 1) end
            if c and byte() % 2 == 0 then callMethod({}) end
        end
        local setters = {"SetBeginContactMessage", "SetEndContactMessage", "SetPreSolveMessage", "SetPostSolveMessage"}
        w[setters[byte() % 4 + 1]](w, byte() % 2 == 0 and "OnContact" or "")
    end
end

for i = 1, 64 do
    if pos >= #data then break end
    local ok = pcall(action, 0)
end
w:Release()
other:Release()
)lua";

// One script state, made on the first call, serves every input. Each run makes its own worlds and
// locals, and what it leaves behind waits for the collector.
lua_State* State() {
    // The lambda runs once, as the static's initialiser, so the fuzz context is set up before the
    // state is created.
    static lua_State* L = [] {
        kelo_fuzz::Context();
        // A state that cannot be made aborts, since no input could be run without it.
        lua_State* state = kelo::CreateScriptState();
        if (!state) std::abort();
        return state;
    }();
    return L;
}

}  // namespace

// Each input reloads the driver from its source and runs it in the shared state, so no Lua
// function carries over from one run to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelo_fuzz::Context();
    lua_State* L = State();
    // Subtracting one from sizeof drops the array's terminating zero. A driver that does not
    // compile aborts, because every input would fail the same way. The leading = makes Lua use the
    // chunk name as written in its messages.
    if (luaL_loadbuffer(L, kDriver, sizeof(kDriver) - 1, "=physics_defs_fuzz") != LUA_OK) std::abort();
    // The input, embedded zero bytes included, becomes the driver's vararg, which its first line
    // takes as data.
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    // Errors are expected (Lua's own, "read_table_func failed."); only crashes and sanitizer reports count.
    lua_pcall(L, 1, 0, 0);
    // After an error, pcall leaves the message on the stack. Emptying the stack here keeps it from
    // growing across runs.
    lua_settop(L, 0);
    // The run counter lasts for the whole process. Every 64th run forces a full collection, so
    // objects left by earlier inputs are freed and their release paths also run.
    static unsigned runs = 0;
    if (++runs % 64 == 0) lua_gc(L, LUA_GCCOLLECT);
    return 0;
}
