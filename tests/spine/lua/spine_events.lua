-- spine: animation events reach the enabled method in order with their arguments; handlers may set animations,
-- clear tracks, update, call advanceTime or release their own skeleton without harm.
local spine = package.preload.spine()
local J, A = "media/spine/hero.json", "media/spine/hero.atlas"

local function record(s)
  local calls = {}
  function s:onEvent(track, animation, kind, name, loop, text)
    assert(self == s)
    calls[#calls + 1] = table.concat({track, tostring(animation), kind, tostring(name), loop, tostring(text)}, " ")
  end
  s:enableEvent("onEvent")
  return calls
end
local function same(got, want, what)
  assert(#got == #want, what .. ": " .. #got .. " calls: " .. table.concat(got, "; "))
  for i = 1, #want do assert(got[i] == want[i], what .. " #" .. i .. ": " .. got[i]) end
end

-- One loop of walk: START, EVENT step "left", COMPLETE; nothing more. A key without a string gives "" (the
-- event's default), a START or COMPLETE nil.
local s = spine.buildSkeleton(J, A)
local calls = record(s)
s:setAnimation(0, "walk", true)
for _ = 1, 4 do s:update(0.25) end
same(calls, {"0 walk START nil 1 nil", "0 walk EVENT step 1 left", "0 walk COMPLETE nil 1 nil"}, "one loop")
-- Replaced: the mixing-out entry's COMPLETE is not delivered; END, INTERRUPT and DISPOSE never are.
calls = record(s)
s:setMix("walk", "jump", 0.5)
s:setAnimation(0, "jump", false)
for _ = 1, 6 do s:update(0.1) end
same(calls, {"0 jump START nil 0 nil", "0 jump EVENT land 0 ", "0 jump COMPLETE nil 0 nil"}, "replaced")
-- Events before a start time do not fire.
calls = record(s)
s:setAnimation(1, "walk", false, 0.75)
s:update(0.3)
same(calls, {"1 walk START nil 0 nil", "1 walk COMPLETE nil 0 nil"}, "start at 0.75")
-- Off.
s:clearTracks()
calls = record(s)
s:enableEvent("")
s:setAnimation(0, "walk", true)
s:update(1)
same(calls, {}, "events off")
-- A method that is not a function is skipped; an error in the method is reported and the update goes on.
s.notAFunction = 5
s:enableEvent("notAFunction")
s:update(1)
function s:failing() error("handler failed on purpose") end
s:enableEvent("failing")
s:setAnimation(0, "walk", true)
s:update(0.75)
assert(s:getAnimationTime(0) == 0.75, "the update went on")
s:release()

-- A handler that sets another animation and clears tracks from inside the update.
local r = spine.buildSkeleton(J, A)
local seen = {}
function r:onEvent(track, animation, kind, name)
  seen[#seen + 1] = kind .. ":" .. animation
  if kind == "EVENT" then self:setAnimation(0, "jump", false) end
  if animation == "jump" and kind == "START" then self:clearTracks() end
end
r:enableEvent("onEvent")
r:setAnimation(0, "walk", true)
r:update(0.75)
assert(seen[1] == "START:walk" and seen[2] == "EVENT:walk" and seen[3] == "START:jump", table.concat(seen, " "))
r:update(0.1)
assert(r:getAnimationTime(0) == 0)
r:release()

-- A handler that updates its own skeleton or calls advanceTime: ignored, no recursion.
local u = spine.buildSkeleton(J, A, 1, true)
local depth, deepest = 0, 0
function u:onEvent(track, animation, kind)
  depth = depth + 1
  deepest = math.max(deepest, depth)
  self:update(0.5)
  spine.advanceTime(0.5)
  depth = depth - 1
end
u:enableEvent("onEvent")
u:setAnimation(0, "walk", true)
spine.advanceTime(0.75)
assert(deepest == 1 and u:getAnimationTime(0) == 0.75, "ignored inside the update: " .. u:getAnimationTime(0))

-- A handler that releases its own skeleton (and one registered after it): both go once the update returns;
-- the object is detached at once.
local victim = spine.buildSkeleton(J, A, 1, true)
victim:setAnimation(0, "walk", true)
local after = 0
function u:onEvent(track, animation, kind)
  if kind == "EVENT" then
    self:release()
    assert(self.this == nil and self:update(1) == nil)
    victim:release()
  end
  after = after + 1
end
spine.advanceTime(0.5)  -- the step event of the second loop (1.5 s) is not reached; walk's COMPLETE is
spine.advanceTime(0.5)
assert(u.this == nil and victim.this == nil)
assert(not pcall(u.release, u))
spine.advanceTime(1)  -- the registry holds neither
-- Released from inside setAnimation's own START event.
local w = spine.buildSkeleton(J, A)
function w:onEvent() self:release() end
w:enableEvent("onEvent")
assert(w:setAnimation(0, "walk", true) == true)
assert(w.this == nil)
