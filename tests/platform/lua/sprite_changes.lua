-- Placed images and shapes changed after they were drawn, one property (or one kind of change) a case; the cells are
-- drawn over a coloured background so that blending shows. 'Quad' is a 12 x 12 image of four corner colours, 'Pad'
-- a 12 x 12 checker; 'FrameA' and 'FrameB' are the two frames of one texture pack; 'Shapes' and 'Shapes2' are clips
-- holding a rectangle and a triangle.
local function quad(parent, x, y, name)
  local q = parent:AddSymbol('Quad', name or 'q')
  q:SetPos(x or 10, y or 10)
  return q
end

-- A quad inside a clip 'p' of the cell: the clip's properties are changed, the quad's never.
local function held(cell)
  local p = cell:CreateEmptyMovieClip('p')
  p:SetPos(6, 6)
  local q = quad(p, 4, 4)
  q:SetAlphaColor(0xFFC0FFFF)
  return {p = p, q = q}
end

local cases = {
  {name = 'x', make = quad, change = function(q) q:SetX(16) end},
  {name = 'y', make = quad, change = function(q) q:SetY(4) end},
  {name = 'position', make = quad, change = function(q) q:SetPos(3, 17) end},
  {name = 'rotation', make = quad, change = function(q) q:SetRotate(35) end},
  {name = 'angle', make = quad, change = function(q) q:SetAngle(-0.6) end},
  {name = 'rotation of a rotated item', make = function(c) local q = quad(c) q:SetRotate(20) return q end,
   change = function(q) q:SetRotate(-50) end},
  {name = 'scale', make = quad, change = function(q) q:SetScale(1.5, 0.75) end},
  {name = 'scale x flips', make = quad, change = function(q) q:SetScaleX(-0.75) end},
  {name = 'scale y', make = quad, change = function(q) q:SetScaleY(1.6) end},
  {name = 'shear x', make = quad, change = function(q) q:SetShearX(0.5) end},
  {name = 'shear y', make = quad, change = function(q) q:SetShearY(-0.4) end},
  {name = 'origin of a rotated item', make = function(c) local q = quad(c) q:SetRotate(25) return q end,
   change = function(q) q:SetOrigin(6, 6) end},
  {name = 'centre of a rotated item', make = function(c) local q = quad(c) q:SetRotate(30) return q end,
   change = function(q) q:SetCenter(14, 14) end},
  {name = 'colour multiply', make = quad, change = function(q) q:SetAlphaColor(0xFF80FF40) end},
  {name = 'colour multiply RGBA', make = function(c) local q = quad(c) q:SetAlphaColor(0xFF4080FF) return q end,
   change = function(q) q:SetAlphaColorRGBA(255, 64, 128, 255) end},
  {name = 'alpha depth', make = quad, change = function(q) q:SetAlphaDepth(0.5) end},
  {name = 'alpha of the colour', make = quad, change = function(q) q:SetAlphaColor(0x60FFFFFF) end},
  -- The blend colour is the second (added) colour of two-colour tinting; blend 0x800 draws with one colour only.
  {name = 'blend colour', make = function(c) local q = quad(c) q:SetBlendColor(0xFF006000) return q end,
   change = function(q) q:SetBlendColor(0xFF800000) end},
  {name = 'blend colour on', make = quad, change = function(q) q:SetBlendColor(0xFF00FFFF) end},
  {name = 'single colour', make = function(c) local q = quad(c) q:SetBlendColor(0xFF00FFFF) return q end,
   change = function(q) q:SetBlendType(0x800) end},
  {name = 'blend additive', make = quad, change = function(q) q:SetBlendType(0x1) end},
  {name = 'blend multiply', make = quad, change = function(q) q:SetBlendType(0x100) end},
  {name = 'blend screen', make = quad, change = function(q) q:SetBlendType(0x200) end},
  {name = 'blend grayscale', make = quad, change = function(q) q:SetBlendType(0x2) end},
  {name = 'blend lighten', make = function(c) local q = quad(c) q:SetAlphaColor(0xFF8080FF) q:SetBlendColor(0xFF202020)
    return q end,
   change = function(q) q:SetBlendType(0x10) end},
  {name = 'blend back to normal', make = function(c) local q = quad(c) q:SetBlendType(0x1) return q end,
   change = function(q) q:SetBlendType(0) end},
  {name = 'hidden', make = quad, change = function(q) q:SetVisible(false) end},
  {name = 'shown', make = function(c) local q = quad(c) q:SetVisible(false) return q end,
   change = function(q) q:SetVisible(true) end},
  {name = 'clip rectangle', make = quad, change = function(q) q:SetClipRect(0, 0, 6, 8) end},
  {name = 'parent position', make = held, change = function(h) h.p:SetPos(12, 2) end},
  {name = 'parent rotation', make = held, change = function(h) h.p:SetRotate(25) end},
  {name = 'parent scale', make = held, change = function(h) h.p:SetScale(0.6, 1.3) end},
  {name = 'parent shear', make = held, change = function(h) h.p:SetShearX(0.4) end},
  {name = 'parent colour', make = held, change = function(h) h.p:SetAlphaColor(0xFFFF8040) end},
  {name = 'parent alpha', make = held, change = function(h) h.p:SetAlphaDepth(0.4) end},
  {name = 'parent blend', make = held, change = function(h) h.p:SetBlendType(0x1) end},
  {name = 'parent blend colour', make = held, change = function(h) h.p:SetBlendColor(0xFF0000FF) end},
  {name = 'parent single colour', make = function(c) local h = held(c) h.p:SetBlendColor(0xFF0000FF) return h end,
   change = function(h) h.p:SetBlendType(0x800) end},
  {name = 'parent hidden', make = held, change = function(h) h.p:SetVisible(false) end},
  {name = 'parent camera', make = held,
   change = function(h) h.p:SetCameraTranslation(3, -2) h.p:SetCameraScale(1.25, 0.8) h.p:SetCameraRotate(0.3) end},
  {name = 'parent viewport', make = held,
   change = function(h) h.p:SetViewportTranslation(2, 3) h.p:SetViewportScale(0.8, 1.2) h.p:SetViewportRotate(-0.2) end},
  {name = 'parent and child colour together', make = held,
   change = function(h) h.p:SetAlphaColor(0xFF80FFFF) h.q:SetAlphaColor(0xFFFFFF80) end},
  {name = 'moved to another parent',
   make = function(c)
     local a = c:CreateEmptyMovieClip('a') a:SetAlphaColor(0xFFFF8080)
     local b = c:CreateEmptyMovieClip('b') b:SetPos(14, 12) b:SetScale(0.75, 0.75) b:SetAlphaColor(0xFF80FF80)
     return {b = b, q = quad(a, 2, 2)}
   end,
   change = function(h) local q = h.b:AddChild(h.q) q:SetPos(3, 1) return {b = h.b, q = q} end,
   fresh = function(c)
     local a = c:CreateEmptyMovieClip('a') a:SetAlphaColor(0xFFFF8080)
     local b = c:CreateEmptyMovieClip('b') b:SetPos(14, 12) b:SetScale(0.75, 0.75) b:SetAlphaColor(0xFF80FF80)
     quad(b, 3, 1)
   end},
  {name = 'image symbol', make = quad, change = function(q) q:ChangeSymbol('Pad') end,
   fresh = function(c) local q = c:AddSymbol('Pad', 'q') q:SetPos(10, 10) end},
  {name = 'clip symbol', make = function(c) local s = c:AddSymbol('Shapes', 's') s:SetPos(4, 4) return s end,
   change = function(s) s:ChangeSymbol('Shapes2') end,
   fresh = function(c) local s = c:AddSymbol('Shapes2', 's') s:SetPos(4, 4) end},
  {name = 'clip of shapes, colour', make = function(c) local s = c:AddSymbol('Shapes', 's') s:SetPos(4, 4) return s end,
   change = function(s) s:SetAlphaColor(0xFF40FF40) end},
  {name = 'clip of shapes, transform', make = function(c) local s = c:AddSymbol('Shapes', 's') s:SetPos(4, 4) return s end,
   change = function(s) s:SetScale(1.5, 1.2) s:SetRotate(20) s:SetX(10) end},
  {name = 'pen drawing redrawn',
   make = function(c) local d = c:CreateEmptyMovieClip('d') d:SetLineStyle(1, 0xFFFF0000) d:MoveTo(4, 4)
     d:Rectangle(10, 10) return d end,
   change = function(d) d:ClearCanvas() d:SetLineStyle(1, 0xFF00FF00) d:MoveTo(12, 6) d:Triangle(14, 0, 0, 16) end},
  {name = 'depth order', make = function(c) return {quad(c, 6, 6, 'q1'), quad(c, 12, 12, 'q2')} end,
   change = function(h) h[1]:SetZOrder(1) end},
  {name = 'one of many', make = function(c)
     local list = {}
     for i = 0, 8 do list[#list + 1] = quad(c, 2 + (i % 3) * 10, 2 + (i // 3) * 10, 'm' .. i) list[#list]:SetScale(0.6, 0.6) end
     return list end,
   change = function(list) list[5]:SetAlphaColor(0xFF0000FF) list[5]:SetRotate(45) end},
  {name = 'scaled to nothing', make = quad, change = function(q) q:SetScale(0, 0) end},
  {name = 'scaled from nothing', make = function(c) local q = quad(c) q:SetScale(0, 0) return q end,
   change = function(q) q:SetScale(1, 1) end},
  {name = 'alpha from nothing', make = function(c) local q = quad(c) q:SetAlphaColor(0x00FFFFFF) return q end,
   change = function(q) q:SetAlphaColor(0xFFFFFFFF) end},
  {name = 'moved in from off screen', make = function(c) return quad(c, -600, 10) end,
   change = function(q) q:SetPos(10, 10) end},
  {name = 'moved off screen', make = quad, change = function(q) q:SetPos(10, 900) end},
  {name = 'parent moved in from off screen', make = function(c) local h = held(c) h.p:SetPos(700, 6) return h end,
   change = function(h) h.p:SetPos(6, 6) end},
  {name = 'pack frame symbol', make = function(c) local f = c:AddSymbol('FrameA', 'f') f:SetPos(10, 10) return f end,
   change = function(f) f:ChangeSymbol('FrameB') end,
   fresh = function(c) local f = c:AddSymbol('FrameB', 'f') f:SetPos(10, 10) end},
  {name = 'pack frames side by side, one changed', make = function(c)
     local a = c:AddSymbol('FrameA', 'a') a:SetPos(3, 10)
     local b = c:AddSymbol('FrameB', 'b') b:SetPos(16, 10)
     return {a, b} end,
   change = function(h) h[1]:SetAlphaColor(0xFFFF8000) h[2]:SetPos(16, 4) end},
  {name = 'everything at once', make = quad, change = function(q)
     q:SetPos(14, 8) q:SetRotate(15) q:SetScale(0.8, 1.2) q:SetShearX(0.2) q:SetAlphaColor(0xC0FF80C0) end},
  {name = 'set to its own value', same = true, make = quad, change = function(q)
     q:SetPos(10, 10) q:SetRotate(0) q:SetScale(1, 1) q:SetAlphaColor(0xFFFFFFFF) q:SetVisible(true) end},
  {name = 'changed and back in one update', same = true, make = quad, change = function(q)
     q:SetX(20) q:SetAlphaColor(0xFF00FF00) q:SetX(10) q:SetAlphaColor(0xFFFFFFFF) end},
  {name = 'changed and back over updates', same = true, make = quad,
   at = {[3] = function(q) q:SetRotate(40) q:SetAlphaColor(0xFF0000FF) end,
         [5] = function(q) q:SetRotate(0) q:SetAlphaColor(0xFFFFFFFF) end}},
  {name = 'changed on every update', make = quad,
   at = {[3] = function(q) q:SetX(4) end, [4] = function(q) q:SetX(8) q:SetRotate(10) end,
         [5] = function(q) q:SetX(12) end}},
  {name = 'changed before the last update only', make = quad,
   at = {[3] = function(q) q:SetPos(14, 14) q:SetAlphaColor(0xFFFF0000) end}},
}
return {columns = 8, w = 32, h = 32, cases = cases}
