-- Text drawn into shared pages, filled up and handed back. Before the cells' labels, a few hundred labels of
-- distinct, inky texts are made in a strip below the cells, more text than one page holds: small ones, as tall as
-- the cells' texts and wider, each followed by a small label that stays, then large ones. In update 3 all but those
-- that stay are removed, in updates 4 and 5 the cells' labels are replaced, changed or removed and made again, taking
-- the rectangles the removed texts left between those that stay. Each label must show its own text alone, as in a
-- game where the removed labels never were.
local strip = 320  -- the strip's top: below the cells, so that only the cells are compared

local function stripLabel(clip, i, w, h, text, size)
  local l = clip:AddLabel(w, h, '', text, size, 0, 'f' .. i)
  l:SetPos((i % 16) * 14, (i // 16) % 4 * 12)
  l:SetFillColor(0xFFFFFFFF)
  return l
end

local function fill(cell, withFillers)
  local clip = cell:CreateEmptyMovieClip('strip')
  clip:SetPos(0, strip)
  local fillers = {}
  for i = 1, 200 do
    if withFillers then fillers[#fillers + 1] = stripLabel(clip, 2 * i, 60, 16, 'W#' .. i .. 'H#', 12) end
    stripLabel(clip, 2 * i + 1, 30, 16, 'k' .. i, 12)
  end
  if withFillers then
    for i = 1, 200 do fillers[#fillers + 1] = stripLabel(clip, 400 + i, 220, 48, '@#' .. i .. '%W@' .. i * 37, 36) end
  end
  return fillers
end

local function label(cell, text, x)
  local l = cell:AddLabel(30, 26, '', text, 12, 0, 'l' .. (x or 2))
  l:SetPos(x or 2, 3)
  l:SetFillColor(0xFFFFFFFF)
  return l
end

local cases = {
  {name = 'labels removed', same = true, make = function(cell) return fill(cell, true) end,
   fresh = function(cell) fill(cell, false) end,
   at = {[3] = function(fillers) for _, l in ipairs(fillers) do l:Remove() end end}},
}
-- The cells: each starts with a label of its own, and each kind of later change comes round every fifth cell. A
-- fresh cell is made as the kind ends, its texts never replaced.
local kinds = {
  {'replaced', [4] = function(l, cell, i) l:Remove() return label(cell, 'r' .. i) end,
   fresh = function(cell, i) label(cell, 'r' .. i) end},
  {'text changed', [4] = function(l, _, i) l:SetText('t' .. i .. '.') end,
   fresh = function(cell, i) label(cell, 't' .. i .. '.') end},
  {'removed and made again', same = true, [5] = function(l, cell, i) l:Remove() return label(cell, 'c' .. i) end,
   fresh = function(cell, i) label(cell, 'c' .. i) end},
  {'replaced, then another added', [4] = function(l, cell, i) l:Remove() return label(cell, '.' .. i) end,
   [5] = function(l, cell, i) label(cell, 'n' .. i, 34) return l end,
   fresh = function(cell, i) label(cell, '.' .. i) label(cell, 'n' .. i, 34) end},
  {'removed', [4] = function(l) l:Remove() end, fresh = function() end},
}
for i = 1, 39 do
  local kind = kinds[(i - 1) % #kinds + 1]
  local at = {}
  for step = 3, 5 do
    if kind[step] then at[step] = function(l, cell) return kind[step](l, cell, i) end end
  end
  cases[#cases + 1] = {name = kind[1] .. ' ' .. i, same = kind.same, at = at,
                       make = function(cell) return label(cell, 'c' .. i) end,
                       fresh = function(cell) kind.fresh(cell, i) end}
end
return {columns = 4, w = 64, h = 32, cases = cases}
