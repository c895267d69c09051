// The json module through Lua: conversions both ways, keyed payloads, files, errors and the hardening cases.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <vector>

#include "script/libs/blowfish.h"
#include "script/libs/json_codec.h"
#include "tests/script/lua_module_fixture.h"

namespace kelo {
namespace {

using JsonModuleTest = LuaModuleTest;

// With an empty key the "xor" form is the compact JSON unchanged.
const char kCompact[] = "json.encode(%s, nil, '', 'xor')";

// Builds a Lua expression by putting the table constructor into kCompact's single %s. The 512-byte
// buffer must hold the whole result, because snprintf cuts off anything longer and the call would
// be left unclosed, so the tables passed in stay short.
std::string Compact(const std::string& table) {
    char code[512];
    std::snprintf(code, sizeof(code), kCompact, table.c_str());
    return code;
}

// Shows when the encoder writes an array and when it writes an object. Integer keys from 1 give an
// array, with null in each hole. {[500] = true} comes out as an object instead, and {} as [].
// Strings that read as hex ('0x1F' gives 31, '0x' gives 0) become numbers unless they are not
// valid hex or do not fit in a signed 64-bit integer. Functions become null, boolean keys are
// dropped and a string ends at its first zero byte.
TEST_F(JsonModuleTest, EncodesTablesAsArraysOrObjects) {
    struct Case {
        const char* table;
        const char* json;
    } cases[] = {
        {"{1, 2, 3}", "[1,2,3]"},
        {"{[1] = 'a', [3] = 'c'}", "[\"a\",null,\"c\"]"},
        {"{[500] = true}", "{\"500\":true}"},
        {"{}", "[]"},
        {"{['1'] = true}", "[null]"},
        {"{1.0, 0.5, -2.0}", "[1,0.5,-2]"},
        {"{'0x1F', '0x', '0xZZ', 'x'}", "[31,0,\"0xZZ\",\"x\"]"},
        {"{'0x7FFFFFFFFFFFFFFF', '0x8000000000000000'}", "[9223372036854775807,\"0x8000000000000000\"]"},
        {"{math.maxinteger}", "[9223372036854775807]"},
        {"{a = {b = false}}", "{\"a\":{\"b\":false}}"},
        {"{f = print}", "{\"f\":null}"},
        {"{[true] = 1}", "{}"},
        {"{'a\\0b'}", "[\"a\"]"},
    };
    for (const Case& c : cases) {
        // Streaming c.table into the expectation names the failing case in the test output.
        EXPECT_EQ(Eval(Compact(c.table)), c.json) << c.table;
    }
}

// Each number key written as an object name goes through a logged conversion, and the fixture
// records it as one line, las_tostring(n), per key.
TEST_F(JsonModuleTest, NumberKeysOfObjectsAreLogged) {
    EXPECT_EQ(Eval(Compact("{[500] = true}")), "{\"500\":true}");
    ASSERT_EQ(context.logLines.size(), 1u);
    EXPECT_EQ(context.logLines[0], "las_tostring(500)");
    // Cleared so that the second check counts only the line from its own encode.
    context.logLines.clear();
    EXPECT_EQ(Eval(Compact("{[2.5] = 1}")), "{\"2.5\":1}");
    ASSERT_EQ(context.logLines.size(), 1u);
    EXPECT_EQ(context.logLines[0], "las_tostring(2.5)");
}

// With no key, the encoder writes the pretty form: a newline after each element and one tab per
// nesting level. Compare the compact text that kCompact produces.
TEST_F(JsonModuleTest, PlainFormIsPrettyWithTabs) {
    EXPECT_EQ(Eval("json.encode({a = {1, 2}})"), "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t]\n}");
    // An empty key cannot encipher anything: the plain form.
    EXPECT_EQ(Eval("json.encode({1}, nil, '')"), "[\n\t1\n]");
}

// The encoder walks a table through its __pairs metamethod. The assert inside the iterator makes
// Run return an error if the iterator gets anything but the proxy, and Run returns "" on success.
TEST_F(JsonModuleTest, WalksThroughPairsMetamethod) {
    EXPECT_EQ(Run(R"(
        local hidden = {x = 1}
        -- The iterator is called with the proxy itself and the previous key.
        local proxy = setmetatable({}, {__pairs = function(t)
            return function(self, k) assert(self == t) return next(hidden, k) end
        end})
        assert(json.encode(proxy, nil, '', 'xor') == '{"x":1}')
    )"),
              "");
}

TEST_F(JsonModuleTest, EncodesMixedSparseAndEdgeValues) {
    struct Case {
        const char* table;
        const char* json;
    } cases[] = {
        {"{10, 20, x = true}", R"({"1":10,"2":20,"x":true})"},
        {"{[0] = 'x', 'y'}", R"({"1":"y","0":"x"})"},
        {"{[1] = 1, [2] = 2, [4] = 4}", "[1,2,null,4]"},
        {"{[1] = 'a', ['2'] = 'b'}", R"(["a",null])"},
        {"{['0x2'] = 'x'}", "[null,null]"},
        {"{['a\\0b'] = 1}", R"({"a":1})"},
        {"{2^53, -0.0, 2^63, -2^63, 1e300, 1/3}",
         "[9007199254740992,0,9223372036854776000.0,-9223372036854775808,1e300,0.3333333333333333]"},
        {R"({'a\1b"\\/\n'})", R"(["a\u0001b\"\\/\n"])"},
        {"{{}, {{}}, {a = {}}}", R"([[],[[]],{"a":[]}])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(Compact(c.table)), c.json) << c.table;
    }
}

// __pairs must be called exactly once per encode. That holds even for the mixed table, which the
// encoder goes over twice, and for the array, whose entries are then read by index through
// __index. The object case has no expected text because the order of its members is not fixed.
TEST_F(JsonModuleTest, PairsMetamethodIsAskedOncePerTable) {
    EXPECT_EQ(Run(R"(
        local calls = 0
        local function proxy(hidden)
            return setmetatable({}, {
                __pairs = function() calls = calls + 1 return function(self, k) return next(hidden, k) end end,
                __index = hidden,
            })
        end
        -- An object, an array (its entries read by index, through __index) and a mixed table walked twice.
        for _, case in ipairs({{{x = 1, y = 2}, nil}, {{10, 20, 30}, "[10,20,30]"}, {{5, x = 1}, '{"1":5,"x":1}'}}) do
            calls = 0
            local text = json.encode(proxy(case[1]), nil, "", "xor")
            assert(calls == 1, calls)
            assert(case[2] == nil or text == case[2], text)
        end
    )"),
              "");
}

// An object name that is a plain decimal integer becomes an integer key ("10" becomes 10). "010",
// "0" and a name too big for an integer stay strings. A member whose value is null is left out.
// Hex strings are converted whatever the case of the x, an integer in the text stays an integer,
// 2e0 becomes a float, and a value past the 64-bit range becomes a float. A top-level scalar or a
// trailing comma gives nil.
TEST_F(JsonModuleTest, DecodesValuesAndKeys) {
    EXPECT_EQ(Run(R"(
        local t = json.decode('{"10": 1, "010": 2, "a": 3, "0": 4, "99999999999999999999": 5}')
        assert(t[10] == 1 and t["010"] == 2 and t.a == 3 and t["0"] == 4 and t["99999999999999999999"] == 5)
        assert(next(json.decode('{"only": null}')) == nil)
        local v = json.decode('["0xff", "0XfF", "0x", "0xg", 1, 1.5, 2e0, true, false, null, "x"]')
        assert(v[1] == 255 and v[2] == 255 and v[3] == 0 and v[4] == "0xg")
        assert(math.type(v[5]) == "integer" and v[6] == 1.5 and math.type(v[7]) == "float")
        assert(v[8] == true and v[9] == false and v[10] == nil and v[11] == "x")
        assert(json.decode('[18446744073709551615]')[1] == 18446744073709551615.0)
        assert(json.decode('{"a": [{"b": [1]}]}').a[1].b[1] == 1)
        assert(json.decode('"text"') == nil)
        assert(json.decode('[1,]') == nil)
    )"),
              "");
}

// Each check is a Lua expression about t, the decoded table. A UTF-16 surrogate pair is joined
// into one four-byte UTF-8 character, while a lone high surrogate fails the whole document.
TEST_F(JsonModuleTest, DecodesTrickyDocuments) {
    struct Case {
        const char* json;
        const char* check;  // on t, the result
    } cases[] = {
        // A later duplicate member wins; a later null leaves the earlier value.
        {R"({"a": 1, "a": 2, "b": 3, "a": 4})", "t.a == 4 and t.b == 3"},
        {R"({"a": 1, "a": null})", "t.a == 1"},
        {R"(["\u00e9", "\ud83d\ude00", "\u0041\/"])",
         "t[1] == '\xC3\xA9' and t[2] == '\xF0\x9F\x98\x80' and t[3] == 'A/'"},
        {R"(["\ud800"])", "t == nil"},
        // Strings and names stop at an escaped zero byte.
        {R"(["a\u0000b", {"k\u0000x": 1, "1\u00002": 2}])", "t[1] == 'a' and t[2].k == 1 and t[2][1] == 2"},
        {"[9223372036854775807, -9223372036854775808, 9223372036854775808, -9223372036854775809]",
         "math.type(t[1]) == 'integer' and t[1] == math.maxinteger and t[2] == math.mininteger and "
         "math.type(t[3]) == 'float' and t[3] == 2^63 and math.type(t[4]) == 'float' and t[4] == -2^63"},
        {"[1.7976931348623157e308, 5e-324, -0.0, -0]",
         "t[1] == 1.7976931348623157e308 and t[2] == 5e-324 and 1 / t[3] == -math.huge and math.type(t[4]) == "
         "'integer'"},
        {"[1e400]", "t == nil"},
        // Arrays with nulls and objects with integer names are laid out as if stored one by one, as Lua would.
        {"[1, null, 3, null, null, 6]",
         "(function() local u = {} u[1] = 1 u[3] = 3 u[6] = 6 return #t == #u and keys(t) == keys(u) end)()"},
        {R"({"3": "c", "1": "a", "x": 0, "2": "b", "9": null})",
         "(function() local u = {} u[3] = 'c' u[1] = 'a' u.x = 0 u[2] = 'b' return #t == #u and keys(t) == keys(u) "
         "end)()"},
        {"[[], {}, [[]], {\"a\": {}}]", "#t == 4 and next(t[1]) == nil and next(t[2]) == nil and #t[3] == 1"},
    };
    for (const Case& c : cases) {
        // keys() lists the keys in pairs() order, so the layout checks compare where the decoder
        // put each value with where plain Lua assignments would put it. The JSON goes inside a
        // [==[ long bracket, so its quotes and backslashes need no escaping.
        const std::string code = std::string(R"(
            local function keys(t) local r = {} for k in pairs(t) do r[#r + 1] = tostring(k) end return table.concat(r, ",") end
            local t = json.decode([==[)") +
                                 c.json + "]==]) assert(" + c.check + ")";
        EXPECT_EQ(Run(code), "") << c.json;
    }
}

// The cases with nulls compare #t with #u, where u is built by ordinary assignments, because the
// border of a table with a hole depends on its layout. The 40000 records keep nested containers
// open while the count of waiting values passes the limit.
TEST_F(JsonModuleTest, DecodesHugeContainers) {
    // Past the number of values the decoder keeps waiting on the Lua stack before storing them early.
    EXPECT_EQ(Run(R"(
        local n = 100000
        local items = {}
        for i = 1, n do items[i] = tostring(i) end
        local t = json.decode("[" .. table.concat(items, ",") .. "]")
        assert(#t == n and t[1] == 1 and t[54321] == 54321 and t[n] == n)
        assert(#json.decode(json.encode(t, nil, "", "xor")) == n)
        items[50000] = "null"
        local holes = json.decode("[" .. table.concat(items, ",") .. "]")
        local u = {}
        for i = 1, n do if i ~= 50000 then u[i] = i end end
        assert(#holes == #u and holes[50000] == nil and holes[50001] == 50001)
        local members = {}
        for i = 1, n do members[i] = '"k' .. i .. '":' .. i end
        local o = json.decode("{" .. table.concat(members, ",") .. "}")
        local count = 0
        for k, v in pairs(o) do
            count = count + 1
            assert(k == "k" .. v)
        end
        assert(count == n)
        -- Records still open when the waiting values pass the limit.
        local records = {}
        for i = 1, 40000 do records[i] = '{"a":[' .. i .. ',null,' .. i .. '],"1":' .. i .. ',"b":{"c":"d"}}' end
        local r = json.decode("[" .. table.concat(records, ",") .. "]")
        assert(#r == 40000)
        for i = 1, 40000, 997 do
            assert(r[i].a[1] == i and r[i].a[2] == nil and r[i].a[3] == i and r[i][1] == i and r[i].b.c == "d")
        end
    )"),
              "");
}

TEST_F(JsonModuleTest, RepeatedShortStringsInLargeTexts) {
    // Large texts reuse the strings they have made: names and values that come back, many more than are kept, an
    // embedded zero, lengths on both sides of the longest kept, and texts that turn into integers.
    EXPECT_EQ(Run(R"(
        local names = {"name", "a\\u0000b", ("n"):rep(16), ("n"):rep(17), "0x1F", "7"}
        local keys = {"name", "a", ("n"):rep(16), ("n"):rep(17), "0x1F", 7}
        local records = {}
        for i = 1, 3000 do
            records[i] = ('{"id":%d,"v":"v%d","%s":"s%d","w":["x%d","%s","0x%X"]}'):format(
                i, i % 300, names[i % #names + 1], i % 7, i % 1000, ("y"):rep(15 + i % 3), i)
        end
        local text = "[" .. table.concat(records, ",") .. "]"
        assert(#text > 100000)
        local r = json.decode(text)
        assert(#r == 3000)
        for i = 1, 3000 do
            local t = r[i]
            assert(t.id == i and t.v == "v" .. i % 300 and t[keys[i % #names + 1]] == "s" .. i % 7, i)
            assert(#t.w == 3 and t.w[1] == "x" .. i % 1000 and t.w[2] == ("y"):rep(15 + i % 3) and t.w[3] == i, i)
        end
    )"),
              "");
}

// A copy count of 1 makes a text too small for the string cache, and 400 makes one large enough
// for it. The object names get a suffix, "#" .. j, so equal strings do not collapse into one
// member. The empty string comes last in the list, so it lands next to the end of the text.
TEST_F(JsonModuleTest, EscapedStringsRoundTripInSmallAndLargeTexts) {
    // Strings with escapes next to their quotes, as values and names, in a text too small for the string cache and
    // in one large enough for it, and at the very end of the text.
    EXPECT_EQ(Run(R"(
        local strings = {'a"', '"', '\\', 'a\\', '\\"', '"\\', 'x\ny\t', '\1\31', ('z'):rep(15) .. '"',
                         ('z'):rep(16) .. '\\', '\u{e9}"', '/', ''}
        for _, copies in ipairs({1, 400}) do
            local list, object = {}, {}
            for i = 1, copies do
                for j, s in ipairs(strings) do
                    list[#list + 1] = s
                    object[s .. "#" .. j] = s
                end
            end
            local text = json.encode({list = list, object = object}, nil, "", "xor")
            local t = json.decode(text)
            assert(#t.list == #list, copies)
            for i = 1, #list do assert(t.list[i] == list[i], i) end
            for k, v in pairs(object) do assert(t.object[k] == v, k) end
            assert(json.decode(json.encode({strings[1]}, nil, "", "xor"))[1] == strings[1])
        end
    )"),
              "");
}

// Depth 1000 decodes, and depth 1001 raises an error rather than returning nil. The same split
// holds when the innermost value is invalid: at depth 1000 the result is nil, at 1001 the depth
// error wins. The check runs for arrays and for objects with a member "a".
TEST_F(JsonModuleTest, NestingLimitIsExact) {
    for (const char* open : {"[", "{\"a\":"}) {
        // The closing bracket follows from the first character of open.
        const char* close = open[0] == '[' ? "]" : "}";
        const auto nested = [&](int depth, const char* inner) {
            return "json.decode(string.rep('" + std::string(open) + "', " + std::to_string(depth) + ") .. '" + inner +
                   "' .. string.rep('" + close + "', " + std::to_string(depth) + "))";
        };
        EXPECT_EQ(Eval("type(" + nested(1000, "1") + ")"), "table") << open;
        EXPECT_NE(Run(nested(1001, "1")).find("recursion too deep"), std::string::npos) << open;
        // A fault inside the limit is no error, only nil; one past it still reports the nesting.
        EXPECT_EQ(Eval(nested(1000, "x")), "nil") << open;
        EXPECT_NE(Run(nested(1001, "x")).find("recursion too deep"), std::string::npos) << open;
    }
}

// parseFile reports failure through its results: nil plus a message, with different messages for a
// missing file, an empty file, a syntax error and a top-level scalar. Whitespace around the
// document is accepted.
TEST_F(JsonModuleTest, ParseFileReportsErrorsByResult) {
    WriteBytes(Path("empty.json"), "");
    WriteBytes(Path("bad.json"), "{\"a\" 1}");
    WriteBytes(Path("scalar.json"), "42");
    WriteBytes(Path("good.json"), " {\"a\": [1, 2]} ");
    EXPECT_EQ(Run(R"(
        local function check(name, expected)
            local t, message = json.parseFile(DIR .. "/" .. name)
            assert(t == nil and message == expected, name .. ": " .. tostring(message))
        end
        check("missing.json", "file not exist.")
        check("empty.json", "empty file")
        check("bad.json", "Missing a colon after a name of object member.")
        check("scalar.json", "ParseNode error")
        assert(json.parseFile(DIR .. "/good.json").a[2] == 2)
    )"),
              "");
}

// The 8 bytes of compact JSON are padded with a full block of zero bytes (the rest of expected
// starts zeroed). Each 8-byte block is enciphered on its own with the same key, and the 8-byte
// "BLOWFISH" trailer follows, for 24 bytes in all.
TEST_F(JsonModuleTest, EncipheredPayloadHasPaddingAndTrailer) {
    // '{"a":12}' is 8 bytes of compact JSON: 16 enciphered bytes (8 of padding) and the trailer.
    ASSERT_EQ(Run("payload = json.encode({a = 12}, nil, 'secret')"), "");
    lua_getglobal(L, "payload");
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    ASSERT_EQ(length, 24u);
    uint8_t expected[16] = {'{', '"', 'a', '"', ':', '1', '2', '}'};
    BlowfishContext ctx;
    BlowfishSetKey(&ctx, reinterpret_cast<const uint8_t*>("secret"), 6);
    BlowfishEncryptBlock(expected, expected, &ctx);
    BlowfishEncryptBlock(expected + 8, expected + 8, &ctx);
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    EXPECT_EQ(std::string(bytes + 16, 8), "BLOWFISH");
    // Clears the payload pushed by lua_getglobal, so the stack is empty for the next test.
    lua_settop(L, 0);
}

// In xor mode, each byte is the plain byte plus a key byte, modulo 256, and the payload is as long
// as the plain text. After each pass through the key, every key byte goes up by one. For example,
// byte 2, ',', is stored as ',' + ('a' + 1).
TEST_F(JsonModuleTest, ScrambledPayloadFollowsRollingKey) {
    ASSERT_EQ(Run("payload = json.encode({1, 2}, nil, 'ab', 'xor')"), "");
    lua_getglobal(L, "payload");
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    const std::string plain = "[1,2]";
    ASSERT_EQ(length, plain.size());
    // Key copy "ab": a, b, then a+1, b+1, then a+2.
    const uint8_t keys[] = {'a', 'b', 'a' + 1, 'b' + 1, 'a' + 2};
    for (size_t i = 0; i < length; ++i) {
        EXPECT_EQ(uint8_t(bytes[i]), uint8_t(plain[i] + keys[i])) << i;
    }
    lua_settop(L, 0);
}

// Lengths 0 to 20 cover texts on both sides of the 8-byte block boundaries, in both keyed forms.
// decode's second result has the same length as the payload. A wrong key gives nil, and a number
// given as a key is used as its text, so 123 matches "123".
TEST_F(JsonModuleTest, KeyedRoundTripsForEveryLength) {
    EXPECT_EQ(Run(R"(
        for n = 0, 20 do
            local t = {s = string.rep("x", n)}
            for _, mode in ipairs({false, "xor"}) do
                local payload = json.encode(t, nil, "key", mode or nil)
                local back, unkeyed = json.decode(payload, "key")
                assert(back and back.s == t.s, "length " .. n)
                assert(#unkeyed == #payload)
                assert(json.decode(payload, "other") == nil)
            end
        end
        -- Numbers as keys of decode are their text.
        local back = json.decode(json.encode({1}, nil, "123"), 123)
        assert(back[1] == 1)
    )"),
              "");
}

// The three forms are plain, a key alone, and a key with "xor". The value "0x10" comes back as 16
// because decode converts hex strings. A keyed file read without its key, and a plain file read
// with a key, both give nil and a string message.
TEST_F(JsonModuleTest, FilesRoundTripAndKeyMismatchFails) {
    EXPECT_EQ(Run(R"(
        local t = {name = "hero", items = {1, 2, {id = "0x10"}}, level = 2.5}
        for _, form in ipairs({{}, {"k"}, {"k", "xor"}}) do
            local path = DIR .. "/save.json"
            assert(json.writeFile(t, path, form[1], form[2]) == true)
            local back = json.parseFile(path, form[1])
            assert(back.name == "hero" and back.items[3].id == 16 and back.level == 2.5)
        end
        assert(json.writeFile(t, DIR .. "/c.json", "k"))
        local none, message = json.parseFile(DIR .. "/c.json")
        assert(none == nil and type(message) == "string")
        assert(json.writeFile(t, DIR .. "/p.json"))
        none, message = json.parseFile(DIR .. "/p.json", "k")
        assert(none == nil and type(message) == "string")
    )"),
              "");
}

// Passing true and a backup path copies the old contents to the backup path. The new file is
// written in the pretty plain form.
TEST_F(JsonModuleTest, WriteFileKeepsBackup) {
    WriteBytes(Path("save.json"), "old");
    EXPECT_EQ(Run(R"(assert(json.writeFile({1}, DIR .. "/save.json", nil, nil, true, DIR .. "/save.bak")))"), "");
    EXPECT_EQ(ReadBytes(Path("save.bak")), "old");
    EXPECT_EQ(ReadBytes(Path("save.json")), "[\n\t1\n]");
}

// Lists the names in a directory, without "." and "..", in the order readdir gives them. The tests
// compare the result only with lists of at most one name, so that order does not matter.
std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Writes fail once the file size limit is reached; the old file must survive.
class FileSizeLimit {
public:
    // Lowers only the soft file-size limit. SIGXFSZ is ignored first, so a write past the limit
    // fails with an error instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit is restored before the old signal action comes back, so no write between the
        // two steps can raise the signal under the default action.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    // The limits that were in force at construction, restored in the destructor.
    rlimit previous_;
    // The SIGXFSZ action that was in force at construction, restored after the limit.
    void (*previousHandler_)(int);
};

// Each 5000-byte save goes past the 1000-byte limit and returns false. The old file keeps its
// contents, and ListDir shows that neither a temporary file nor the backup "b" is left behind.
TEST_F(JsonModuleTest, FailedWriteKeepsThePreviousFile) {
    WriteBytes(Path("save.json"), "previous");
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(Eval("json.writeFile({string.rep('x', 5000)}, DIR .. '/save.json')"), "false");
        EXPECT_EQ(Eval("json.writeFile({string.rep('x', 5000)}, DIR .. '/save.json', nil, nil, nil, DIR .. '/b')"),
                  "false");
    }
    EXPECT_EQ(ReadBytes(Path("save.json")), "previous");
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"save.json"});
    // A conversion the writer rejects never touches the file either.
    EXPECT_EQ(Eval("json.writeFile({0/0}, DIR .. '/save.json')"), "false");
    EXPECT_EQ(Eval("json.encode({0/0})"), "nil");
    EXPECT_EQ(ReadBytes(Path("save.json")), "previous");
    // A directory that does not exist.
    EXPECT_EQ(Eval("json.writeFile({1}, DIR .. '/no/such/dir.json')"), "false");
}

// Nesting that goes too deep raises an error naming the parser, and 900 levels still decode to one
// element. Brackets inside a string are not counted. A file of unclosed braces fails on depth, not
// on its missing ends. On the encode side, 5000 levels raise an error and 500 levels do not.
TEST_F(JsonModuleTest, DeepNestingFailsCleanly) {
    const std::string tooDeep = "json.decode(string.rep('[', 100000) .. string.rep(']', 100000))";
    EXPECT_NE(Run(tooDeep).find("LuaJson_ParseNode : recursion too deep"), std::string::npos);
    EXPECT_EQ(Eval("#json.decode(string.rep('[', 900) .. string.rep(']', 900))"), "1");
    // Brackets inside strings do not count.
    EXPECT_EQ(Eval("json.decode('[\"' .. string.rep('[', 5000) .. '\"]')[1]:len()"), "5000");
    WriteBytes(Path("deep.json"), std::string(50000, '{'));
    EXPECT_NE(Run("json.parseFile(DIR .. '/deep.json')").find("recursion too deep"), std::string::npos);
    // Tables nested too deep to write.
    EXPECT_NE(Run("local t = {} for i = 1, 5000 do t = {t} end json.encode(t)").find("recursion too deep"),
              std::string::npos);
    EXPECT_EQ(Run("local t = {} for i = 1, 500 do t = {t} end assert(json.encode(t))"), "");
}

// A table that contains itself, directly or through another table, raises "table contains itself".
// The same table twice side by side is written twice. The empty directory shows that the failed
// writeFile left no file behind.
TEST_F(JsonModuleTest, SelfReferenceFailsCleanly) {
    EXPECT_NE(Run("local t = {} t.self = t json.encode(t)").find("table contains itself"), std::string::npos);
    EXPECT_NE(
        Run("local a, b = {}, {} a[1] = b b[1] = a json.writeFile(a, DIR .. '/x.json')").find("table contains itself"),
        std::string::npos);
    // The same table twice side by side is no cycle.
    EXPECT_EQ(Eval(Compact("(function() local s = {1} return {s, s} end)()")), "[[1],[1]]");
    EXPECT_TRUE(ListDir(dir).empty());
}

TEST_F(JsonModuleTest, Crc32) {
    // The seed starts at 0 and can chain: crc32 of a tail, given the crc32 of the head as seed,
    // equals crc32 of the whole text. An empty string returns the seed unchanged.
    EXPECT_EQ(Eval("json.crc32('123456789')"), "3421780262");  // 0xCBF43926
    EXPECT_EQ(Eval("json.crc32('', 5)"), "5");
    EXPECT_EQ(Eval("json.crc32('56789', json.crc32('1234')) == json.crc32('123456789')"), "true");
    // Values that are not strings are hashed as bytes: true as a 4-byte little-endian 1, a number
    // as an 8-byte little-endian double, nil as 8 zero bytes.
    EXPECT_EQ(Eval("json.crc32(true) == json.crc32('\\1\\0\\0\\0')"), "true");
    EXPECT_EQ(Eval("json.crc32(1) == json.crc32(string.pack('<d', 1.0))"), "true");
    EXPECT_EQ(Eval("json.crc32(nil) == json.crc32(string.rep('\\0', 8))"), "true");
    // A negative seed still gives a result that is not negative.
    EXPECT_EQ(Eval("json.crc32('a', -1) >= 0"), "true");
}

// An encoded string is n + 8 - n % 8 bytes long, for example 8 for n = 0 and 16 for n = 8. Strings
// with zero bytes round-trip, and a number is encoded as its text. Each bad input decodes to "".
TEST_F(JsonModuleTest, BuiltinKeyCodec) {
    EXPECT_EQ(Run(R"(
        assert(#json.bencode("") == 8)
        for n = 0, 40 do
            local s = string.rep("\0a", n):sub(1, n)
            local e = json.bencode(s)
            assert(#e == n + 8 - n % 8)
            assert(json.bdecode(e) == s)
        end
        assert(json.bdecode(json.bencode(1234)) == "1234")
        -- Input bencode cannot have made decodes to the empty string.
        for _, bad in ipairs({"", "abc", "12345678", string.rep("z", 24), {}}) do
            assert(json.bdecode(bad) == "")
        end
    )"),
              "");
}

// Offsets count from 0, so offset 2 of 'hello' starts at 'llo'. An offset at or past the end, or a
// negative one down to math.mininteger, compares as the empty string: against '' it gives 0, and
// against 'a' it gives a result below 0. strncmp's fourth argument limits how many bytes are
// compared.
TEST_F(JsonModuleTest, StringComparisonsStayInsideTheString) {
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"json.strcmp('hello', 'llo', 2)", "0"},
        {"json.strcmp('hello', '', 5)", "0"},
        {"json.strncmp('hello', 'lx', 2, 1)", "0"},
        {"json.strncmp('hello', 'hex', 0, 2)", "0"},
        {"json.strcmp('hello', '', 6)", "0"},
        {"json.strcmp('hello', '', -1)", "0"},
        {"json.strcmp('hello', '', math.mininteger)", "0"},
        {"json.strncmp('hello', '', math.maxinteger, 3)", "0"},
        {"json.strcmp('hello', 'a', 99) < 0", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.result) << c.call;
}

// Each wrong argument raises an error, and the error text only has to contain the expected part. A
// text that fails to decode still returns rather than raising: one value when no key is given, two
// when one is.
TEST_F(JsonModuleTest, StrictArgumentsRaise) {
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"json.encode('x')", "checktable"},
        {"json.writeFile(nil, 'p')", "checktable"},
        {"json.parseFile()", "bad argument #1"},
        {"json.parseFile('p', {})", "bad argument #2"},
        {"json.writeFile({}, {})", "bad argument #2"},
        {"json.writeFile({}, 'p', nil, {})", "bad argument #4"},
        {"json.encode({}, {})", "bad argument #2"},
        {"json.decode()", "bad argument #1"},
        {"json.crc32('a', 'b')", "bad argument #2"},
        {"json.strncmp('a', 'b', 0)", "bad argument #4"},
    };
    for (const Case& c : cases) {
        const std::string error = Run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " -> " << error;
    }
    EXPECT_EQ(Run("assert(select('#', json.decode('x')) == 1 and select('#', json.decode('x', 'k')) == 2)"), "");
}

}  // namespace
}  // namespace kelo
