// The xml module through Lua: table form both ways, keyed files, and the hardening cases.
#include "tests/script/lua_module_fixture.h"

namespace kelo {
namespace {

using XmlModuleTest = LuaModuleTest;

TEST_F(XmlModuleTest, ParsesAttributesAndChildren) {
    EXPECT_EQ(Run(R"(
        local doc = xml.parseBuffer('<e a="1" b="true" c="False" d="false"/>')
        local e = doc[1]
        assert(#doc == 1 and e.xml == "e")
        assert(e.a == "1" and e.b == true and e.c == "False" and e.d == false)
        local r = xml.parseBuffer('<?xml version="1.0"?><r>hello<!-- note --><k id="2"/><![CDATA[<raw>]]></r>')[1]
        assert(r[1] == "hello" and r[2].xml == "k" and r[2].id == "2" and r[3] == "<raw>" and r[4] == nil)
        -- An attribute named xml replaces the tag.
        assert(xml.parseBuffer('<t xml="over"/>')[1].xml == "over")
        assert(next(xml.parseBuffer('<a><b></a>')) == nil)
        assert(next(xml.parseBuffer('')) == nil)
    )"),
              "");
}

TEST_F(XmlModuleTest, WritesElementsAttributesAndText) {
    EXPECT_EQ(Run(R"(
        local t = {
            {xml = "root", {xml = "item", id = 5}, "text", {xml = "flag", on = true, off = false}},
            skipped = {xml = "no"},
            {{xml = "inner"}},  -- no xml field: skipped with everything inside
        }
        assert(xml.writeFile(t, DIR .. "/out.xml") == true)
    )"),
              "");
    // The order of the flag's two attributes follows the table walk.
    const std::string start = "<root>\n<item id=\"5\" />\ntext\n<flag ";
    const std::string written = ReadBytes(Path("out.xml"));
    EXPECT_EQ(written.substr(0, start.size()), start);
    EXPECT_EQ(written.substr(written.size() - 13), "\" />\n</root>\n");
    EXPECT_EQ(Run(R"(
        local back = xml.parseFile(DIR .. "/out.xml")
        assert(#back == 1 and back[1].xml == "root" and back[1][1].id == "5" and back[1][2] == "text")
        assert(back[1][3].on == true and back[1][3].off == false)
    )"),
              "");
}

TEST_F(XmlModuleTest, KeyedFilesRoundTrip) {
    EXPECT_EQ(Run(R"(
        local t = {{xml = "save", level = 3, {xml = "hero", name = "Ann"}}}
        assert(xml.writeFile(t, DIR .. "/k.xml", "key"))
        local back = xml.parseFile(DIR .. "/k.xml", "key")
        assert(back[1].level == "3" and back[1][1].name == "Ann")
        assert(next(xml.parseFile(DIR .. "/k.xml")) == nil)
        local text = xml.decodeFile(DIR .. "/k.xml", "key")
        assert(text:sub(1, 6) == "<save ")
        assert(#text == #xml.decodeFile(DIR .. "/k.xml"))
        assert(xml.decodeFile(DIR .. "/missing.xml") == nil)
        assert(next(xml.parseFile(DIR .. "/missing.xml")) == nil)
        -- A number key is its text; parseBuffer leaves the caller's string alone.
        assert(xml.writeFile(t, DIR .. "/n.xml", 42))
        local raw = xml.decodeFile(DIR .. "/n.xml")
        local copy = raw
        assert(xml.parseBuffer(raw, "42")[1][1].name == "Ann" and raw == copy)
    )"),
              "");
    // The rolling addition: byte i + key byte, the key byte growing by one per round.
    const std::string raw = ReadBytes(Path("k.xml"));
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(uint8_t(raw[0]), uint8_t('<' + 'k'));
    EXPECT_EQ(uint8_t(raw[3]), uint8_t('v' + 'k' + 1));
}

TEST_F(XmlModuleTest, FailedWriteKeepsThePreviousFile) {
    WriteBytes(Path("save.xml"), "previous");
    EXPECT_EQ(Eval("xml.writeFile({{xml = 'a'}}, DIR .. '/missing/save.xml')"), "false");
    EXPECT_NE(
        Run("local t = {xml = 'a'} t[1] = t xml.writeFile({t}, DIR .. '/save.xml')").find("table contains itself"),
        std::string::npos);
    EXPECT_EQ(ReadBytes(Path("save.xml")), "previous");
}

TEST_F(XmlModuleTest, DeepNestingFailsCleanly) {
    EXPECT_NE(Run("xml.parseBuffer(string.rep('<a>', 100000))").find("LuaXML_ParseNode : recursion too deep"),
              std::string::npos);
    // End tags hidden in attribute values do not hide the nesting.
    EXPECT_NE(Run("xml.parseBuffer(string.rep([[<a v='</a></a></a>'>]], 5000))").find("recursion too deep"),
              std::string::npos);
    EXPECT_EQ(Eval("#xml.parseBuffer(string.rep('<a>', 900) .. string.rep('</a>', 900))"), "1");
    // The limit is exact: 1,000 levels read, one more raises.
    EXPECT_EQ(Eval("#xml.parseBuffer(string.rep('<a>', 1000) .. string.rep('</a>', 1000))"), "1");
    EXPECT_NE(Run("xml.parseBuffer(string.rep('<a>', 1001) .. string.rep('</a>', 1001))")
                  .find("stack overflow (LuaXML_ParseNode : recursion too deep)"),
              std::string::npos);
    EXPECT_EQ(Eval("#xml.parseBuffer(string.rep('<a/>', 5000))"), "5000");  // siblings are no nesting
    WriteBytes(Path("deep.xml"), [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "<b>";
        return s;
    }());
    EXPECT_NE(Run("xml.parseFile(DIR .. '/deep.xml')").find("recursion too deep"), std::string::npos);
    EXPECT_NE(Run("local t = {xml = 'a'} for i = 1, 3000 do t = {xml = 'a', t} end xml.writeFile({t}, DIR .. '/d.xml')")
                  .find("recursion too deep"),
              std::string::npos);
}

TEST_F(XmlModuleTest, StrictArgumentsRaise) {
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"xml.writeFile('x', 'p')", "checktable"},  {"xml.writeFile({}, nil)", "bad argument #2"},
        {"xml.parseFile()", "bad argument #1"},     {"xml.parseBuffer({})", "bad argument #1"},
        {"xml.decodeFile(nil)", "bad argument #1"},
    };
    for (const Case& c : cases) {
        const std::string error = Run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " -> " << error;
    }
}

}  // namespace
}  // namespace kelo
