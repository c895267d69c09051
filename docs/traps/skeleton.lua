-- The atlas names its page image, arm.png, which is not in the bundle: buildSkeleton still returns a skeleton (the
-- page gets a texture entry all the same), and the missing image is reported when the page is first drawn.
local spine = package.preload.spine()
local arm, why = spine.buildSkeleton("media/spine/arm.json", "media/spine/arm.atlas", 1, true)
trace("skeleton: " .. type(arm) .. ", reason: " .. tostring(why))
local item = game:CreateObject(arm, "arm")
item:SetPos(160, 200)
