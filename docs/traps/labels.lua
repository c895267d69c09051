-- A new label's fill colour starts transparent: it shows nothing until SetFillColor.
local label = game:AddLabel(200, 40, "", "Score 0", 24, 0, "score")
trace(string.format("fill at first 0x%08X", label:GetFillColor()))
label:SetFillColor(0xFFFFFFFF)
trace(string.format("fill now 0x%08X", label:GetFillColor()))
