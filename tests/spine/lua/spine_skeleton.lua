-- spine.skeleton: every method with good and wrong arguments, on the hero skeleton (see spine_test_data.h).
local spine = package.preload.spine()
local J, A = "media/spine/hero.json", "media/spine/hero.atlas"
local s = spine.buildSkeleton(J, A)
s:update(0)

local mt = getmetatable(s)
assert(mt.__name == "spine.skeleton" and mt.__index == mt)
local count = 0
for _ in pairs(mt) do count = count + 1 end
assert(count == 39 + 2, "39 methods besides __index and __name: " .. count)

local function near(a, b) return math.abs(a - b) < 1e-3 end

-- Lists.
local list = s:getAnimationList()
assert(#list == 3 and list[1] == "walk" and list[2] == "jump" and list[3] == "wave")
local events = s:getEventList()
assert(#events == 2 and events[1].name == "step" and events[1].stringValue == "left" and events[1].animation == "walk")
assert(events[2].name == "land" and events[2].animation == "jump")
local jumpEvents = s:getEventList("jump")
assert(#jumpEvents == 1 and jumpEvents[1].name == "land")
assert(#s:getEventList("nothing") == 0)
assert(not pcall(s.getEventList, s, {}), "a filter that is not a string raises")
do  -- as a direct call would: the caller's line, `self` not counted, the method's name
  local call = function() s:getEventList({}) end
  local info, ok, err = debug.getinfo(call, "S"), pcall(call)
  assert(not ok and err == info.short_src .. ":" .. info.linedefined ..
         ": bad argument #1 to 'getEventList' (string expected, got table)", err)
end
assert(s:getSlotName(1) == "body" and s:getSlotName(3) == "tip")
assert(s:getSlotName(0) == nil and s:getSlotName(4) == nil and s:getSlotName(-1) == nil)

-- Bounds and hit tests: body covers -8..8, arm 32..48 on x; both -8..8 on y.
local x, y, w, h = s:getBound()
assert(x == -8 and y == -8 and w == 56 and h == 16, "bounds " .. x .. " " .. y .. " " .. w .. " " .. h)
assert(s:getHitTest(-8, 0) and s:getHitTest(47.9, 7.9))
assert(not s:getHitTest(48, 0) and not s:getHitTest(8, 0) and not s:getHitTest(0, 8))
-- Everything left of and above the origin (the body hidden, the arm swung up and left): negative x + w and y + h.
local moved = spine.buildSkeleton(J, A)
moved:setAttachment("body", nil)
moved:setBoneRotation("root", 135)
moved:update(0)
x, y, w, h = moved:getBound()
assert(x + w < -16 and y + h < -16, "up and left: " .. (x + w) .. " " .. (y + h))
moved:release()

-- Animations.
assert(s:setAnimation(0, "walk", true) == true)
assert(s:setAnimation(0, "", true) == false and s:setAnimation(0, nil, true) == false)
assert(s:setAnimation(0, "nothing", true) == false)
assert(s:setAnimation(-1, "walk", true) == false and s:setAnimation(256, "walk", true) == false)
assert(s:setAnimation(1e9, "walk", true) == false, "a huge track index changes nothing")
assert(s:addAnimation(1, "jump", false, 0) == true and s:addAnimation(1, "nothing", false, 0) == false)
assert(s:addAnimation(300, "jump", false, 0) == false)
local t, e = s:getAnimationTime(0)
assert(t == 0 and e == 1)
assert(s:getAnimationLoop(0) == 1 and s:getAnimationLoop(1) == 0 and s:getAnimationLoop(7) == 0)
s:setAnimation(0, "wave", false, -0.25)
t, e = s:getAnimationTime(0)
assert(t == 0.75 and e == 1, "start counted from the end: " .. t)
assert(s:getAnimationLoop(0) == 0)
s:setAnimationTimeScale(0, 2)
s:update(0.1)
assert(near(s:getAnimationTime(0), 0.95), "entry time scale 2: " .. s:getAnimationTime(0))
s:setAnimationTimeScale(9, 2)  -- empty track: nothing
s:clearTrack(0)
t, e = s:getAnimationTime(0)
assert(t == 0 and e == 0, "a cleared track")
s:clearTrack(-5); s:clearTrack(1e9)
s:clearTracks()
assert(s:getAnimationTime(1) == 0)
-- Time scale of the skeleton.
s:setTimeScale(0.5)
s:setAnimation(0, "walk", true)
s:update(0.5)
assert(s:getAnimationTime(0) == 0.25)
s:setTimeScale(1)
-- Mixes: with a default mix of 0.2 the new entry mixes, with mixDuration -1 it does not, with 0 it keeps the mix.
s:setMix(nil, nil, 0.2)
s:setMix("walk", "jump", 0.3)
s:setMix(nil, "wave", 0.4)
s:setMix("walk", "nothing", 1)  -- unknown names change nothing
s:clearTracks()
s:setAnimation(0, "walk", true)
s:update(0.1)
assert(s:setAnimation(0, "wave", true, 0, -1))

-- Bones.
assert(s:setBoneRotation("arm", 90) and s:getBoneRotation("arm") == 90)
assert(s:setBoneRotation("nothing", 1) == false and s:getBoneRotation("nothing") == 0 and s:getBoneRotation() == 0)
s:clearTracks()
s:setBoneRotation("arm", 90)
s:update(0)
x, y = s:getBonePosition("tip")
assert(near(x, 40) and near(y, -10), "the hand turned up: " .. x .. " " .. y)
x, y = s:getBonePosition("hand")  -- the point attachment of that name
assert(near(x, 40) and near(y, -15), "the point: " .. x .. " " .. y)
x, y = s:getBonePosition("arm")  -- the bone, though its slot shows an attachment of that name (a region)
assert(near(x, 40) and near(y, 0), "the arm bone: " .. x .. " " .. y)
x, y = s:getBonePosition("nothing")
assert(x == 0 and y == 0)
x, y = s:getBonePosition()
assert(x == 0 and y == 0)
assert(s:setSlotScale("arm", 2, 3) and s:setSlotScale("nothing", 1, 1) == false and s:setSlotScale(nil, 1, 1))
s:setSlotScale("arm", 1, 1)
s:setBoneRotation("arm", 0)
s:setFlipX(true)
s:update(0)
x = s:getBonePosition("tip")
assert(x == -50, "flipped: " .. x)
s:setFlipX(false)
s:update(0)

-- Skins and attachments.
assert(s:setSkin("blue") == true)
assert(s:setSkin("nothing") == false)  -- clears the skin before looking the name up
assert(s:setSkin(nil) == true)
assert(s:clearSkin("blue") == true and s:clearSkin("nothing") == false and s:clearSkin(nil) == false)
assert(s:setAttachment("body", "body") and s:setAttachment("nothing", "body") == false)
assert(s:setAttachment("body", "nothing") == false)
assert(s:setAttachment(nil, "arm") == true and s:setAttachment(nil, "nothing") == false)

-- Colours: unsigned, exactly what was set when every byte is 0, 128 or 255.
for _, c in ipairs({0xFF808000, 0x80FF0080, 0x00000000, 0xFFFFFFFF, 0x80808080}) do
  assert(s:setSlotColor("body", c))
  assert(s:getSlotColor("body") == c, string.format("%x -> %x", c, s:getSlotColor("body")))
end
assert(s:getSlotColor("arm") == 0xFFFFFFFF, "by attachment name too")
assert(s:getSlotColor("nothing") == 0 and s:getSlotColor() == 0)
assert(s:setSlotColor("nothing", 1) == false and s:setSlotColor(nil, 0xFFFFFFFF) == true)
s:setSlotColor("body", 0xFFFFFFFF)
assert(s:setSlotDarkColor("arm", 0xFF000001) == true)
assert(s:setSlotDarkColor("body", 0xFF000001) == false, "no dark colour on that slot")
assert(s:setSlotDarkColor(nil, 1) == false and s:setSlotDarkColor("nothing", 1) == false)
assert(s:setMeshColor("body", "body", 1) == true, "a region: found, unchanged")
assert(s:setMeshColor("body", "nothing", 1) == false and s:setMeshColor(nil, "body", 1) == false)
-- Blend: shared by every skeleton of the same files.
local other = spine.buildSkeleton(J, A)
assert(s:setSlotBlend("body", 1) and s:setSlotBlend("nothing", 1) == false)
other:release()
s:setSlotBlend("body", 0)

-- Drawing settings (what they do is shown by the pixel tests); wrong indices are ignored.
for _, i in ipairs({0, 1, 2, 3}) do s:setSlotZ(i, i); s:setSlotH(i, i) end
s:setSlotZ(-1, 5); s:setSlotZ(4, 5); s:setSlotH(-1, 5); s:setSlotH(4, 5)
s:setClipRect(0, {0, 0, 10, 10}); s:setClipRect(1, 0, 0, 10, 10); s:setClipRect(2, {0, 0, 1, 1})
s:setClipColor(0, 0xFFFFFFFF); s:setClipColor(2, 0)
s:setClipRect(0, {0, 0, 0, 0}); s:setClipRect(1, {0, 0, 0, 0})
for _, i in ipairs({0, 1, 2, 3}) do s:setSlotZ(i, 0); s:setSlotH(i, 0) end

-- Update when render: without a draw nothing advances.
assert(s:getUpdateWhenRender() == false)
s:setUpdateWhenRender(true)
assert(s:getUpdateWhenRender() == true)
s:clearTracks()
s:setAnimation(0, "walk", true)
s:update(0.1); s:update(0.1)
assert(s:getAnimationTime(0) == 0, "no draw, no update")
s:setUpdateWhenRender(false)
s:update(0.1)
assert(near(s:getAnimationTime(0), 0.1))

-- Slot children are not available yet.
assert(s:setChild("body", {key = "k", particle = "p.json"}) == 0)
assert(s:findChild("body", "k") == 0 and s:delChild("body", nil) == 0)

-- enableEvent with anything.
s:enableEvent("onEvent"); s:enableEvent(nil); s:enableEvent("")

-- Release: the object is detached; methods do nothing; a second release raises.
local box = s.this
s:release()
assert(s.this == nil)
assert(s:update(1) == nil and s:getBound() == nil and s:setAnimation(0, "walk", true) == nil)
assert(s:getSlotColor("body") == nil and s:getAnimationList() == nil)
assert(s:getEventList() == nil)
local ok, err = pcall(s.release, s)
assert(not ok and tostring(err):find("Release getThis failed.", 1, true), tostring(err))
assert(mt.update({this = box}, 1) == nil, "the kept box reaches nothing")
-- Wrong selves do nothing.
for _, bad in ipairs({"x", {}, {this = 1}}) do
  assert(mt.getBound(bad) == nil and mt.setAnimation(bad, 0, "walk") == nil)
end

-- A finaliser that releases the skeleton while one of its methods builds a result: the release waits for the
-- method to return, whose result stays whole.
do
  local victim = spine.buildSkeleton(J, A)
  local armed = true
  local function arm()
    setmetatable({}, {__gc = function()
      if armed and victim.this then
        victim:release()
      elseif armed then
        arm()
      end
    end})
  end
  collectgarbage("incremental", 0, 1000, 0)  -- a step of the collector at every allocation
  for _ = 1, 50 do
    if not victim.this then victim = spine.buildSkeleton(J, A) end
    arm()
    local events = victim:getEventList()
    assert(events == nil or (#events == 2 and events[2].animation == "jump"))
    local list = victim:getAnimationList()
    assert(list == nil or (#list == 3 and list[3] == "wave"))
    if victim.this then victim:setSkin(12345) end  -- a number's text is made (an allocation) inside the call
  end
  armed = false
  collectgarbage("incremental", 200, 100, 13)
  collectgarbage(); collectgarbage()
  if victim.this then victim:release() end
end

-- The kept box of a released or coroutine-made skeleton; skeletons no script reaches live on until released.
do
  local made
  coroutine.wrap(function()
    made = spine.buildSkeleton(J, A, 1, true)
    function made:onEvent() self.seen = (self.seen or 0) + 1 end
    made:enableEvent("onEvent")
  end)()
  collectgarbage(); collectgarbage()
  made:setAnimation(0, "walk", true)
  for _ = 1, 30 do spine.advanceTime(0.05) end
  assert((made.seen or 0) > 0, "events of a skeleton made in a coroutine")
  local copy = made.this
  made:release()
  assert(mt.getBound(copy) == nil and mt.getBound({this = copy}) == nil)
  for i = 1, 20 do spine.buildSkeleton(J, A, 1, i % 2 == 0) end
  collectgarbage(); collectgarbage()
  spine.advanceTime(0.05)
end

-- A skeleton the script drops without release keeps its table and goes on: advanceTime advances it and its
-- events keep coming, until it is released.
do
  local weak = setmetatable({}, {__mode = "v"})
  local seen = {registered = 0, updated = 0}
  for _, name in ipairs({"registered", "updated"}) do
    local dropped = spine.buildSkeleton(J, A, 1, name == "registered")
    function dropped:onEvent() seen[name] = seen[name] + 1 end
    dropped:enableEvent("onEvent")
    dropped:setAnimation(0, "walk", true)
    weak[name] = dropped
  end
  collectgarbage(); collectgarbage()
  assert(weak.registered and weak.updated, "a dropped skeleton was collected")
  for _ = 1, 30 do
    spine.advanceTime(0.05)
    weak.updated:update(0.05)
  end
  collectgarbage(); collectgarbage()
  local before = seen.registered
  for _ = 1, 30 do spine.advanceTime(0.05) end
  assert(before > 0 and seen.registered > before and seen.updated > 0, "events of dropped skeletons")
  weak.registered:release()
  weak.updated:release()
  collectgarbage(); collectgarbage()
  assert(next(weak) == nil, "a released skeleton let go of its table")
end
