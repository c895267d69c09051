-- spine: the module table, building skeletons and their failures, registration and advanceTime, and the rules of
-- loadSkeletonData / releaseSkeletonData as a script sees them (file reads are counted in C++).
local spine = package.preload.spine()
local J, A = "media/spine/hero.json", "media/spine/hero.atlas"

for _, name in ipairs({"buildSkeleton", "advanceTime", "loadSkeletonData", "releaseSkeletonData"}) do
  assert(type(spine[name]) == "function", name)
end
assert(package.preload.spine() ~= spine, "a new table each time")

-- Failures: nil and the reason.
local function fails(json, atlas, want)
  local s, e = spine.buildSkeleton(json, atlas)
  assert(s == nil and e == want, "build " .. json .. ": " .. tostring(e))
  local ok, e2 = spine.loadSkeletonData(json, atlas)
  assert(ok == false and e2 == want, "load " .. json .. ": " .. tostring(e2))
end
fails(J, "media/spine/missing.atlas", "no atlas:media/spine/missing.atlas")
fails(J, "media/spine/empty.atlas", "no atlas:media/spine/empty.atlas")
fails("media/spine/missing.json", A, "Unable to read skeleton file: media/spine/missing.json")
fails("media/spine/old.json", A, "Unsupported skeleton version: 3.8.99 (4.x is needed)")
-- Strict path arguments.
for _, call in ipairs({function() spine.buildSkeleton(nil, A) end, function() spine.buildSkeleton(J) end,
                       function() spine.advanceTime("x") end, function() spine.loadSkeletonData(J, {}) end,
                       function() spine.releaseSkeletonData() end}) do
  assert(not pcall(call), "strict arguments")
end
spine.releaseSkeletonData("never/loaded.json")  -- nothing cached: nothing happens

-- The scale is not used: the same bone positions at 2 as at 1.
local one, two = spine.buildSkeleton(J, A, 1), spine.buildSkeleton(J, A, 2)
one:update(0); two:update(0)
local x1, y1 = one:getBonePosition("tip")
local x2, y2 = two:getBonePosition("tip")
assert(x1 == 50 and y1 == 0 and x2 == 50 and y2 == 0, "bone positions " .. x1 .. " " .. x2)
one:release(); two:release()

-- Registration: only the boolean true registers.
local registered = spine.buildSkeleton(J, A, 1, true)
local numberOne = spine.buildSkeleton(J, A, 1, 1)
local text = spine.buildSkeleton(J, A, 1, "true")
for _, s in ipairs({registered, numberOne, text}) do assert(s:setAnimation(0, "wave", true)) end
registered:setTimeScale(2)
spine.advanceTime(0.25)  -- 0.5 s for the registered one (time scale 2)
assert(registered:getAnimationTime(0) == 0.5, "registered and scaled: " .. registered:getAnimationTime(0))
assert(numberOne:getAnimationTime(0) == 0 and text:getAnimationTime(0) == 0, "not registered")
assert(math.abs(registered:getBoneRotation("arm") - 90) < 1e-3, "posed by advanceTime")
numberOne:update(0.25)
assert(numberOne:getAnimationTime(0) == 0.25, "its own update still works")
-- A released skeleton leaves the registry; the others still advance.
local second = spine.buildSkeleton(J, A, 1, true)
second:setAnimation(0, "walk", true)
registered:release()
spine.advanceTime(0.25)
assert(second:getAnimationTime(0) == 0.25)
second:release(); numberOne:release(); text:release()
spine.advanceTime(0.25)  -- an empty registry

-- Script holds: two loads and one release keep the data; the second release frees it (counted in C++ too).
assert(spine.loadSkeletonData(J, A) == true)
assert(spine.loadSkeletonData(J, A) == true)
spine.releaseSkeletonData(J)
spine.releaseSkeletonData(J)
-- A differently cased name shares the entry, but the release by that name finds nothing.
assert(spine.loadSkeletonData(J, A))
assert(spine.loadSkeletonData(J:upper(), A:upper()))
spine.releaseSkeletonData(J:upper())
spine.releaseSkeletonData(J)
spine.releaseSkeletonData(J)
-- A script's release never drops the hold of a live skeleton.
local live = spine.buildSkeleton(J, A)
spine.releaseSkeletonData(J)
spine.releaseSkeletonData(J)
assert(live:setAnimation(0, "walk", true) and live:getAnimationList()[1] == "walk", "the data is still there")
live:update(0.1)
live:release()
