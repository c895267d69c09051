-- Cases laid out in cells, each changed after it was drawn. media/script/cases.lua returns
--   {columns = n, w = cell width, h = cell height, cases = {{name = ..., make = f(cell), at = {[step] = f(made, cell)},
--    change = f(made, cell), same = true}, ...}}
-- make builds the case's items in its cell (a clip at the cell's corner) and returns what the step functions get;
-- `change` is the step function of the last step. The variant is the name of the documents folder:
--   initial  the items as made, never changed;
--   changed  each step function runs in the update of its step, the items having been drawn before the first step;
--   fresh    every step function runs, in step order, right after make, so the items are first drawn as they end.
-- A case with `fresh = f(cell)` is built by it in the variant fresh instead: items made with their final
-- properties where the call that makes them takes them (a label's text, font, size, alignment and box; the symbol;
-- the parent), rather than changed before their first draw. A case marked `same` ends as it started (a value set
-- again, or changed and set back).
local first, last = 3, 5  -- the steps that may change; updates 1 and 2 draw the cases as made
local variant = sys.getDocumentPath():match('[^/]+$')
local spec = loadfile('media/script/cases.lua', tostring)()

trace('cells', spec.columns, spec.w, spec.h)
for i, case in ipairs(spec.cases) do trace('case', i, case.name, case.same and 'same' or 'changes') end
-- The fresh variant builds the cells in the reverse order, so that a cache filled by one item and wrongly read by
-- another (glyphs of another size, a batch's state) differs between the variants.
local made, cells = {}, {}
local from, to, by = 1, #spec.cases, 1
if variant == 'fresh' then from, to, by = to, from, -1 end
for i = from, to, by do
  local case = spec.cases[i]
  local cell = game:CreateEmptyMovieClip('cell' .. i)
  cell:SetPos(((i - 1) % spec.columns) * spec.w, ((i - 1) // spec.columns) * spec.h)
  cells[i] = cell
  case.at = case.at or {}
  if case.change then case.at[last] = case.change end
  if variant == 'fresh' and case.fresh then
    made[i] = case.fresh(cell)
    case.at = {}
  else
    made[i] = case.make(cell)
  end
end

local function run(step)
  for i, case in ipairs(spec.cases) do
    local f = case.at[step]
    if f then
      local result = f(made[i], cells[i])
      if result ~= nil then made[i] = result end  -- a step that replaces the items hands on the new ones
    end
  end
end

if variant == 'fresh' then
  for step = first, last do run(step) end
end
local updates = 0  -- the handler runs in the update that built the cases too
function game:onEnterFrame()
  updates = updates + 1
  if variant == 'changed' and updates >= first and updates <= last then run(updates) end
end
trace('variant', variant)
