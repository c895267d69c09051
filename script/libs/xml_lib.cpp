// The xml module: XML documents to nested Lua tables and back, from files (through the platform context) or strings.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <tinyxml.h>

#include "engine/context.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "script/libs/key_scramble.h"
#include "engine/log_problem.h"
#include "lua/lua_protected.h"
#include "script/libs/replace_file.h"
#include "script/lua/script_modules.h"
#include "script/libs/xml_depth.h"
#include "script/libs/write_nesting.h"

namespace kelo {

namespace {

constexpr char kXmlParseTooDeep[] = "LuaXML_ParseNode : recursion too deep";
constexpr char kXmlWriteTooDeep[] = "LuaTableToXmlElement : recursion too deep";
constexpr char kXmlWriteTooDeepNested[] = "LuaTableToXmlElement : recursion too deep (nested in another write)";
constexpr char kXmlWriteCycle[] = "LuaTableToXmlElement : table contains itself";

// A key argument: a string, or a number as its text; null for anything else.
const char* OptionalKey(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return (type == LUA_TSTRING || type == LUA_TNUMBER) ? lua_tostring(L, index) : nullptr;
}

// ---- XML to Lua ------------------------------------------------------------------------------------------------

// Fills the table at the top from an element (tag, attributes, children) or the document (children only).
void FillFromNode(lua_State* L, const TiXmlNode* node, int depth) {
    if (depth > kXmlMaxDepth) luaL_error(L, "stack overflow (%s)", kXmlParseTooDeep);
    luaL_checkstack(L, 32, kXmlParseTooDeep);
    if (const TiXmlElement* element = node->ToElement()) {
        lua_pushstring(L, element->Value());
        lua_setfield(L, -2, "xml");
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            const char* value = a->Value();
            if (std::strcmp(value, "true") == 0) {
                lua_pushboolean(L, 1);
            } else if (std::strcmp(value, "false") == 0) {
                lua_pushboolean(L, 0);
            } else {
                lua_pushstring(L, value);
            }
            lua_setfield(L, -2, a->Name());
        }
    }
    lua_Integer index = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText()) {
            lua_pushstring(L, text->Value());
            lua_rawseti(L, -2, ++index);
        } else if (const TiXmlElement* element = child->ToElement()) {
            lua_newtable(L);
            FillFromNode(L, element, depth + 1);
            lua_rawseti(L, -2, ++index);
        }
    }
}

// Protected: argument 1 is the document, argument 2 the table to fill.
int ProtectedFill(lua_State* L) {
    const auto* document = static_cast<const TiXmlDocument*>(lua_touserdata(L, 1));
    lua_settop(L, 2);
    FillFromNode(L, document, 0);
    return 0;
}

enum class ParseStatus { kDone, kTooDeep, kLuaError };

// Parses zero-terminated text and, when TinyXML accepts it, fills the table at `table`.
ParseStatus ParseInto(lua_State* L, const char* text, int table) {
    if (XmlNestingDepth(text, kXmlMaxDepth) > kXmlMaxDepth) return ParseStatus::kTooDeep;
    TiXmlDocument document;
    document.Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
    if (document.Error()) return ParseStatus::kDone;
    lua_pushvalue(L, table);
    return RunProtected(L, ProtectedFill, &document, 1, 0) == LUA_OK ? ParseStatus::kDone : ParseStatus::kLuaError;
}

int RaiseIfFailed(lua_State* L, ParseStatus status) {
    if (status == ParseStatus::kTooDeep) return luaL_error(L, "stack overflow (%s)", kXmlParseTooDeep);
    if (status == ParseStatus::kLuaError) return lua_error(L);
    return 0;
}

// The whole file through the platform context, unscrambled with the key; false for a missing file or a short read.
bool ReadKeyedFile(const char* path, const char* key, std::unique_ptr<char[]>& bytes, size_t& size) {
    IContext* context = GetContext();
    std::unique_ptr<zelk::IBaseFile> file(context ? context->OpenFile(path, kOpenRead) : nullptr);
    if (!file) return false;
    uint32_t length = 0;
    if (!ReadWholeFile(*file, bytes, length)) return false;
    size = length;
    if (key) UnscrambleBytes(reinterpret_cast<uint8_t*>(bytes.get()), size, key);
    return true;
}

ParseStatus ParseFileImpl(lua_State* L, const char* path, const char* key, int table) {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    if (!ReadKeyedFile(path, key, bytes, size)) return ParseStatus::kDone;
    return ParseInto(L, bytes.get(), table);
}

int DecodeFileImpl(lua_State* L, const char* path, const char* key) {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    if (!ReadKeyedFile(path, key, bytes, size)) {
        lua_pushnil(L);
        return LUA_OK;
    }
    return PushBytesProtected(L, bytes.get(), size);
}

// ---- Lua to XML ------------------------------------------------------------------------------------------------

struct BuildJob {
    TiXmlDocument* document;
    int depth;
    const void* path[kXmlMaxDepth];  // the tables being written, outermost first
};

