-- spine.particle: buildEmitter and its failures, emission counts over time, every method good and wrong,
-- release and the kept box, registration with advanceTime, and slot children of a skeleton.
local spine = package.preload.spine()
local B, ONCE, SHORT = "media/fx/basic.json", "media/fx/once.json", "media/fx/short.json"
local J, A = "media/spine/hero.json", "media/spine/hero.atlas"
local methods = {"release", "reset", "stop", "update", "setScale", "setRotation", "setPosition", "setZOrder",
                 "setSmoothStart", "getParticleCount", "isActive"}

assert(type(spine.buildEmitter) == "function")
-- Strict path; failures give nil alone.
assert(not pcall(spine.buildEmitter), "path required")
assert(not pcall(spine.buildEmitter, {}), "path must be a string")
for _, bad in ipairs({"media/fx/missing.json", "media/fx/type2.json", "media/fx/notjson.json"}) do
  local e = spine.buildEmitter(bad)
  assert(e == nil and select("#", spine.buildEmitter(bad)) == 1, bad)
end
-- The texture is checked only for the boolean true.
assert(spine.buildEmitter("media/fx/nopng.json", true) == nil, "missing texture checked")
for _, notTrue in ipairs({1, "true", false}) do
  local e = assert(spine.buildEmitter("media/fx/nopng.json", notTrue), tostring(notTrue))
  e:release()
end
local checked = assert(spine.buildEmitter(B, true))
checked:release()
-- With the check, an empty texture name fails (there is nothing to load); a nested configuration whose own
-- texture loads passes.
assert(spine.buildEmitter("media/fx/notexture.json", true) == nil, "empty texture name checked")
assert(spine.buildEmitter("media/fx/notexture.json")):release()
assert(spine.buildEmitter("media/fx/nested.json", true), "nested configuration checked"):release()

-- The object: class, methods, nothing but `this` inside.
local e = assert(spine.buildEmitter(B))
assert(getmetatable(e).__name == "spine.particle")
for _, name in ipairs(methods) do assert(type(e[name]) == "function", name) end
assert(type(rawget(e, "this")) == "userdata")

-- Emission: 50 per second, a particle when the counter passes the interval.
assert(e:isActive() == true and e:getParticleCount() == 0)
assert(e:update(0.05) == 1 and e:getParticleCount() == 2, "two in 0.05 s: " .. e:getParticleCount())
for _, name in ipairs({"setScale", "setRotation", "setPosition", "setZOrder", "setSmoothStart", "stop", "reset"}) do
  assert(select("#", e[name](e, 1, 2)) == 0, name .. " returns nothing")
end
-- Lenient arguments.
e:setPosition("x", {}); e:setScale(nil); e:setZOrder("1.5"); e:setSmoothStart()
assert(e:update() == 1)
assert(e:update(0.1) == 1 and e:getParticleCount() > 0)

-- Duration 1: active until the update whose elapsed time passes 1 s; stop, reset.
local once = assert(spine.buildEmitter(ONCE))
for _ = 1, 3 do assert(once:update(0.3) == 1) end
assert(once:isActive())
once:update(0.3)
assert(not once:isActive(), "stopped after 1.2 s")
local n = once:getParticleCount()
assert(n >= 59 and n <= 61, "about 60 particles in 1.2 s: " .. n)
once:update(0.3)
assert(once:getParticleCount() == n, "no emission once stopped")
once:reset()
assert(once:isActive())
once:update(0)
assert(once:getParticleCount() == 0, "reset: the live particles die at the next update")
once:update(0.1)
assert(once:getParticleCount() > 0)
once:stop()
assert(not once:isActive() and once:getParticleCount() > 0, "stop: the live ones finish their lives")

-- A finished emitter made by buildEmitter is not removed: update gives 0 and reset restarts it.
local short = assert(spine.buildEmitter(SHORT))
short:update(0.05)
assert(short:update(0.3) == 0 and short:getParticleCount() == 0 and not short:isActive())
assert(short:update(0.1) == 0)
short:reset()
assert(short:update(0.05) == 1 and short:getParticleCount() > 0)

-- Registration: only the boolean true; advanceTime updates registered emitters.
local reg = assert(spine.buildEmitter(B, false, true))
local regOne = assert(spine.buildEmitter(B, false, 1))
local regText = assert(spine.buildEmitter(B, nil, "true"))
spine.advanceTime(0.05)
assert(reg:getParticleCount() == 2, "registered: " .. reg:getParticleCount())
assert(regOne:getParticleCount() == 0 and regText:getParticleCount() == 0, "not registered")
reg:release()
spine.advanceTime(0.05)  -- the released one left the registry
regOne:release(); regText:release()

-- Wrong selves: nothing happens and nothing comes back.
local skeleton = assert(spine.buildSkeleton(J, A))
local released = assert(spine.buildEmitter(B))
local box = rawget(released, "this")
released:release()
assert(rawget(released, "this") == nil, "release clears this")
for _, self in ipairs({{}, skeleton, released, {this = box}, {this = 1}}) do
  for _, name in ipairs(methods) do
    assert(select("#", e[name](self, 0.5, 1)) == 0, name)
  end
end
for _, name in ipairs(methods) do assert(select("#", e[name](nil)) == 0, name .. " on nil") end
released:release()  -- again: nothing
assert(e:getParticleCount() > 0, "the good one is untouched")
e:release(); once:release(); short:release()

