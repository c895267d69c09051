-- sys.getDocumentPath() has no "/" at its end; sys.getTemporaryPath() has one. Join each accordingly.
local documents, temporary = sys.getDocumentPath(), sys.getTemporaryPath()
trace("documents end with /: " .. tostring(documents:sub(-1) == "/"))
trace("temporary ends with /: " .. tostring(temporary:sub(-1) == "/"))
local path = documents .. "/scores.json"
trace("saved: " .. tostring(json.writeFile({best = 12}, path)))
trace("best: " .. json.parseFile(path).best)
-- A file that cannot be read gives nil and the reason: "file not exist.", "empty file", or the JSON parser's own
-- message (media/data/broken.json holds {"best": 12 "name": "ada"}).
local scores, why = json.parseFile(documents .. "/none.json")
trace(tostring(scores) .. ", " .. why)
scores, why = json.parseFile("media/data/broken.json")
trace(tostring(scores) .. ", " .. why)
