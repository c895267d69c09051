-- xml inside a full script state: a package.preload entry, tables both ways, keyed files.

assert(xml == nil and package.loaded.xml == nil)
local opener = package.preload.xml
local xml = opener()
assert(type(xml.parseBuffer) == "function" and opener() ~= xml and package.loaded.xml == nil)

local doc = xml.parseBuffer('<e a="1" b="true" c="False">hello<!-- c --><k/></e>')
local e = doc[1]
assert(e.xml == "e" and e.a == "1" and e.b == true and e.c == "False")
assert(e[1] == "hello" and e[2].xml == "k" and e[3] == nil)

local path = os.tmpname()
local t = {{xml = "root", {xml = "item", id = 5}, "text"}, skipped = {xml = "no"}}
assert(xml.writeFile(t, path))
local f = assert(io.open(path, "rb"))
assert(f:read("a") == '<root>\n<item id="5" />\ntext\n</root>\n')
f:close()

assert(xml.writeFile(t, path, "key"))
f = assert(io.open(path, "rb"))
local scrambled = f:read("a")
f:close()
local back = xml.parseBuffer(scrambled, "key")
assert(back[1].xml == "root" and back[1][1].id == "5" and back[1][2] == "text")
assert(next(xml.parseBuffer(scrambled)) == nil)
os.remove(path)

local ok, message = pcall(xml.parseBuffer, string.rep("<a>", 100000))
assert(not ok and message:find("recursion too deep"))
assert(select(2, pcall(xml.writeFile, 1, path)) == "checktable")
