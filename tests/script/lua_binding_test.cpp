/*
 * Exercises the Lua binding layer through GoogleTest: the saturating number helpers, the lenient
 * stack readers and pushers, the point, size and rect readers, table element readers, the boxes
 * that carry a native `this` pointer with its class, registry references, chunk running and the
 * error handler. Most tests share the fixture's state L, push values by running `return <expr>`
 * chunks, call one reader, and check the stack height afterwards. The box tests depend on order:
 * boxes are pushed or set into tables and stored as globals, then releaseThis or clearThis runs,
 * then callCatMethod shows whether each box still resolves. The error handler tests run in a
 * re-executed child process so that the process-wide error counter starts at zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lua/lua_new_state.h"
#include "script/lua/lua_binding.h"
#include "script/lua/script_state.h"
#include "tests/support/test_context.h"

namespace kelo {
namespace {

// Fixture giving each test its own state with the standard libraries; states a test makes itself
// (other, engine, S) are closed by that test.
class LuaBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        // The standard libraries are needed because the cases use math, io, debug, coroutine,
        // select and setmetatable.
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Runs a chunk that leaves exactly its results on the stack.
    void push(const char* expression) {
        // Prefixing `return` lets a comma list such as "12, 'text', {}, nil" push several values,
        // since luaL_dostring runs the chunk with LUA_MULTRET.
        std::string chunk = std::string("return ") + expression;
        // On failure the message is on top and becomes the assertion text; ASSERT_EQ inside a
        // helper leaves only push, not the calling test.
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
    }

    // Valid from SetUp until TearDown and used by every helper and test body of the fixture.
    lua_State* L = nullptr;
};

// Each row gives the expected 64- and 32-bit result: fractions truncate toward zero, NaN gives 0,
// and values past a type's range clamp to its limit, e.g. 2147483648.0 fits int64 but clamps to
// INT32_MAX. The ±9223372036854775808.0 rows sit at 2^63: the positive one is one past INT64_MAX
// and clamps, the negative one is exactly INT64_MIN.
TEST_F(LuaBindingTest, SaturatingConversions) {
    struct Case {
        double in;
        int64_t i64;
        int32_t i32;
    } cases[] = {
        {2.7, 2, 2},
        {-2.7, -2, -2},
        {NAN, 0, 0},
        {1e300, INT64_MAX, INT32_MAX},
        {-1e300, INT64_MIN, INT32_MIN},
        {INFINITY, INT64_MAX, INT32_MAX},
        {2147483648.0, 2147483648LL, INT32_MAX},
        {-2147483648.9, -2147483648LL, INT32_MIN},
        {9223372036854775808.0, INT64_MAX, INT32_MAX},
        {-9223372036854775808.0, INT64_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturateToInt64(c.in), c.i64) << c.in;
        EXPECT_EQ(saturateToInt32(c.in), c.i32) << c.in;
    }
    // Doubles beyond float range are expected to narrow to HUGE_VALF with their sign, while an
    // exact value such as 0.5 is kept.
    EXPECT_EQ(narrowToFloat(1e300), HUGE_VALF);
    EXPECT_EQ(narrowToFloat(-1e300), -HUGE_VALF);
    EXPECT_EQ(narrowToFloat(0.5), 0.5f);
    // NaN never compares equal, so isnan is checked instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(narrowToFloat(NAN)));
}

// Each row pushes one expression and reads it with every scalar reader. The rows show the integer
// rule: a value converts only when Lua can make it an exact integer, so 2.5 and 1e300 read 0 while
// '12' and '0x10' convert as strings; the result then wraps to the narrower type, e.g. 2^32 + 5
// reads 5 as int32, 70000 reads 4464 as int16 (70000 - 65536), 2^31 reads INT32_MIN, and -1 reads
// 65535 as uint16.
TEST_F(LuaBindingTest, ScalarReadersAreLenient) {
    struct Case {
        const char* value;
        int32_t asInt;
        int64_t asInt64;
        int16_t asShort;
        uint16_t asUShort;
        double asDouble;
        int asBool;
    } cases[] = {
        {"7.0", 7, 7, 7, 7, 7.0, 1},
        {"'12'", 12, 12, 12, 12, 12.0, 1},
        {"2.5", 0, 0, 0, 0, 2.5, 1},
        {"'abc'", 0, 0, 0, 0, 0.0, 1},
        {"2^32 + 5", 5, 4294967301LL, 5, 5, 4294967301.0, 1},
        {"math.tointeger(2^32 + 5)", 5, 4294967301LL, 5, 5, 4294967301.0, 1},
        {"2^31", INT32_MIN, 2147483648LL, 0, 0, 2147483648.0, 1},
        {"-1", -1, -1, -1, 65535, -1.0, 1},
        {"70000", 70000, 70000, 4464, 4464, 70000.0, 1},
        {"1e300", 0, 0, 0, 0, 1e300, 1},
        {"0/0", 0, 0, 0, 0, 0.0, 1},  // NaN reads as a double NaN, checked below
        {"'0x10'", 16, 16, 16, 16, 16.0, 1},
        {"0", 0, 0, 0, 0, 0.0, 1},
        {"''", 0, 0, 0, 0, 0.0, 1},
        {"nil", 0, 0, 0, 0, 0.0, 0},
        {"false", 0, 0, 0, 0, 0.0, 0},
        {"{}", 0, 0, 0, 0, 0.0, 1},
    };
    // Every read uses index -1; the pop and gettop afterwards show that no reader leaves anything
    // on the stack.
    for (const Case& c : cases) {
        push(c.value);
        EXPECT_EQ(getInt(L, -1), c.asInt) << c.value;
        EXPECT_EQ(getInt64(L, -1), c.asInt64) << c.value;
        EXPECT_EQ(getShort(L, -1), c.asShort) << c.value;
        EXPECT_EQ(getUShort(L, -1), c.asUShort) << c.value;
        // NaN compares unequal even to itself, so these two equality checks would always fail for
        // the 0/0 row.
        if (std::string(c.value) != "0/0") {
            EXPECT_EQ(getDouble(L, -1), c.asDouble) << c.value;
            // getFloat is expected to equal narrowToFloat of the double reading, so 1e300 reads
            // HUGE_VALF as a float.
            EXPECT_EQ(getFloat(L, -1), narrowToFloat(c.asDouble)) << c.value;
        }
        // Only nil and false read 0, as in Lua; the table, 0 and the empty string all read 1.
        EXPECT_EQ(getBool(L, -1), c.asBool) << c.value;
        lua_pop(L, 1);
        EXPECT_EQ(lua_gettop(L), 0);
    }
    push("0/0");
    EXPECT_TRUE(std::isnan(getDouble(L, -1)));
    lua_pop(L, 1);
    // Absent arguments.
    EXPECT_EQ(getInt(L, 3), 0);
    EXPECT_EQ(getBool(L, 3), 0);
    EXPECT_EQ(getFloat(L, 3), 0.0f);
    EXPECT_EQ(getString(L, 3), nullptr);
}

// The number 12 is expected to be replaced in its own slot by the string "12", as lua_tolstring
// does, which is why lua_type then reports LUA_TSTRING; the table and nil give null, and all four
// values stay.
TEST_F(LuaBindingTest, GetStringConvertsNumbersInPlace) {
    push("12, 'text', {}, nil");
    EXPECT_STREQ(getString(L, 1), "12");
    EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);
    // The optional out-parameter receives the byte length, 4 for "text".
    size_t length = 0;
    EXPECT_STREQ(getString(L, 2, &length), "text");
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(getString(L, 3), nullptr);
    EXPECT_EQ(getString(L, 4), nullptr);
    EXPECT_EQ(lua_gettop(L), 4);
}

// The point rows expect each coordinate from array slot 1 or 2 when that slot is not nil,
// otherwise from the x or y field, otherwise 0; {[1] = false, x = 9} shows a present false slot
// winning over x. Without a table, the number at the index and the next one are read, as in "3,
// 4".
TEST_F(LuaBindingTest, PointsSizesAndRects) {
    struct Case {
        const char* args;
        float x, y;
    } points[] = {
        {"{3, 4}", 3, 4},    {"{x = 3, y = 4}", 3, 4}, {"{3, y = 4}", 3, 4}, {"{x = 'abc', y = 'def'}", 0, 0},
        {"{x = '5'}", 5, 0}, {"3, 4", 3, 4},           {"{}", 0, 0},         {"{[1] = false, x = 9}", 0, 0},
        {"nil", 0, 0},
    };
    for (const Case& c : points) {
        push(c.args);
        Point p = getPointF(L, 1);
        EXPECT_EQ(p.x, c.x) << c.args;
        EXPECT_EQ(p.y, c.y) << c.args;
        // The double and integer readers take the same rows; only x of the double point and y of
        // the integer point are compared.
        LuaPointD d = getPointD(L, 1);
        EXPECT_EQ(d.x, c.x) << c.args;
        LuaPointI i = getPointI(L, 1);
        EXPECT_EQ(i.y, static_cast<int32_t>(c.y)) << c.args;
        // A row pushes one or two values, so settop 0 clears whichever it left.
        lua_settop(L, 0);
    }
    // Slot 1 names its fields cx and cy; slot 2 is the positional table {7.5, 8}.
    push("{cx = 7, cy = 8}, {7.5, 8}");
    EXPECT_EQ(getSizeF(L, 1).cx, 7.0f);
    EXPECT_EQ(getSizeI(L, 1).cy, 8);
    EXPECT_EQ(getSizeI(L, 2).cx, 0);  // the integer rule: 7.5 reads 0
    // Index -1 is the second table, so negative indices are resolved before its fields are read:
    // 7.5 stays 7.5 as a float though it read 0 as an integer.
    EXPECT_EQ(getSizeF(L, -1).cx, 7.5f);
    lua_settop(L, 0);

    // The rows show two rules: fields of a table follow the integer rule (1.5 reads 0), while
    // loose arguments saturate like saturateToInt32 (1.5 reads 1, -2.7 reads -2, 1e300 INT32_MAX,
    // NaN 0, 2^40 INT32_MAX); missing values read 0.
    struct RectCase {
        const char* args;
        int32_t x, y, w, h;
    } rects[] = {
        {"{1.5, 2, 3, 4}", 0, 2, 3, 4},
        {"1.5, 2, 3, 4", 1, 2, 3, 4},
        {"-2.7, 2.7, '3', nil", -2, 2, 3, 0},
        {"1e300, -1e300, 0/0, 2^40", INT32_MAX, INT32_MIN, 0, INT32_MAX},
        {"{1, 2}", 1, 2, 0, 0},
    };
    for (const RectCase& c : rects) {
        push(c.args);
        LuaRectI r = getRectI(L, 1);
        EXPECT_EQ(r.x, c.x) << c.args;
        EXPECT_EQ(r.y, c.y) << c.args;
        EXPECT_EQ(r.w, c.w) << c.args;
        EXPECT_EQ(r.h, c.h) << c.args;
        lua_settop(L, 0);
    }
    // A three-slot table at 1 and four loose numbers at 2 to 5: the table has no fourth slot, so
    // height is 0, while reading from 2 takes 1.25, 2, 3, 4.
    push("{1.5, 2, 3}, 1.25, 2, 3, 4");
    Rect f = getRectF(L, 1);
    EXPECT_EQ(f.x, 1.5f);
    EXPECT_EQ(f.height, 0.0f);
    f = getRectF(L, 2);
    EXPECT_EQ(f.x, 1.25f);
    EXPECT_EQ(f.height, 4.0f);
    // Neither rect read pops, so all five values remain.
    EXPECT_EQ(lua_gettop(L), 5);
}

// The cases expect each getIndex* to read t[n] from the table at the given index, write the
// out-parameter and return true when the element is not nil; a nil element or a non-table returns
// false and leaves the out value as it was, while a present non-number writes 0 and returns true.
TEST_F(LuaBindingTest, TableElementReaders) {
    // Slot 1 is a table with a hole at 3, slot 2 a table whose __index returns twice the key, slot
    // 3 the number 5.
    push("{10, 2.5, nil, 'x'}, setmetatable({}, {__index = function(t, k) return k * 2 end}), 5");
    int32_t i = -1;
    float f = -1;
    double d = -1;
    EXPECT_TRUE(getIndexInt(L, 1, 1, i));
    EXPECT_EQ(i, 10);
    EXPECT_TRUE(getIndexInt(L, -3, 2, i));  // negative index, 2.5 reads 0
    EXPECT_EQ(i, 0);
    i = -1;
    EXPECT_FALSE(getIndexInt(L, 1, 3, i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(getIndexFloat(L, 1, 4, f));  // present but not a number
    EXPECT_EQ(f, 0.0f);
    // -2 is the __index table, so key 21 gives 42 only because the read is not raw.
    EXPECT_TRUE(getIndexDouble(L, -2, 21, d));  // metamethods apply
    EXPECT_EQ(d, 42.0);
    EXPECT_FALSE(getIndexDouble(L, 3, 1, d));  // not a table
    EXPECT_EQ(d, 42.0);
    // None of the readers leave the fetched element behind.
    EXPECT_EQ(lua_gettop(L), 3);
}

// Each pusher returns the number of values it pushed; the stack then holds, in order: int, uint,
// int64, float, double, nil, "s", true, a float pair at 9-10, a double pair at 11-12, two int
// pairs at 13-16 and the float quad at 17-20.
TEST_F(LuaBindingTest, Pushers) {
    EXPECT_EQ(pushInt(L, -5), 1);
    // 0xFFFFFFFF is expected to arrive as the integer 4294967295 in slot 2, not as -1.
    EXPECT_EQ(pushUInt(L, 0xFFFFFFFFu), 1);
    EXPECT_EQ(pushInt64(L, INT64_MIN), 1);
    EXPECT_EQ(pushFloat(L, 0.5f), 1);
    EXPECT_EQ(pushDouble(L, 0.25), 1);
    // A null string pushes nil, which slot 6 shows.
    EXPECT_EQ(pushString(L, nullptr), 1);
    EXPECT_EQ(pushString(L, "s"), 1);
    EXPECT_EQ(pushBool(L, true), 1);
    EXPECT_EQ(pushFloat2(L, 1, 2), 2);
    EXPECT_EQ(pushDouble2(L, 3, 4), 2);
    // The packed value holds 3 in its high 32 bits and -2 in its low 32 bits; pushInt2 is expected
    // to push the low half first (slot 13 = -2) and the high half second (slot 14 = 3).
    int64_t packed = (static_cast<int64_t>(3) << 32) | static_cast<uint32_t>(-2);
    EXPECT_EQ(pushInt2(L, packed), 2);
    // -1 has all 64 bits set, so both halves read -1 in slots 15 and 16.
    EXPECT_EQ(pushInt2(L, -1), 2);
    EXPECT_EQ(pushFloat4(L, 1, 2, 3, 4), 4);
    // ASSERT so the index checks below never read past the top.
    ASSERT_EQ(lua_gettop(L), 20);
    EXPECT_EQ(lua_tointeger(L, 1), -5);
    EXPECT_EQ(lua_tointeger(L, 2), 4294967295LL);
    EXPECT_TRUE(lua_isinteger(L, 2));
    EXPECT_EQ(lua_tointeger(L, 3), INT64_MIN);
    EXPECT_EQ(lua_tonumber(L, 4), 0.5);
    EXPECT_TRUE(lua_isnil(L, 6));
    EXPECT_EQ(lua_toboolean(L, 8), 1);
    EXPECT_EQ(lua_tointeger(L, 13), -2);
    EXPECT_EQ(lua_tointeger(L, 14), 3);
    EXPECT_EQ(lua_tointeger(L, 15), -1);
    EXPECT_EQ(lua_tointeger(L, 16), -1);
    EXPECT_EQ(lua_tonumber(L, 20), 4.0);
    // popValue is expected to drop one value and return 0, leaving 19.
    EXPECT_EQ(popValue(L), 0);
    EXPECT_EQ(lua_gettop(L), 19);
}

// getThis through a protected call, so indexing errors come back as messages.
int callGetThis(lua_State* L) {
    // A Lua error raised while getThis indexes argument 1 unwinds to the lua_pcall in runGetThis;
    // the pointer found, or null, goes back as a light userdata.
    void* p = getThis(L, 1);
    lua_pushlightuserdata(L, p);
    return 1;
}

// ok false carries the error message; ok true carries the pointer, which is null when nothing was
// found.
struct GetThisResult {
    bool ok;
    void* pointer;
    std::string error;
};

// Takes nargs values already on the stack, slides callGetThis below them so lua_pcall calls it
// with them, then pops the one result or message, so the stack ends without the arguments.
GetThisResult runGetThis(lua_State* L, int nargs) {
    lua_pushcfunction(L, callGetThis);
    // With nargs 0 the index is -1 and the function simply stays on top.
    lua_insert(L, -(nargs + 1));
    if (lua_pcall(L, nargs, 1, 0) != LUA_OK) {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return {false, nullptr, error};
    }
    void* p = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return {true, p, ""};
}

// A box made by pushThis is expected to be found bare, in a `this` field or through __index; other
// values give null without error, even a light userdata to the same address, a file handle, or a
// box nested two tables deep.
TEST_F(LuaBindingTest, GetThisFindsOnlyEngineBoxes) {
    int native = 0;
    // The light userdata to the same address sits beside the box as a value that must not be
    // mistaken for it.
    pushThis(L, &native);
    lua_setglobal(L, "box");
    lua_pushlightuserdata(L, &native);
    lua_setglobal(L, "light");

    struct Case {
        const char* value;
        bool found;
    } cases[] = {
        {"box", true},
        {"{this = box}", true},
        {"setmetatable({}, {__index = {this = box}})", true},
        {"{}", false},
        {"{this = false}", false},
        {"{this = light}", false},
        {"{this = io.stdout}", false},
        {"{this = {this = box}}", false},
        {"io.stdout", false},
        {"light", false},
        {"nil", false},
        {"'text'", false},  // strings index through the string library: no field this
    };
    for (const Case& c : cases) {
        push(c.value);
        GetThisResult r = runGetThis(L, 1);
        EXPECT_TRUE(r.ok) << c.value << ": " << r.error;
        EXPECT_EQ(r.pointer, c.found ? &native : nullptr) << c.value;
        // runGetThis pops its result, so every case ends on an empty stack.
        EXPECT_EQ(lua_gettop(L), 0);
    }

    // These values cannot be indexed, so getThis raises. With no argument at all index 1 is absent
    // and the error names a nil value, while an explicit nil argument above gave null without
    // error.
    struct ErrorCase {
        const char* value;  // null = no argument
        const char* message;
    } errors[] = {
        {"42", "attempt to index a number value"},
        {"true", "attempt to index a boolean value"},
        {"print", "attempt to index a function value"},
        {nullptr, "attempt to index a nil value"},
    };
    for (const ErrorCase& c : errors) {
        int nargs = 0;
        if (c.value) {
            push(c.value);
            nargs = 1;
        }
        GetThisResult r = runGetThis(L, nargs);
        EXPECT_FALSE(r.ok) << (c.value ? c.value : "(none)");
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

// Slots 1 to 5 of a script state hold a LuaSocket tcp object, a table whose this is another one,
// io.stdout, a pointer-sized userdata and a box-sized one; every reader must give null for each,
// and clearThis must not write to them.
TEST_F(LuaBindingTest, GetThisRejectsForeignUserdataOfTheScriptState) {
    lua_State* S = CreateScriptState();
    ASSERT_NE(S, nullptr);
    // A LuaSocket object, a file handle and a plain 8-byte userdata carry no engine tag.
    ASSERT_EQ(luaL_dostring(S,
                            "local s = package.preload['socket.core']() "
                            "return s.tcp(), {this = s.tcp()}, io.stdout"),
              LUA_OK)
        << lua_tostring(S, -1);
    // Slot 4: a pointer-sized userdata with one user value, its contents never written.
    lua_newuserdatauv(S, sizeof(void*), 1);
    // Box-sized and holding a pointer, with a light userdata first that is no class tag, and in its second word.
    int other = 0;
    const void* words[2] = {&other, &other};
    // Slot 5: kBoxBytes long, with both leading words pointing at other, so only its tag can tell
    // it from an engine box.
    std::memcpy(lua_newuserdatauv(S, kelo::kBoxBytes, 2), words, sizeof words);
    lua_pushlightuserdata(S, &other);
    // The light userdata becomes user value 1 of slot 5, which is -2 once it is pushed.
    lua_setiuservalue(S, -2, 1);
    // Each foreign value is tried three ways: getThis, toThisBox, and getThisOfMethod with the int
    // tag on a table whose this is that value.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(getThis(S, i), nullptr) << i;
        EXPECT_EQ(toThisBox(S, i), nullptr) << i;
        // A method's own way in, as `this` of its object.
        lua_pushcfunction(S, [](lua_State* M) {
            lua_pushlightuserdata(M, getThisOfMethod(M, ScriptTag<int>()));
            return 1;
        });
        lua_newtable(S);
        lua_pushvalue(S, i);
        lua_setfield(S, -2, "this");
        // The fresh table is the call's one argument; a failure there would put its message in the
        // assertion.
        ASSERT_EQ(lua_pcall(S, 1, 1, 0), LUA_OK) << lua_tostring(S, -1);
        EXPECT_EQ(lua_touserdata(S, -1), nullptr) << i;
        lua_pop(S, 1);
    }
    lua_newtable(S);
    lua_pushvalue(S, 5);
    lua_setfield(S, -2, "this");
    // The next check shows clearThis left slot 5's first word pointing at other.
    EXPECT_EQ(clearThis(S, -1), nullptr);
    EXPECT_EQ(*static_cast<int**>(lua_touserdata(S, 5)), &other) << "left as it was";
    lua_pop(S, 1);
    int native = 0;
    // A real box at slot 6 still resolves, so the nulls above come from the values, not from a
    // state where nothing resolves.
    pushThis(S, &native);
    EXPECT_EQ(getThis(S, -1), &native);
    EXPECT_EQ(lua_gettop(S), 6);
    // The check after expects CloseLuaState to set the caller's S to null.
    CloseLuaState(S);
    EXPECT_EQ(S, nullptr);
}

// A small class family bound through its base, as the scene's items are, and an unrelated class.
struct Animal {
    // The virtual destructor makes Animal polymorphic, the base through which Cat and Dog are
    // bound.
    virtual ~Animal() = default;
};
struct Cat : Animal {};
struct Dog : Animal {};
// Stone is unrelated to Animal, so no Cat method accepts its box.
struct Stone {};

}  // namespace

// For every class derived from Animal, ScriptBase names Animal as the class its boxes are made and
// checked against.
template <class T>
struct ScriptBase<T, std::enable_if_t<std::is_base_of_v<Animal, T>>> {
    using type = Animal;
};

namespace {

// Pushes 7, so a call through Method<Cat, CatCount> shows whether a Cat was found.
int CatCount(lua_State* L, Cat&) {
    lua_pushinteger(L, 7);
    return 1;
}

// Runs `return f(<self>)` for a method taking a Cat; the results as text ("none" for no result).
std::string callCatMethod(lua_State* L, const char* self) {
    // The parentheses keep the template argument comma out of the lua_pushcfunction macro's
    // arguments.
    lua_pushcfunction(L, (Method<Cat, CatCount>));
    lua_setglobal(L, "f");
    // f runs twice: select('#', ...) counts the results of the first call, and the second call's
    // results follow, so "catBox" leaves 1, 7 while a rejected self leaves just 0.
    const std::string chunk = std::string("return select('#', f(") + self + ")), f(" + self + ")";
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
        std::string error = lua_tostring(L, -1);
        lua_settop(L, 0);
        return "error: " + error;
    }
    // A count of 0 means the method returned nothing, reported as "none"; otherwise slot 2 holds
    // its value.
    std::string result = lua_tointeger(L, 1) == 0 ? "none" : std::to_string(lua_tointeger(L, 2));
    lua_settop(L, 0);
    return result;
}

// getThis for a class, as methods call it, through a protected call.
int callTypedGetThis(lua_State* L) {
    // The int tag matches box and dead, made from int pointers, but not other, made from a double
    // pointer.
    lua_pushlightuserdata(L, getThis(L, 1, ScriptTag<int>()));
    return 1;
}

// A method reads the field raw and checks the box's length and second word: the same answers as the ordinary read
// and the full check, in a state of the engine's (whose key is read from the registry's array) as in any other.
TEST_F(LuaBindingTest, TypedGetThisReadsAsTheOrdinaryIndexDoes) {
    // The engine's state has a nonzero this-key reference and the fixture's plain state has 0, so
    // running the cases in both covers both lookups.
    lua_State* engine = NewBareLuaState();
    ASSERT_NE(engine, nullptr);
    luaL_openlibs(engine);
    EXPECT_NE(ThisKeyRef(engine), 0);
    EXPECT_EQ(ThisKeyRef(L), 0);
    int native = 0, released = 0;
    double other = 0;
    // Both states get the same three globals: box of an int, other of a double, and dead, whose
    // int is released before any call.
    for (lua_State* S : {L, engine}) {
        pushThis(S, &native);
        lua_setglobal(S, "box");
        pushThis(S, &other);
        lua_setglobal(S, "other");
        pushThis(S, &released);
        lua_setglobal(S, "dead");
    }
    releaseThis(&released);

    // Rows of note: a raw this field wins without asking __index; a raw false this ends the lookup
    // though __index would find box; an erroring __index passes its error on; boxes under integer
    // keys 3 and 4 are not found.
    struct Case {
        const char* self;
        bool found;
        const char* error;  // null: no error
    } cases[] = {
        {"box", true, nullptr},
        {"{this = box}", true, nullptr},
        {"setmetatable({}, {__index = {this = box}})", true, nullptr},
        {"setmetatable({}, {__index = function(t, k) return k == 'this' and box or nil end})", true, nullptr},
        {"setmetatable({this = box}, {__index = function() error('not asked') end})", true, nullptr},
        {"setmetatable({this = false}, {__index = {this = box}})", false, nullptr},
        {"setmetatable({}, {__index = function() error('no field') end})", false, "no field"},
        {"{this = other}", false, nullptr},
        {"other", false, nullptr},
        {"{this = dead}", false, nullptr},
        {"{this = io.stdout}", false, nullptr},
        {"{this = {this = box}}", false, nullptr},
        {"{[4] = box, [3] = box}", false, nullptr},
        {"{}", false, nullptr},
        {"'text'", false, nullptr},
        {"nil", false, nullptr},
        {"42", false, "attempt to index a number value"},
    };
    for (lua_State* S : {L, engine}) {
        for (const Case& c : cases) {
            lua_pushcfunction(S, callTypedGetThis);
            const std::string chunk = std::string("return ") + c.self;
            ASSERT_EQ(luaL_dostring(S, chunk.c_str()), LUA_OK) << lua_tostring(S, -1);
            // The chunk's one value on top of the function becomes the call's only argument.
            const bool ok = lua_pcall(S, 1, 1, 0) == LUA_OK;
            EXPECT_EQ(ok, c.error == nullptr) << c.self;
            if (ok) {
                EXPECT_EQ(lua_touserdata(S, -1), c.found ? &native : nullptr) << c.self;
            } else {
                EXPECT_NE(std::string(lua_tostring(S, -1)).find(c.error), std::string::npos) << lua_tostring(S, -1);
            }
            lua_pop(S, 1);
            EXPECT_EQ(lua_gettop(S), 0);
        }
    }
    // engine is closed here, L by TearDown.
    lua_close(engine);
}

// The cat is boxed as its base Animal, the dog and stone with their deduced types. A Cat method
// runs only for the cat's box, bare or in a table; Self<T> gives the cat for Cat and its base for
// Animal and null for Dog and Stone, while untyped getThis answers for any class.
TEST_F(LuaBindingTest, BoxesCarryTheirClassAndMethodsCheckIt) {
    Cat cat;
    Dog dog;
    Stone stone;
    pushThis<Animal>(L, &cat);
    lua_setglobal(L, "catBox");
    pushThis(L, &dog);
    lua_setglobal(L, "dogBox");
    pushThis(L, &stone);
    lua_setglobal(L, "stoneBox");

    EXPECT_EQ(callCatMethod(L, "{this = catBox}"), "7");
    EXPECT_EQ(callCatMethod(L, "catBox"), "7");
    for (const char* self :
         {"{this = dogBox}", "{this = stoneBox}", "stoneBox", "{}", "nil", "'text'", "{this = io.stdout}"})
        EXPECT_EQ(callCatMethod(L, self), "none") << self;
    // 42 cannot be indexed, so the method raises instead of answering none.
    EXPECT_NE(callCatMethod(L, "42").find("attempt to index a number value"), std::string::npos);

    lua_getglobal(L, "catBox");
    EXPECT_EQ(Self<Cat>(L, -1), &cat);
    EXPECT_EQ(Self<Animal>(L, -1), static_cast<Animal*>(&cat));
    EXPECT_EQ(Self<Dog>(L, -1), nullptr);
    EXPECT_EQ(Self<Stone>(L, -1), nullptr);
    // The expected void pointer is the Animal pointer the box was made from.
    EXPECT_EQ(getThis(L, -1), static_cast<void*>(static_cast<Animal*>(&cat)));  // any class
    lua_pop(L, 1);
}

// clearThis is expected to remove this from the table and kill every copy of the box a script
// kept, bare or inside another table.
TEST_F(LuaBindingTest, ClearThisZeroesTheBoxAScriptKept) {
    Cat cat;
    lua_newtable(L);
    pushThis<Animal>(L, &cat);
    lua_setfield(L, -2, "this");
    lua_setglobal(L, "obj");
    // kept takes the box itself through rawget, other wraps it in a new table; both must die with
    // obj's field.
    ASSERT_EQ(luaL_dostring(L, "kept = rawget(obj, 'this') other = {this = kept}"), LUA_OK);

    lua_getglobal(L, "obj");
    clearThis(L, -1);
    // lua_getfield pushes the nil, so two pops drop it and obj.
    EXPECT_EQ(lua_getfield(L, -1, "this"), LUA_TNIL);
    lua_pop(L, 2);
    EXPECT_EQ(callCatMethod(L, "obj"), "none");
    EXPECT_EQ(callCatMethod(L, "kept"), "none");
    EXPECT_EQ(callCatMethod(L, "other"), "none");

    // Only boxes of ours are touched.
    lua_newtable(L);
    void* foreign = lua_newuserdatauv(L, sizeof(void*), 1);
    // The fill shows afterwards whether clearThis wrote into the foreign userdata.
    std::memset(foreign, 0xAB, sizeof(void*));
    lua_setfield(L, -2, "this");
    clearThis(L, -1);
    EXPECT_EQ(static_cast<unsigned char*>(foreign)[0], 0xAB);
    lua_pop(L, 1);
}

// A released native object is dead to every box made for it, wherever a script keeps the box, and the tables it
// was set into lose `this`; other natives' boxes and tables are left alone.
TEST_F(LuaBindingTest, ReleasedNativesAreDeadToEveryBox) {
    Cat cat;
    Dog dog;
    for (const char* name : {"obj", "twin", "swapped"}) {
        lua_newtable(L);
        setThis<Animal>(L, -1, &cat);
        lua_setglobal(L, name);
    }
    pushThis<Animal>(L, &dog);
    lua_setglobal(L, "dogBox");
    ASSERT_EQ(luaL_dostring(L, R"lua(
      kept = rawget(obj, 'this') obj.this = nil            -- taken out of its object
      local up = rawget(twin, 'this')
      function viaUpvalue() return up end
      co = coroutine.wrap(function(b) while true do coroutine.yield(b) end end) co(kept)
      swapped.this = dogBox                                -- the table now names another native
    )lua"),
              LUA_OK)
        << lua_tostring(L, -1);
    pushThis<Animal>(L, &cat);
    // luaL_ref pops the box and anchors it in the registry, out of the script's reach.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The kept box works before the release, so the later none comes from releaseThis.
    ASSERT_EQ(callCatMethod(L, "kept"), "7");

    releaseThis<Animal>(&cat);
    for (const char* self : {"kept", "twin", "viaUpvalue()", "co()"}) EXPECT_EQ(callCatMethod(L, self), "none") << self;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_EQ(getThis(L, -1), nullptr) << "box in the registry";
    lua_pop(L, 1);
    ASSERT_EQ(luaL_dostring(L, "return rawget(twin, 'this'), rawget(swapped, 'this') == dogBox"), LUA_OK);
    EXPECT_TRUE(lua_isnil(L, -2)) << "the table the box was set into";
    EXPECT_TRUE(lua_toboolean(L, -1)) << "a table naming another native";
    lua_settop(L, 0);
    lua_getglobal(L, "dogBox");
    EXPECT_EQ(Self<Dog>(L, -1), &dog);
    lua_pop(L, 1);
    releaseThis<Animal>(&cat);  // twice: harmless
    // Frees the registry slot; the box there is already dead.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// A native's one box set into a table (an item's object) is kept apart from the sets of boxes: released, it dies
// wherever a script kept it and its table loses `this` unless the table names something else by then; collected
// first, it holds its record's place until its native goes, so a box made since for another native is not touched;
// a box made again for the same native joins it as before.
TEST_F(LuaBindingTest, LoneBoxesDieWithTheirNativesAndOnlyThen) {
    Cat cat, tom, kit;
    Dog dog;
    lua_newtable(L);
    setThis<Animal>(L, -1, &cat);
    lua_setglobal(L, "obj");
    lua_newtable(L);
    setThis<Animal>(L, -1, &tom);
    lua_setglobal(L, "renamed");
    pushThis<Animal>(L, &dog);
    lua_setglobal(L, "dogBox");
    {
        // kit's table is popped at once, so nothing refers to it before the collections below.
        lua_newtable(L);  // collected before its native goes
        setThis<Animal>(L, -1, &kit);
        lua_pop(L, 1);
    }
    ASSERT_EQ(luaL_dostring(L, "kept = rawget(obj, 'this') tomBox = rawget(renamed, 'this') renamed.this = dogBox"),
              LUA_OK);
    // Two full collections so that kit's unreachable table and box are gone before later and kit
    // are boxed again.
    lua_gc(L, LUA_GCCOLLECT);
    lua_gc(L, LUA_GCCOLLECT);
    Cat later;
    lua_newtable(L);
    setThis<Animal>(L, -1, &later);
    lua_setglobal(L, "laterObj");
    lua_newtable(L);
    setThis<Animal>(L, -1, &kit);
    lua_setglobal(L, "kitAgain");

    releaseThis<Animal>(&kit);
    // kit's release must reach the box made after its first box was collected, and must not reach
    // later's, made in between.
    EXPECT_EQ(callCatMethod(L, "kitAgain"), "none") << "boxed again after its first box was collected";
    EXPECT_EQ(callCatMethod(L, "laterObj"), "7") << "a box made after a collected one";
    releaseThis<Animal>(&cat);
    releaseThis<Animal>(&tom);
    for (const char* self : {"obj", "kept", "tomBox"}) EXPECT_EQ(callCatMethod(L, self), "none") << self;
    ASSERT_EQ(luaL_dostring(L, "return rawget(obj, 'this'), rawget(renamed, 'this') == dogBox"), LUA_OK);
    EXPECT_TRUE(lua_isnil(L, -2)) << "the table the box was set into";
    EXPECT_TRUE(lua_toboolean(L, -1)) << "a table naming another native";
    lua_settop(L, 0);
    lua_getglobal(L, "dogBox");
    EXPECT_EQ(Self<Dog>(L, -1), &dog);
    lua_pop(L, 1);

    // Boxed a second time while the first box lives: both die with it.
    lua_newtable(L);
    // later is boxed again while laterObj still lives, giving it two live boxes.
    setThis<Animal>(L, -1, &later);
    lua_setglobal(L, "again");
    EXPECT_EQ(callCatMethod(L, "again"), "7");
    releaseThis<Animal>(&later);
    for (const char* self : {"laterObj", "again"}) EXPECT_EQ(callCatMethod(L, self), "none") << self;
    // Every native boxed in this test is released before it goes out of scope.
    releaseThis<Animal>(&dog);
}

// A box set into a table holds no user value: its record keeps the table beside it, weakly. A box a script keeps
// alone still works once its table is collected, and still dies with its native; the place goes to the next object.
TEST_F(LuaBindingTest, LoneBoxesHoldNoHomeAndOutliveIt) {
    Cat cat, tom;
    lua_newtable(L);
    setThis<Animal>(L, -1, &cat);
    // A box set into a table is kBoxBytes long and has no user values, so asking for user value 1
    // pushes nil and returns LUA_TNONE.
    ASSERT_EQ(lua_getfield(L, -1, "this"), LUA_TUSERDATA);
    EXPECT_EQ(lua_rawlen(L, -1), kelo::kBoxBytes);
    EXPECT_EQ(lua_getiuservalue(L, -1, 1), LUA_TNONE);
    // Pops that nil, leaving the table and the box; the two setglobal calls take the box as kept
    // and the table as obj.
    lua_pop(L, 1);
    lua_setglobal(L, "kept");
    lua_setglobal(L, "obj");
    // watch holds obj only weakly, so once obj is nil nothing keeps the table alive.
    ASSERT_EQ(luaL_dostring(L, "watch = setmetatable({obj}, {__mode = 'v'}) obj = nil"), LUA_OK);
    lua_gc(L, LUA_GCCOLLECT);
    lua_gc(L, LUA_GCCOLLECT);
    ASSERT_EQ(luaL_dostring(L, "return watch[1] == nil"), LUA_OK);
    EXPECT_TRUE(lua_toboolean(L, -1)) << "the table went with its last reference";
    lua_settop(L, 0);
    // The kept box still works after its table was collected.
    EXPECT_EQ(callCatMethod(L, "kept"), "7");
    releaseThis<Animal>(&cat);
    EXPECT_EQ(callCatMethod(L, "kept"), "none");

    // tom's object is made after cat's place was freed; releasing tom must still remove this from
    // tomObj.
    lua_newtable(L);
    setThis<Animal>(L, -1, &tom);
    lua_setglobal(L, "tomObj");
    EXPECT_EQ(callCatMethod(L, "tomObj"), "7");
    releaseThis<Animal>(&tom);
    EXPECT_EQ(callCatMethod(L, "tomObj"), "none");
    ASSERT_EQ(luaL_dostring(L, "return rawget(tomObj, 'this')"), LUA_OK);
    EXPECT_TRUE(lua_isnil(L, -1)) << "the home of the place given again";
    lua_settop(L, 0);
}

// clearThis takes every box of its object's native, however the script kept or moved the box, and the record's
// place of a lone box is given again: objects made since, for the same native or another, live until their own
// native goes. Each case runs after the last, on the places it gave back.
TEST_F(LuaBindingTest, ClearedObjectsTakeTheirBoxesAndGiveTheirPlacesBack) {
    // Each row sets up how cat's box is held, whether a second box exists, and which table is
    // given to clearThis.
    struct Case {
        const char* setup;  // run with `obj` cat's object and `kept` its box
        bool secondBox;     // another box of cat, kept as `second`
        const char* cleared;
    };
    const Case cases[] = {
        {"", false, "obj"},
        {"", true, "obj"},
        {"moved = {this = kept}", false, "moved"},
        {"moved = {this = kept}", true, "moved"},
        {"obj.this = nil; moved = {this = kept}", false, "moved"},
    };
    Cat cat, tom;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + (c.secondBox ? " (second box)" : "") + ", clearing " + c.cleared);
        // Each round makes fresh obj and tomObj tables for the same two natives, reusing places
        // given back by the round before.
        for (auto [name, native] : {std::pair{"obj", &cat}, std::pair{"tomObj", &tom}}) {
            lua_newtable(L);
            setThis<Animal>(L, -1, native);
            lua_setglobal(L, name);
        }
        if (c.secondBox) {
            pushThis<Animal>(L, &cat);
            lua_setglobal(L, "second");
        }
        // kept is cat's box taken raw from obj before the row's setup runs.
        ASSERT_EQ(luaL_dostring(L, (std::string("kept = rawget(obj, 'this') ") + c.setup).c_str()), LUA_OK);
        lua_settop(L, 0);
        lua_getglobal(L, c.cleared);
        // clearThis is expected to return the native, as its base pointer, whichever table holding
        // a cat box it was given.
        EXPECT_EQ(clearThis(L, -1), static_cast<Animal*>(&cat));
        lua_settop(L, 0);
        // Without a second box the last entry repeats kept.
        for (const char* self : {"obj", "kept", c.cleared, c.secondBox ? "second" : "kept"}) {
            EXPECT_EQ(callCatMethod(L, self), "none") << self;
        }
        ASSERT_EQ(luaL_dostring(L, "return rawget(obj, 'this')"), LUA_OK);
        EXPECT_TRUE(lua_isnil(L, -1)) << "the table the box was set into";
        lua_settop(L, 0);
        // Clearing cat's object must leave tom's box working.
        EXPECT_EQ(callCatMethod(L, "tomObj"), "7");

        // A new object for cat after clearing must live until cat is released, so nothing of the
        // cleared record carries over.
        lua_newtable(L);
        setThis<Animal>(L, -1, &cat);
        lua_setglobal(L, "again");
        EXPECT_EQ(callCatMethod(L, "again"), "7");
        releaseThis<Animal>(&cat);
        EXPECT_EQ(callCatMethod(L, "again"), "none");
        EXPECT_EQ(callCatMethod(L, "tomObj"), "7");
        // Both natives are released so the next round starts with neither recorded.
        releaseThis<Animal>(&tom);
        EXPECT_EQ(callCatMethod(L, "tomObj"), "none");
    }
}

// The record of boxes holds none of them: a box with a finaliser is still collected and finalised.
TEST_F(LuaBindingTest, RecordedBoxesAreStillCollected) {
    Cat cat;
    pushThis<Animal>(L, &cat);
    // The finaliser sets a global, the only sign that the box was collected.
    ASSERT_EQ(luaL_dostring(L, "return {__gc = function() finalised = true end}"), LUA_OK);
    // setmetatable pops the table onto the box, and the pop then drops the box, leaving it
    // unreachable.
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT);
    lua_gc(L, LUA_GCCOLLECT);
    EXPECT_EQ(lua_getglobal(L, "finalised"), LUA_TBOOLEAN);
    lua_pop(L, 1);
    // Releasing cat after its box was collected is expected to touch nothing.
    releaseThis<Animal>(&cat);
}

// A state that closes forgets the natives it boxed: releasing them afterwards reaches no closed state, and boxes
// of the same native in another state still die.
TEST_F(LuaBindingTest, ClosedStatesAreForgotten) {
    Cat cat, kit;
    lua_State* other = luaL_newstate();
    ASSERT_NE(other, nullptr);
    pushThis<Animal>(other, &cat);
    lua_setglobal(other, "box");
    pushThis<Animal>(L, &cat);
    lua_setglobal(L, "box");
    for (lua_State* S : {other, L}) {
        lua_newtable(S);
        setThis<Animal>(S, -1, &kit);
        lua_setglobal(S, "obj");
    }
    // other still holds boxes for cat and kit when it closes; the releases after must reach only
    // L's boxes.
    lua_close(other);
    releaseThis<Animal>(&cat);
    releaseThis<Animal>(&kit);
    EXPECT_EQ(callCatMethod(L, "box"), "none");
    EXPECT_EQ(callCatMethod(L, "obj"), "none");
}

// The names `this` and `parent` an engine's state pushes are read from its own registry, whatever state ran before in
// the same memory; any other state pushes the literals.
TEST_F(LuaBindingTest, FieldNamesAreTheStringsInEveryState) {
    // Pushes both names and returns them joined by a space, "?" for a non-string, leaving the
    // stack as it was.
    const auto names = [](lua_State* S) {
        pushThisName(S);
        pushParentName(S);
        std::string text = std::string(lua_isstring(S, -2) ? lua_tostring(S, -2) : "?") + " " +
                           (lua_isstring(S, -1) ? lua_tostring(S, -1) : "?");
        lua_pop(S, 2);
        return text;
    };
    // The plain fixture state has no parent-key reference yet still pushes the literal names.
    EXPECT_EQ(ParentKeyRef(L), 0);
    EXPECT_EQ(names(L), "this parent");
    Cat cat;
    // Three rounds, each closing its state before the next is made.
    for (int round = 0; round < 3; ++round) {
        lua_State* S = NewBareLuaState();
        ASSERT_NE(S, nullptr);
        EXPECT_NE(ThisKeyRef(S), 0);
        EXPECT_NE(ParentKeyRef(S), 0);
        EXPECT_NE(ThisKeyRef(S), ParentKeyRef(S));
        EXPECT_EQ(names(S), "this parent");
        // Setting a box into a table in either state must leave both names as they were.
        for (lua_State* T : {S, L}) {
            lua_newtable(T);
            setThis<Animal>(T, -1, &cat);
            EXPECT_EQ(lua_getfield(T, -1, "this"), LUA_TUSERDATA);
            lua_pop(T, 2);
            EXPECT_EQ(names(T), "this parent");
        }
        // cat is released before S closes in each round.
        releaseThis<Animal>(&cat);
        lua_close(S);
    }
}

TEST_F(LuaBindingTest, RegistryLinks) {
    LuaRef ref;
    // LUA_TNONE means nothing was pushed, so no pop follows.
    EXPECT_EQ(pushLuaRef(ref), LUA_TNONE);
    unbindLuaRef(ref);  // never bound: harmless
    EXPECT_EQ(ref.L, nullptr);

    push("{name = 'first'}");
    bindLuaRef(ref, L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(ref.L, L);
    EXPECT_NE(ref.ref, 0);
    int firstRef = ref.ref;
    ASSERT_EQ(pushLuaRef(ref), LUA_TTABLE);
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "first");
    lua_pop(L, 2);

    push("'second'");
    // The registry may give the new value the same number again; only when it did not is the old
    // slot checked to no longer hold the table.
    bindLuaRef(ref, L, 1);  // releases the first reference
    lua_pop(L, 1);
    ASSERT_EQ(pushLuaRef(ref), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L, -1), "second");
    lua_pop(L, 1);
    if (firstRef != ref.ref) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, firstRef);
        EXPECT_FALSE(lua_istable(L, -1));
        lua_pop(L, 1);
    }

    unbindLuaRef(ref);
    // Unbinding zeroes ref but keeps L, so a later pushLuaRef pushes nil and returns LUA_TNIL,
    // which is then popped.
    EXPECT_EQ(ref.ref, 0);
    EXPECT_EQ(ref.L, L);
    unbindLuaRef(ref);
    EXPECT_EQ(pushLuaRef(ref), LUA_TNIL);
    lua_pop(L, 1);

    push("print");
    // makeLuaRef binds a copy of the value at -1; the value itself can then be popped.
    LuaRef callback = makeLuaRef(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(pushLuaRef(callback), LUA_TFUNCTION);
    lua_pop(L, 1);
    unbindLuaRef(callback);

    push("1, 2, 3");
    // -2 with three values on the stack is the absolute index 2, and getStackRef pushes nothing.
    LuaStackRef stack = getStackRef(L, -2);
    EXPECT_EQ(stack.L, L);
    EXPECT_EQ(stack.index, 2);
    EXPECT_EQ(lua_gettop(L), 3);
}

// DoString and DoBuffer are expected to log load and runtime errors through the current context
// and leave the stack as they found it; the 99 below them checks that nothing underneath is
// consumed.
TEST_F(LuaBindingTest, DoStringLogsLoadErrorsAndKeepsTheStack) {
    TestContext context;
    ScopedContext scoped(&context);
    lua_pushinteger(L, 99);

    // The syntax error is logged once, with the chunk name in the [string "broken"]:1: form.
    DoString(L, "x = = 1", "broken");
    ASSERT_EQ(context.logLines.size(), 1u);
    EXPECT_NE(context.logLines[0].find("[string \"broken\"]:1:"), std::string::npos) << context.logLines[0];
    EXPECT_EQ(lua_gettop(L), 1);

    DoString(L, "value = 41 + 1", nullptr);
    lua_getglobal(L, "value");
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_pop(L, 1);

    // 15 is the whole length of "error('raised')", so the runtime error is raised and left off the
    // stack.
    DoBuffer(L, "error('raised')", 15, nullptr);
    EXPECT_EQ(lua_gettop(L), 1);
    DoString(L, "local t = {} t.x.y = 1", "root");
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 99);

    DoBuffer(L, "bad(", 4, nullptr);
    // With a null name the chunk name is "dobuffer()".
    EXPECT_NE(context.logLines.back().find("[string \"dobuffer()\"]"), std::string::npos) << context.logLines.back();
    // Only the first bytes count: the rest of the text is never compiled.
    DoBuffer(L, "flag = 1 this is not lua", 8, nullptr);
    lua_getglobal(L, "flag");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 1);
}

// LuaTraceback pushes a message handler, removed when the guard goes out of scope; a global
// function named traceback takes the place of LuaErrorHandler, leaving the error count and log
// untouched, and a non-function traceback falls back to LuaErrorHandler.
TEST_F(LuaBindingTest, TracebackGlobalReplacesTheDefaultHandler) {
    TestContext context;
    ScopedContext scoped(&context);
    ASSERT_EQ(luaL_dostring(L, "traceback = debug.traceback"), LUA_OK);
    int32_t before = LuaErrorCount();
    {
        LuaTraceback guard(L);
        // On an empty stack the handler lands at index 1.
        EXPECT_EQ(guard.index(), 1);
        EXPECT_NE(lua_tocfunction(L, 1), &LuaErrorHandler);
        lua_getglobal(L, "error");
        lua_pushliteral(L, "handled elsewhere");
        // The guard's index is passed to lua_pcall as the message handler, so the message comes
        // back with a traceback.
        EXPECT_NE(lua_pcall(L, 1, 0, guard.index()), LUA_OK);
        EXPECT_NE(std::string(lua_tostring(L, -1)).find("stack traceback"), std::string::npos);
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(LuaErrorCount(), before);
    EXPECT_TRUE(context.logLines.empty());

    ASSERT_EQ(luaL_dostring(L, "traceback = 'not a function'"), LUA_OK);
    {
        LuaTraceback guard(L);
        EXPECT_EQ(lua_tocfunction(L, guard.index()), &LuaErrorHandler);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

// Run in a fresh process (the "threadsafe" death-test style re-executes the binary), so the process-wide counter
// starts at zero whatever other tests did.
void RunSixErrorsAndCheckTheLog() {
    TestContext context;
    // SetContext is set and cleared by hand, since the process ends through _Exit.
    SetContext(&context);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    for (int i = 1; i <= 6; ++i) {
        LuaTraceback guard(L);
        std::string chunk = "error('failure " + std::to_string(i) + "')";
        luaL_loadstring(L, chunk.c_str());
        if (lua_pcall(L, 0, 0, guard.index()) == LUA_OK || !lua_isnil(L, -1))
            std::_Exit(10);  // the handler returns no value, so the error object is nil
        lua_pop(L, 1);
    }
    lua_close(L);
    SetContext(nullptr);
    const auto& lines = context.logLines;
    if (lines.size() != 11 || LuaErrorCount() != 6) std::_Exit(11);
    for (int i = 0; i < 5; ++i) {
        if (lines[2 * i].find("failure " + std::to_string(i + 1)) == std::string::npos) std::_Exit(12);
        if (lines[2 * i + 1].rfind("stack traceback:", 0) != 0) std::_Exit(13);
    }
    if (lines[10] != "Error handler stopped.") std::_Exit(14);
    std::_Exit(0);
}

TEST(LuaErrorHandlerTest, LogsFiveErrorsThenStops) {
    // The threadsafe style makes the child re-run the binary up to this test, so its globals start
    // fresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunSixErrorsAndCheckTheLog(), ::testing::ExitedWithCode(0), "");
}

TEST(LuaErrorHandlerTest, NumbersAreLoggedAndOtherValuesOnlyTraced) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Called directly, the handler is expected to log an integer as text and keep it on the stack;
    // a table is only traced, giving three lines: "7", its traceback, then the table's traceback.
    EXPECT_EXIT(
        {
            TestContext context;
            SetContext(&context);
            lua_State* L = luaL_newstate();
            lua_pushinteger(L, 7);
            LuaErrorHandler(L);  // called directly to log a message
            lua_newtable(L);
            LuaErrorHandler(L);
            bool ok = lua_gettop(L) == 2 && lua_isinteger(L, 1) && context.logLines.size() == 3 &&
                      context.logLines[0] == "7" && context.logLines[2].rfind("stack traceback:", 0) == 0;
            lua_close(L);
            SetContext(nullptr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelo
