-- Labels whose markup text is replaced by plain text (or none) show the new text as a label made with it does.
local markup = '<t>x<b size="20" color="0xFFFF4040">Y</b>z</t>'
local function label(text)
  return function(cell)
    local l = cell:AddLabel(60, 28, '', text, 14, 0, 'l')
    l:SetPos(2, 2)
    l:SetFillColor(0xFFFFFFFF)
    return l
  end
end

local cases = {
  {name = 'markup to plain text', make = label(markup), change = function(l) l:SetText('xYz') end,
   fresh = label('xYz')},
  {name = 'markup to other plain text', make = label(markup), change = function(l) l:SetText('Abc') end,
   fresh = label('Abc')},
  {name = 'markup emptied', make = label(markup), change = function(l) l:SetText('') end, fresh = label('')},
  {name = 'markup to plain, back to markup', make = label(markup),
   at = {[3] = function(l) l:SetText('Abc') end, [5] = function(l) l:SetText('<t>a<b size="20">B</b></t>') end},
   fresh = label('<t>a<b size="20">B</b></t>')},
  {name = 'markup to plain before the first draw',
   make = function(cell) local l = label(markup)(cell) l:SetText('xYz') return l end,
   change = function(l) l:SetFillColor(0xFF40FF40) end,
   fresh = function(cell) local l = label('xYz')(cell) l:SetFillColor(0xFF40FF40) end},
}
return {columns = 4, w = 64, h = 32, cases = cases}