// Appends the element made from the table at `index` to `parent`; a table without a string or number `xml` field
// is left out with everything inside it.
void AppendElement(lua_State* L, BuildJob& job, int index, TiXmlNode* parent) {
    index = lua_absindex(L, index);
    if (!lua_istable(L, index)) luaL_error(L, "checktable");
    lua_getfield(L, index, "xml");
    const int tagType = lua_type(L, -1);
    if (tagType != LUA_TSTRING && tagType != LUA_TNUMBER) {
        lua_pop(L, 1);
        return;
    }
    const void* self = lua_topointer(L, index);
    for (int i = 0; i < job.depth; ++i) {
        if (job.path[i] == self) luaL_error(L, "%s", kXmlWriteCycle);
    }
    if (job.depth >= kXmlMaxDepth) luaL_error(L, "%s", kXmlWriteTooDeep);
    if (!EnterWriteLevel()) luaL_error(L, "%s", kXmlWriteTooDeepNested);
    luaL_checkstack(L, 32, kXmlWriteTooDeep);
    job.path[job.depth++] = self;

    // Linked at once, so the document owns it whatever Lua raises later.
    const char* tag = lua_tostring(L, -1);
    TiXmlElement* element = new TiXmlElement(tag);
    parent->LinkEndChild(element);
    lua_pop(L, 1);

    lua_pushnil(L);
    while (lua_next(L, index)) {
        const int valueType = lua_type(L, -1);
        const bool textValue = valueType == LUA_TSTRING || valueType == LUA_TNUMBER;
        if (lua_isnumber(L, -2)) {
            if (textValue) {
                const char* text = lua_tostring(L, -1);
                element->LinkEndChild(new TiXmlText(text));
            } else if (valueType == LUA_TTABLE) {
                AppendElement(L, job, -1, element);
            }
        } else if (lua_type(L, -2) == LUA_TSTRING) {
            const char* name = lua_tostring(L, -2);
            if (std::strcmp(name, "xml") != 0) {
                if (textValue) {
                    const char* value = lua_tostring(L, -1);
                    element->SetAttribute(name, value);
                } else if (valueType == LUA_TBOOLEAN) {
                    element->SetAttribute(name, lua_toboolean(L, -1) ? "true" : "false");
                }
            }
        }
        lua_pop(L, 1);
    }
    --job.depth;
    LeaveWriteLevel();
}

// Protected: argument 1 is the job, argument 2 the table; every entry under a number key holding a table becomes
// a top-level element.
int ProtectedBuild(lua_State* L) {
    auto* job = static_cast<BuildJob*>(lua_touserdata(L, 1));
    lua_settop(L, 2);
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        if (lua_type(L, -2) == LUA_TNUMBER && lua_istable(L, -1)) AppendElement(L, *job, -1, job->document);
        lua_pop(L, 1);
    }
    return 0;
}

int WriteFileImpl(lua_State* L, const char* path, const char* key, bool& ok) {
    ok = false;
    TiXmlDocument document;
    BuildJob job;
    job.document = &document;
    job.depth = 0;
    int status;
    {
        WriteNestingScope levels;
        lua_pushvalue(L, 1);
        status = RunProtected(L, ProtectedBuild, &job, 1, 0);
    }
    if (status != LUA_OK) return status;
    TiXmlPrinter printer;
    printer.SetIndent("");
    if (!document.Accept(&printer)) {
        LogProblem("xml.writeFile:%s: the document cannot be printed", path);
        return LUA_OK;
    }
    std::string bytes(printer.CStr());
    if (key) ScrambleBytes(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size(), key);
    std::string why;
    ok = WriteFileReplacing(path, bytes.data(), bytes.size(), nullptr, &why);
    if (!ok) LogProblem("xml.writeFile:%s: %s", path, why.c_str());
    return LUA_OK;
}

// ---- Functions -------------------------------------------------------------------------------------------------

int xml_parseFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    lua_settop(L, 2);
    const char* key = OptionalKey(L, 2);
    lua_newtable(L);
    RaiseIfFailed(L, ParseFileImpl(L, path, key, 3));
    return 1;
}

int xml_writeFile(lua_State* L) {
    if (!lua_istable(L, 1)) return luaL_error(L, "checktable");
    const char* path = luaL_checkstring(L, 2);
    lua_settop(L, 3);
    const char* key = OptionalKey(L, 3);
    // The table is the document: only its list entries are written. One element given alone loses its tag and
    // attributes, and the file comes out empty, so the mistake is named.
    lua_pushliteral(L, "xml");
    const int tagType = lua_rawget(L, 1);
    if (tagType != LUA_TNIL) {
        const bool text = tagType == LUA_TSTRING || tagType == LUA_TNUMBER;
        LogProblemOnce(
            "xml.writeFile: the table's own xml field (%s%s%s) and attributes are not written: the table "
            "is the document, a list of top-level elements (write {element})",
            text ? "\"" : "", text ? lua_tostring(L, -1) : lua_typename(L, tagType), text ? "\"" : "");
    }
    lua_pop(L, 1);
    bool ok = false;
    if (WriteFileImpl(L, path, key, ok) != LUA_OK) return lua_error(L);
    lua_pushboolean(L, ok);
    return 1;
}

int xml_decodeFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    lua_settop(L, 2);
    const char* key = OptionalKey(L, 2);
    if (DecodeFileImpl(L, path, key) != LUA_OK) return lua_error(L);
    return 1;
}

int xml_parseBuffer(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    lua_settop(L, 2);
    const char* key = OptionalKey(L, 2);
    lua_newtable(L);
    // The caller's string stays as it is; the copy lives in Lua memory.
    auto* copy = static_cast<char*>(lua_newuserdatauv(L, length + 1, 0));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    if (key) UnscrambleBytes(reinterpret_cast<uint8_t*>(copy), length, key);
    RaiseIfFailed(L, ParseInto(L, copy, 3));
    lua_settop(L, 3);
    return 1;
}

const luaL_Reg kXmlFunctions[] = {
    {"parseFile", xml_parseFile},     {"writeFile", xml_writeFile}, {"decodeFile", xml_decodeFile},
    {"parseBuffer", xml_parseBuffer}, {nullptr, nullptr},
};

}  // namespace

int luaopen_xml(lua_State* L) {
    luaL_newlib(L, kXmlFunctions);
    return 1;
}

}  // namespace kelo
