-- Clips nested in clips, each with its own transform and colour, a 'Quad' image at the bottom: one clip of the chain
-- (the top, the middle, the leaf, or several in turn) is changed while the others are not.
local function chain(cell)
  local c = {}
  c[1] = cell:CreateEmptyMovieClip('c1') c[1]:SetPos(8, 8) c[1]:SetScale(1.1, 1.1) c[1]:SetRotate(5)
  c[1]:SetAlphaColor(0xFFFFE0C0)
  c[2] = c[1]:CreateEmptyMovieClip('c2') c[2]:SetPos(4, 2) c[2]:SetRotate(-10) c[2]:SetShearX(0.1)
  c[2]:SetAlphaColor(0xFFC0FFE0)
  c[3] = c[2]:CreateEmptyMovieClip('c3') c[3]:SetPos(3, 3) c[3]:SetScale(0.9, 0.95) c[3]:SetAlphaColor(0xF0FFFFFF)
  c[4] = c[3]:CreateEmptyMovieClip('c4') c[4]:SetPos(2, 1) c[4]:SetRotate(8) c[4]:SetAlphaColor(0xFFE0E0FF)
  c[5] = c[4]:CreateEmptyMovieClip('c5') c[5]:SetPos(1, 2)
  c.leaf = c[5]:AddSymbol('Quad', 'q') c.leaf:SetPos(1, 1) c.leaf:SetAlphaColor(0xFFFFFFC0)
  return c
end

-- Sixteen clips deep, each one step down and to the right of its parent and a little darker.
local function deep(cell)
  local c, parent = {}, cell
  for i = 1, 16 do
    c[i] = parent:CreateEmptyMovieClip('d' .. i)
    c[i]:SetPos(i == 1 and 4 or 1, i == 1 and 4 or 1)
    c[i]:SetAlphaColor(0xFFF8F8F8)
    parent = c[i]
  end
  c.leaf = parent:AddSymbol('Quad', 'q')
  return c
end

local function siblings(cell)
  local c = chain(cell)
  c.other = c[3]:CreateEmptyMovieClip('c4b') c.other:SetPos(14, 2)
  c.otherLeaf = c.other:AddSymbol('Quad', 'q') c.otherLeaf:SetScale(0.5, 0.5)
  return c
end

local cases = {
  {name = 'top position', make = chain, change = function(c) c[1]:SetPos(14, 4) end},
  {name = 'top rotation', make = chain, change = function(c) c[1]:SetRotate(-20) end},
  {name = 'top scale', make = chain, change = function(c) c[1]:SetScale(1.4, 0.8) end},
  {name = 'top colour', make = chain, change = function(c) c[1]:SetAlphaColor(0xFF40FFFF) end},
  {name = 'top alpha', make = chain, change = function(c) c[1]:SetAlphaDepth(0.5) end},
  {name = 'top blend colour', make = chain, change = function(c) c[1]:SetBlendColor(0xFF600060) end},
  {name = 'middle single colour', make = function(cell) local c = chain(cell) c.leaf:SetBlendColor(0xFF006060) return c end,
   change = function(c) c[3]:SetBlendType(0x800) end},
  {name = 'middle position', make = chain, change = function(c) c[3]:SetPos(10, -2) end},
  {name = 'middle rotation', make = chain, change = function(c) c[3]:SetRotate(30) end},
  {name = 'middle shear', make = chain, change = function(c) c[3]:SetShearY(0.3) end},
  {name = 'middle colour', make = chain, change = function(c) c[3]:SetAlphaColor(0xFFFF4040) end},
  {name = 'middle alpha', make = chain, change = function(c) c[3]:SetAlphaColor(0x60FFFFFF) end},
  {name = 'middle blend', make = chain, change = function(c) c[3]:SetBlendType(0x1) end},
  {name = 'middle hidden', make = chain, change = function(c) c[3]:SetVisible(false) end},
  {name = 'middle camera', make = chain, change = function(c) c[3]:SetCameraTranslation(-3, 2) c[3]:SetCameraScale(1.3, 1.3) end},
  {name = 'leaf position', make = chain, change = function(c) c.leaf:SetPos(6, -2) end},
  {name = 'leaf rotation', make = chain, change = function(c) c.leaf:SetRotate(-40) end},
  {name = 'leaf colour', make = chain, change = function(c) c.leaf:SetAlphaColor(0xFF4040FF) end},
  {name = 'leaf symbol', make = chain, change = function(c) c.leaf:ChangeSymbol('Pad') end,
   fresh = function(cell)
     local c = chain(cell) c.leaf:Remove()
     local p = c[5]:AddSymbol('Pad', 'q') p:SetPos(1, 1) p:SetAlphaColor(0xFFFFFFC0)
   end},
  {name = 'top and leaf together', make = chain,
   change = function(c) c[1]:SetRotate(15) c[1]:SetAlphaColor(0xFFFFFF80) c.leaf:SetPos(4, 4) end},
  {name = 'top, middle, leaf in turn', make = chain,
   at = {[3] = function(c) c[1]:SetPos(10, 10) end, [4] = function(c) c[3]:SetAlphaColor(0xFF80FF80) end,
         [5] = function(c) c.leaf:SetScale(1.3, 1.3) end}},
  {name = 'leaf, middle, top in turn', make = chain,
   at = {[3] = function(c) c.leaf:SetRotate(20) end, [4] = function(c) c[3]:SetScale(1.2, 1.2) end,
         [5] = function(c) c[1]:SetAlphaColor(0xFF8080FF) end}},
  {name = 'middle changed and back', same = true, make = chain,
   at = {[3] = function(c) c[3]:SetRotate(45) c[3]:SetAlphaColor(0xFF0000FF) end,
         [5] = function(c) c[3]:SetRotate(0) c[3]:SetAlphaColor(0xF0FFFFFF) end}},
  {name = 'one sibling changed', make = siblings, change = function(c) c.other:SetAlphaColor(0xFF00FF00) end},
  {name = 'sibling subtree moved', make = siblings, change = function(c) c.other:SetPos(4, 14) c.other:SetRotate(90) end},
  {name = 'parent of both siblings', make = siblings, change = function(c) c[3]:SetAlphaColor(0xFFFFC000) end},
  {name = 'deep: top', make = deep, change = function(c) c[1]:SetPos(8, 2) c[1]:SetAlphaColor(0xFFFF8080) end},
  {name = 'deep: middle', make = deep, change = function(c) c[8]:SetRotate(20) c[8]:SetAlphaColor(0xFF80FF80) end},
  {name = 'deep: leaf', make = deep, change = function(c) c.leaf:SetPos(3, 0) c.leaf:SetAlphaColor(0xFF8080FF) end},
  {name = 'deep: every level', make = deep,
   change = function(c) for i = 1, 16 do c[i]:SetAlphaColor(0xFFFCFCF0) end end},
}
return {columns = 5, w = 48, h = 48, cases = cases}
