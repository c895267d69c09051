-- Text drawn into shared pages, filled up and handed back. In update 3 a few hundred labels of distinct, inky texts
-- cover the screen for one frame (more text than one page holds); in update 4 they are removed and the cells' labels
-- are replaced, changed or removed, in update 5 once more. Whatever rectangles the new texts get, each label
-- must show its own text alone, as in a game where the large labels never were.
local fillers
local function fill(cell)
  fillers = cell:CreateEmptyMovieClip('fillers')
  local list = {}
  -- Small ones first, as tall as the cells' texts, so that those later take the rectangles they leave; then large
  -- ones, more than a page holds.
  for i = 1, 400 do
    local small = i <= 200
    local l = fillers:AddLabel(small and 30 or 220, small and 26 or 48, '', small and '@W' .. i or
                               '@#' .. i .. '%W@' .. (i * 37 % 1000), small and 12 or 36, 0, 'f' .. i)
    l:SetPos((i % 16) * 14 - 20, (i // 16) * 12 - 20)
    l:SetFillColor(0xFFFFFFFF)
    list[i] = l
  end
  return list
end

local function label(cell, text, x)
  local l = cell:AddLabel(30, 26, '', text, 12, 0, 'l' .. (x or 2))
  l:SetPos(x or 2, 3)
  l:SetFillColor(0xFFFFFFFF)
  return l
end

local cases = {
  {name = 'large labels for one frame', same = true, make = function() return {} end,
   at = {[3] = function(_, cell) return fill(cell) end,
         [4] = function(list)
           for i = 1, #list, 2 do list[i]:Remove() end  -- one by one, the rest with their clip
           fillers:Remove()
         end}},
}
-- The cells: each starts with a label of its own, and each kind of later change comes round every fifth cell.
local kinds = {
  {'replaced', [4] = function(l, cell, i) l:Remove() return label(cell, 'r' .. i) end},
  {'text changed', [4] = function(l, _, i) l:SetText('t' .. i .. '.') end},
  {'removed and made again', same = true,
   [5] = function(l, cell, i) l:Remove() return label(cell, 'c' .. i) end},
  {'replaced, then another added', [4] = function(l, cell, i) l:Remove() return label(cell, '.' .. i) end,
   [5] = function(l, cell, i) label(cell, 'n' .. i, 34) return l end},
  {'removed', [4] = function(l) l:Remove() end},
}
for i = 1, 39 do
  local kind = kinds[(i - 1) % #kinds + 1]
  local at = {}
  for step = 3, 5 do
    if kind[step] then at[step] = function(l, cell) return kind[step](l, cell, i) end end
  end
  cases[#cases + 1] = {name = kind[1] .. ' ' .. i, same = kind.same, at = at,
                       make = function(cell) return label(cell, 'c' .. i) end}
end
return {columns = 4, w = 64, h = 32, cases = cases}
