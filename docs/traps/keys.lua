-- Key codes from the keyboard: a key with a character gives that character's code (letters lower case: a = 97 ...
-- z = 122; digits 48-57), space 32, return 13, escape 27, backspace 8, tab 9; other keys give their USB scan code:
-- right arrow 79, left 80, down 81, up 82.
local names = {[32] = "space", [13] = "return", [27] = "escape", [79] = "right", [80] = "left", [81] = "down",
  [82] = "up"}
function game:onKeyDown(code)
  trace("key down " .. code .. " " .. (names[code] or string.char(code)))
end