-- An item showing an emitter finalises it when the item leaves; its particles' own emitters go with it.
local shown = assert(spine.buildEmitter("media/fx/nested.json"))
shown:update(0.5)
assert(shown:getParticleCount() > 0)
local item = game:CreateObject(shown, "shown")
item:Remove()
assert(rawget(shown, "this") == nil and shown:getParticleCount() == nil, "finalised with its item")

-- Slot children of the hero (slots body 1, arm 2, tip 3 holding the point attachment "hand").
skeleton:update(0)
assert(skeleton:setChild("arm", {particle = B}) == 2)
assert(skeleton:findChild("arm", "arm") == 1, "key defaults to the slot name")
assert(skeleton:setChild("arm", {particle = B}) == 2, "same key again: same slot, nothing added")
assert(skeleton:findChild("arm", nil) == 1 and skeleton:findChild("body", nil) == 0)
assert(skeleton:setChild("arm", {particle = B, key = "second"}) == 2)
assert(skeleton:findChild("arm", "second") == 2)
assert(skeleton:setChild("hand", {particle = B, key = "p"}) == 3, "found by its attachment's name")
assert(skeleton:findChild("tip", "p") == 1)
assert(skeleton:setChild("arm", {particle = "media/fx/missing.json", key = "x"}) == 0, "nothing made")
assert(skeleton:setChild("nope", {particle = B}) == 0 and skeleton:setChild("arm", 5) == 0)
assert(skeleton:delChild("arm", "arm") == 1 and skeleton:findChild("arm", "arm") == 0)
assert(skeleton:findChild("arm", "second") == 1, "the rest moved up")
assert(skeleton:delChild(nil, nil) == 2, "every child of every slot")
-- Three children on one slot, emptied by a setChild without slot name and key; the result is the slot count.
for _, key in ipairs({"a", "b", "c"}) do skeleton:setChild("body", {particle = B, key = key}) end
assert(skeleton:setChild(nil, {}) == 3 and skeleton:findChild(nil, nil) == 0)

-- Auto-removal: a finishing emitter child goes unless it loops; noremove does not keep an emitter.
skeleton:setChild("body", {particle = SHORT, key = "goes"})
skeleton:setChild("body", {particle = SHORT, key = "stays", loop = true})
skeleton:setChild("body", {particle = SHORT, key = "noremove", noremove = true})
skeleton:update(0.05)
assert(skeleton:findChild("body", "goes") == 1 and skeleton:findChild("body", "noremove") == 3)
skeleton:update(0.3)
assert(skeleton:findChild("body", "goes") == 0, "finished and removed")
assert(skeleton:findChild("body", "noremove") == 0, "noremove does not keep an emitter")
assert(skeleton:findChild("body", "stays") == 1, "a looping child stays")
-- A child skeleton playing the 0.5 s jump once goes in the update in which it ends; with noremove it stays.
assert(skeleton:setChild("tip", {skeleton = J, atlas = A, ani = "jump", key = "kid"}) == 3)
assert(skeleton:setChild("tip", {skeleton = J, atlas = A, ani = "jump", key = "kept", noremove = true}) == 3)
assert(skeleton:setChild("tip", {skeleton = J, atlas = "media/spine/missing.atlas", key = "bad"}) == 0)
skeleton:update(0.3)
assert(skeleton:findChild("tip", "kid") == 1)
skeleton:update(0.3)
assert(skeleton:findChild("tip", "kid") == 0, "child skeleton removed when its animation ended")
assert(skeleton:findChild("tip", "kept") == 1)
-- Children go with their skeleton (checked for leaks by the sanitizer build).
skeleton:setChild("arm", {particle = "media/fx/nested.json", loop = true, dt = 0.5})
skeleton:release()

-- A kept copy of `this` goes dead with its emitter by every road: release, and the item that showed it leaving
-- (its finaliser must not run again on the freed emitter when the copy is collected).
local kept = {}
for _, road in ipairs({"release", "item"}) do
  local em = assert(spine.buildEmitter(B))
  em:update(0.2)
  local copy = rawget(em, "this")
  kept[#kept + 1] = copy
  if road == "release" then
    em:release()
  else
    game:CreateObject(em, "kept_" .. road):Remove()
  end
  assert(select("#", e.getParticleCount({this = copy})) == 0, road)
end
kept = nil
collectgarbage(); collectgarbage()
-- An emitter dropped without release lives on until the state closes (registered or not; a registered one is still
-- advanced); one made in a coroutine works on.
local dropped = setmetatable({}, {__mode = "v"})
for i = 1, 20 do dropped[i] = spine.buildEmitter(B, false, i % 2 == 0) end
collectgarbage(); collectgarbage()
spine.advanceTime(0.05)
for i = 1, 20 do
  assert(dropped[i] and dropped[i].this, "dropped emitter " .. i .. " was collected")
  assert((dropped[i]:getParticleCount() > 0) == (i % 2 == 0), "dropped emitter " .. i .. " advanced if registered")
end
for i = 1, 20 do if i > 10 then dropped[i]:release() end end
dropped = nil
local fromCoroutine
coroutine.wrap(function() fromCoroutine = assert(spine.buildEmitter(B)) end)()
collectgarbage(); collectgarbage()
assert(fromCoroutine:update(0.2) == 1 and fromCoroutine:getParticleCount() > 0)
fromCoroutine:release()
