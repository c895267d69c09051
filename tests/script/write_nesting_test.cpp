// The json and xml writers' nesting bound holds across re-entry: a metamethod at the innermost level of a write that
// starts another write gets only the levels the writes under way leave, so no chain of them runs off the C stack.
#include <string>

#include "tests/script/lua_module_fixture.h"

namespace kelo {
namespace {

using WriteNestingTest = LuaModuleTest;

// Chains of 900 tables whose innermost one starts another write from a metamethod, which would go on for ever.
const char kChains[] = R"(
    function jsonChain(inner) local t = inner for i = 1, 900 do t = {t} end return t end
    function xmlChain(inner) local t = {xml = 'a', inner} for i = 1, 900 do t = {xml = 'a', t} end return t end
    -- json.encode asks __pairs for the entries of the innermost table.
    function viaPairs(write)
        return setmetatable({}, {__pairs = function(t) write() return next, {}, nil end})
    end
    -- json.encode reads a hole of an array through __index; xml.writeFile reads the tag through __index.
    function viaIndex(write, value)
        return setmetatable({[2] = 0}, {__index = function() write() return value end})
    end
    function path() return DIR .. '/nested.xml' end
)";

TEST_F(WriteNestingTest, ReenteringWritesShareOneBound) {
    ASSERT_EQ(Run(kChains), "");
    struct Case {
        const char* name;
        const char* write;  // a function that writes and whose innermost table calls it again
        const char* error;
    };
    const Case cases[] = {
        {"json through __pairs", "function w() return json.encode(jsonChain(viaPairs(w))) end",
         "LuaToJsonValue : recursion too deep (nested in another write)"},
        {"json through __index", "function w() return json.encode(jsonChain(viaIndex(w, 1))) end",
         "LuaToJsonValue : recursion too deep (nested in another write)"},
        {"json.writeFile through __pairs",
         "function w() return json.writeFile(jsonChain(viaPairs(w)), DIR .. '/nested.json') end",
         "LuaToJsonValue : recursion too deep (nested in another write)"},
        {"xml through __index", "function w() return xml.writeFile({xmlChain(viaIndex(w, 'b'))}, path()) end",
         "LuaTableToXmlElement : recursion too deep (nested in another write)"},
        {"json and xml in turn",
         "function w() return json.encode(jsonChain(viaPairs(function() "
         "xml.writeFile({xmlChain(viaIndex(w, 'b'))}, path()) end))) end",
         "recursion too deep (nested in another write)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.write), "") << c.name;
        EXPECT_NE(Run("w()").find(c.error), std::string::npos) << c.name << ": " << Run("w()");
        // The levels the failed writes took are free again.
        EXPECT_EQ(Eval("#json.encode(jsonChain({}), nil, '', 'xor')"), "1802") << c.name;
        EXPECT_EQ(Eval("xml.writeFile({xmlChain('x')}, path())"), "true") << c.name;
    }
}

TEST_F(WriteNestingTest, ShallowWritesInsideAWriteStillWork) {
    EXPECT_EQ(Eval("json.encode({setmetatable({}, {__pairs = function() "
                   "inner = json.encode({{1}}, nil, '', 'xor') return next, {}, nil end})}, nil, '', 'xor')"),
              "[[]]");
    EXPECT_EQ(Eval("inner"), "[[1]]");
    EXPECT_EQ(
        Eval("xml.writeFile({{xml = 'a', setmetatable({}, {__index = function() "
             "inner = xml.writeFile({{xml = 'b'}}, DIR .. '/inner.xml') return 'c' end})}}, DIR .. '/outer.xml')"),
        "true");
    EXPECT_EQ(Eval("inner"), "true");
}

}  // namespace
}  // namespace kelo
