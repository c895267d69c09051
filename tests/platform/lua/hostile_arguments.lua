-- Methods whose argument's metamethod removes the receiver, or the clip that owns it, while the method is still
-- reading its arguments. Returns run(context): each case traces "<context> <method>: removed" when the receiver's
-- object answers nothing afterwards, and "... kept" otherwise. Run from handlers that are outside any tree walk
-- (a native command's reply, onInputText, onEnterBackground), where a removal deletes at once.

-- A table every read of which runs the action first, then reads as 1.
local function hostile(action)
  return setmetatable({}, {__index = function() action() return 1 end})
end

-- A clip whose owner is in sprite mode, so that its Remove deletes it at once.
local function freeClip()
  local box = game:CreateEmptyMovieClip("box")
  box:SetSpriteMode(true)
  local clip = box:CreateEmptyMovieClip("clip")
  return clip, function() clip:Remove() end
end
local function label()
  local l = game:AddLabel(100, 20, "", "x", 12, 0, "label")
  return l, function() l:Remove() end
end
-- A label deleted with its owner clip.
local function labelInClip()
  local clip, remove = freeClip()
  return clip:AddLabel(100, 20, "", "x", 12, 0, "label"), remove
end

local cases = {
  {"SetBound", label, function(o, h) o:SetBound(h) end},
  {"SetBound of an owned label", labelInClip, function(o, h) o:SetBound(h) end},
  {"SetOrigin", label, function(o, h) o:SetOrigin(h) end},
  {"SetOrigin of an owned label", labelInClip, function(o, h) o:SetOrigin(h) end},
  {"MakeLines", label, function(o, h) o:MakeLines({h, h}) end},
  {"MakeLineRect", label, function(o, h) o:MakeLineRect(2, {h, h}) end},
  {"LineTo", freeClip, function(o, h) o:LineTo({h, h}) end},
  {"SetCameraTranslation", freeClip, function(o, h) o:SetCameraTranslation(h) end},
  {"SetCameraScale", freeClip, function(o, h) o:SetCameraScale(h) end},
  {"SetViewportTranslation", freeClip, function(o, h) o:SetViewportTranslation(h) end},
  {"SetViewportScale", freeClip, function(o, h) o:SetViewportScale(h) end},
  {"SetTileOffset", freeClip, function(o, h) o:SetTileOffset(h) end},
  {"SetMapDraw", freeClip, function(o, h) o:SetMapDraw(h, h, h) end},
  {"SetVisibleTile", freeClip, function(o, h) o:SetVisibleTile(h) end},
  {"SetMapClip", freeClip, function(o, h) o:SetMapClip(h) end},
  {"SetMapOffset", freeClip, function(o, h) o:SetMapOffset(h) end},
  {"SetClipRect", freeClip, function(o, h) o:SetClipRect(h) end},
}

-- AddChild reads its argument's `this` through __index: the read removes the receiving clip and hands over a
-- live clip's box.
local function addChild(context)
  local target, remove = freeClip()
  local kid = game:CreateEmptyMovieClip("kid")
  target:AddChild(setmetatable({}, {__index = function(_, key) remove() return rawget(kid, key) end}))
  trace(context .. " AddChild: " .. (select("#", target:GetName()) == 0 and "removed" or "kept"))
  kid:Remove()
end

return function(context)
  for _, case in ipairs(cases) do
    local object, remove = case[2]()
    case[3](object, hostile(remove))
    trace(context .. " " .. case[1] .. ": " .. (select("#", object:GetName()) == 0 and "removed" or "kept"))
  end
  addChild(context)
  -- What is left is whole: the game's children answer, and new ones can be made.
  for _, child in ipairs(game:GetShapeList()) do child:GetName() end
  trace(context .. " done, " .. tostring(game:CreateEmptyMovieClip("after") ~= nil))
end
