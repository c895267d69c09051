-- AddChild puts the moved item at 0, 0 of its new parent, and the item gets a new object.
local panel = game:AddSymbol("Box", "panel")
panel:SetPos(100, 50)
local star = game:AddSymbol("Box", "star")
star:SetPos(20, 30)
local moved = panel:AddChild(star)
trace("moved to " .. moved:GetX() .. "," .. moved:GetY())
moved:SetPos(20, 30)
-- The old object is dead: its methods return no value at all, not even nil.
trace("values from the old object: " .. select("#", star:GetX()))
local ok = pcall(function() return tostring(star:GetX()) end)
trace("tostring(star:GetX()) works: " .. tostring(ok))
-- print and trace stop at the first argument that is not a string or a number.
print("before", nil, "after")
print("nil as text: " .. tostring(nil))
