-- Labels changed after they were drawn, one property (or one kind of change) a case. Where AddLabel takes the final
-- value, the fresh label is made with it rather than changed before its first draw. Labels without a font use the
-- movie's TrueType font; 'Small' and 'Big' are bitmap fonts of media/font/font.xml.
local function label(parent, text, font, size, align, w, h)
  local l = parent:AddLabel(w or 60, h or 28, font or '', text or 'Abc', size or 14, align or 0, 'l')
  l:SetPos(2, 2)
  l:SetFillColor(0xFFFFFFFF)
  return l
end
local function with(text, font, size, align, w, h)
  return function(cell) return label(cell, text, font, size, align, w, h) end
end
local function many(cell, textOf)
  local list = {}
  for i = 0, 5 do
    local l = cell:AddLabel(20, 14, '', textOf and textOf(i + 1) or 'm' .. i, 10, 0, 'm' .. i)
    l:SetPos(1 + (i % 3) * 21, 1 + (i // 3) * 15)
    l:SetFillColor(0xFFFFFFFF)
    list[#list + 1] = l
  end
  return list
end

local cases = {
  {name = 'text', make = label, change = function(l) l:SetText('Xyz') end, fresh = with('Xyz')},
  {name = 'longer text', make = label, change = function(l) l:SetText('Hello kelo') end,
   fresh = with('Hello kelo')},
  {name = 'shorter text', make = with('Wide text'), change = function(l) l:SetText('W') end, fresh = with('W')},
  {name = 'emptied text', make = label, change = function(l) l:SetText('') end, fresh = with('')},
  {name = 'text from empty', make = with(''), change = function(l) l:SetText('Qp') end, fresh = with('Qp')},
  {name = 'font', make = label, change = function(l) l:SetFont('Small') end, fresh = with('Abc', 'Small')},
  {name = 'font back to TrueType', make = with('Abc', 'Small'), change = function(l) l:SetFont('') end,
   fresh = label},
  {name = 'font to another bitmap font', make = with('Abc', 'Small'), change = function(l) l:SetFont('Big') end,
   fresh = with('Abc', 'Big')},
  {name = 'bitmap font text', make = with('abc', 'Small'), change = function(l) l:SetText('xyz') end,
   fresh = with('xyz', 'Small')},
  {name = 'size', make = label, change = function(l) l:SetFontSize(20) end, fresh = with('Abc', '', 20)},
  {name = 'fill colour', make = label, change = function(l) l:SetFillColor(0xFFFF4040) end},
  {name = 'fill colour RGBA', make = label, change = function(l) l:SetFillColorRGBA(64, 255, 64, 255) end},
  {name = 'fill alpha', make = label, change = function(l) l:SetFillColor(0x80FFFFFF) end},
  {name = 'outline colour', make = function(c) local l = label(c) l:SetThickness(8) l:SetColor(0xFFFF0000) return l end,
   change = function(l) l:SetColorRGBA(0, 255, 0, 255) end},
  {name = 'outline on', make = function(c) local l = label(c) l:SetColor(0xFFFF0000) return l end,
   change = function(l) l:SetThickness(1) end},
  {name = 'soft outline', make = function(c) local l = label(c) l:SetColor(0xFF0000FF) return l end,
   change = function(l) l:SetThickness(9) end},
  {name = 'centred', make = label, change = function(l) l:SetTextAlign(1) end, fresh = with('Abc', '', 14, 1)},
  {name = 'right and bottom', make = label, change = function(l) l:SetTextAlign(2 | 8) end,
   fresh = with('Abc', '', 14, 2 | 8)},
  {name = 'centred vertically', make = label, change = function(l) l:SetTextAlign(4) end,
   fresh = with('Abc', '', 14, 4)},
  {name = 'narrower, wrapping', make = with('wrap me'), change = function(l) l:SetWidth(30) end,
   fresh = with('wrap me', '', 14, 0, 30)},
  {name = 'wider, unwrapping', make = with('two words', '', 10, 0, 30), change = function(l) l:SetWidth(60) end,
   fresh = with('two words', '', 10, 0, 60)},
  {name = 'height with bottom alignment', make = with('Low', '', 14, 8), change = function(l) l:SetHeight(16) end,
   fresh = with('Low', '', 14, 8, 60, 16)},
  {name = 'markup', make = label, change = function(l) l:SetText('<t>a<b color="0xFFFF0000">b</b>c</t>') end,
   fresh = with('<t>a<b color="0xFFFF0000">b</b>c</t>')},
  {name = 'markup run colour', make = with('<t>a<b color="0xFFFF0000">b</b>c</t>'),
   change = function(l) l:SetText('<t>a<b color="0xFF00FF00">b</b>c</t>') end,
   fresh = with('<t>a<b color="0xFF00FF00">b</b>c</t>')},
  {name = 'scale', make = label, change = function(l) l:SetScale(1.5, 1.25) end},
  {name = 'item colour', make = label, change = function(l) l:SetAlphaColor(0xFF80FF80) end},
  {name = 'rotation', make = label, change = function(l) l:SetRotate(10) end},
  {name = 'parent colour', make = function(c) local p = c:CreateEmptyMovieClip('p') label(p) return p end,
   change = function(p) p:SetAlphaColor(0xFFFFFF40) end},
  {name = 'same text again', same = true, make = label, change = function(l) l:SetText('Abc') end, fresh = label},
  {name = 'changed and back in one update', same = true, make = label,
   change = function(l) l:SetText('Zz') l:SetText('Abc') end, fresh = label},
  {name = 'changed and back over updates', same = true, make = label,
   at = {[3] = function(l) l:SetText('Zz') end, [5] = function(l) l:SetText('Abc') end}, fresh = label},
  {name = 'back to an earlier text in one update', make = label,
   at = {[4] = function(l) l:SetText('One') end, [5] = function(l) l:SetText('Two') l:SetText('One') end},
   fresh = with('One')},
  {name = 'back to an earlier text over updates', make = label,
   at = {[3] = function(l) l:SetText('One') end, [4] = function(l) l:SetText('Two') end,
         [5] = function(l) l:SetText('One') end},
   fresh = with('One')},
  {name = 'text on every update', make = label,
   at = {[3] = function(l) l:SetText('n3') end, [4] = function(l) l:SetText('n4') end,
         [5] = function(l) l:SetText('n5') end},
   fresh = with('n5')},
  {name = 'texts swapped', make = function(c) local a = label(c, 'Ab') local b = label(c, 'Cd') b:SetPos(32, 14)
     return {a, b} end,
   change = function(h) h[1]:SetText('Cd') h[2]:SetText('Ab') end,
   fresh = function(c) label(c, 'Cd') label(c, 'Ab'):SetPos(32, 14) end},
  {name = 'many in one cell', make = many,
   at = {[4] = function(list) for i, l in ipairs(list) do l:SetText('k' .. i) end end,
         [5] = function(list) for i, l in ipairs(list) do l:SetText(tostring(i * 7)) end end},
   fresh = function(c) many(c, function(i) return tostring(i * 7) end) end},
  {name = 'text and look at once', make = label, change = function(l)
     l:SetText('All') l:SetFontSize(18) l:SetFillColor(0xFF40C0FF) l:SetTextAlign(1) end},
  {name = 'text while hidden', make = label,
   at = {[3] = function(l) l:SetVisible(false) end, [4] = function(l) l:SetText('Back') end,
         [5] = function(l) l:SetVisible(true) end},
   fresh = with('Back')},
  {name = 'removed and made again', same = true, make = label,
   change = function(l, cell) l:Remove() return label(cell) end,
   fresh = label},
  {name = 'removed, another in its place', make = label,
   change = function(l, cell) l:Remove() return label(cell, 'Other') end,
   fresh = with('Other')},
}
return {columns = 4, w = 64, h = 32, cases = cases}
