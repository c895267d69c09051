/*
 * Walks a description that already builds and collects warnings that the byte format cannot catch.
 * CheckDescription parses the text, then Checker::Run visits each scene's timeline and each symbol
 * that has a timeline, going down through layers and keyframes to elements. Layer follows tween
 * spans across keyframes to flag scripts, sounds and elements that would be swallowed by a span.
 * Element flags drawing fields that have no effect, and Compile loads each non-empty script into
 * one shared Lua state without running it. Each warning is pushed onto the caller's vector,
 * prefixed with its JSON path.
 */
#include "tools/kelo-movie/codec/movie_check.h"

#include <cstring>
#include <memory>

#include <lua.hpp>
#include <rapidjson/document.h>

#include "tools/kelo-movie/codec/description_parse.h"
#include "tools/kelo-movie/codec/movie_fields.h"

namespace kelo {
namespace movie_tool {

namespace {

using rapidjson::Value;

// An absent, non-string or empty name gives "", so labels read "symbol 3" rather than "symbol 3
// \"\"".
std::string Quoted(const Value* name) {
    if (!name || !name->IsString() || name->GetStringLength() == 0) return "";
    return std::string(" \"") + name->GetString() + "\"";
}

class Checker {
public:
    // A single Lua state serves the whole run and is closed by the unique_ptr deleter. If
    // luaL_newstate returns null, Compile skips every script.
    Checker(std::vector<std::string>* warnings) : warnings_(*warnings), lua_(luaL_newstate(), lua_close) {}

    void Run(const Value& root) {
        // No type checks are done here: the precondition that the description builds means scenes
        // and symbols are arrays of objects.
        if (const Value* scenes = Member(root, "scenes")) {
            for (rapidjson::SizeType i = 0; i < scenes->Size(); ++i)
                Timeline((*scenes)[i], PathIndex("$.scenes", i), "scene " + std::to_string(i));
        }
        if (const Value* symbols = Member(root, "symbols")) {
            for (rapidjson::SizeType i = 0; i < symbols->Size(); ++i) {
                const Value& s = (*symbols)[i];
                const Value* timeline = Member(s, "timeline");
                if (!timeline) continue;
                const std::string owner = "symbol " + std::to_string(i) + Quoted(Member(s, "name"));
                Timeline(*timeline, PathKey(PathIndex("$.symbols", i), "timeline"), owner);
            }
        }
    }

private:
    void Timeline(const Value& timeline, const std::string& path, const std::string& owner) {
        const Value* layers = Member(timeline, "layers");
        if (!layers) return;
        for (rapidjson::SizeType l = 0; l < layers->Size(); ++l) {
            const Value& layer = (*layers)[l];
            const std::string layerPath = PathIndex(PathKey(path, "layers"), l);
            const std::string where = owner + ", layer " + std::to_string(l) + Quoted(Member(layer, "name"));
            Layer(layer, layerPath, where);
        }
    }

    // Keyframes with elements that follow a tweening keyframe join its span, as the player builds layers: they
    // only give the end values of the span's elements (paired by index).
    void Layer(const Value& layer, const std::string& path, const std::string& where) {
        const Value* keyframes = Member(layer, "keyframes");
        if (!keyframes) return;
        // `open` means the previous keyframe tweens and has elements. `spanElements` is the
        // element count of the keyframe that opened the current span, and `frame` is the
        // keyframe's start frame, used only in messages.
        bool open = false;
        size_t spanElements = 0;
        uint64_t frame = 0;
        for (rapidjson::SizeType k = 0; k < keyframes->Size(); ++k) {
            const Value& keyframe = (*keyframes)[k];
            const std::string kp = PathIndex(PathKey(path, "keyframes"), k);
            const std::string at = where + ", keyframe " + std::to_string(k) + " (frame " + std::to_string(frame) + ")";
            const Value* elements = Member(keyframe, "elements");
            const size_t count = elements ? elements->Size() : 0;
            const Value* script = Member(keyframe, "script");
            std::vector<uint8_t> scriptBytes;
            if (script) scriptBytes = BytesFromJson(*script, PathKey(kp, "script"));
            if (!scriptBytes.empty()) Compile(scriptBytes, PathKey(kp, "script"), at);

            // For example, keyframe 0 with 3 elements and a tween opens a span, and keyframe 1
            // with 4 elements joins it, which gives a warning at its elements[3]. A keyframe with
            // no elements never joins.
            const bool joins = open && count > 0;
            if (joins) {
                if (!scriptBytes.empty())
                    Warn(PathKey(kp, "script"), at + " joins the tween span before it, so its script never runs");
                if (count > spanElements)
                    Warn(PathIndex(PathKey(kp, "elements"), spanElements),
                         at + " joins the tween span before it: its elements from index " +
                             std::to_string(spanElements) + " on are never shown (only the span's first " +
                             std::to_string(spanElements) + " are tweened to it)");
                const Value* sound = Member(keyframe, "sound");
                // A sound object whose symbol is unset is ignored, because dump writes a sound
                // object for every keyframe.
                if (sound && !(sound->IsObject() && !Set(Member(*sound, "symbol"))))
                    Warn(PathKey(kp, "sound"), at + " joins the tween span before it, so its sound never plays");
            } else {
                // Only a keyframe that does not join resets the count, so a joining keyframe that
                // tweens again keeps the first keyframe's count for the next join.
                spanElements = count;
            }
            for (size_t e = 0; e < count; ++e) Element((*elements)[static_cast<rapidjson::SizeType>(e)],
                                                       PathIndex(PathKey(kp, "elements"), e));
            const Value* tween = Member(keyframe, "tween");
            const bool tweens = tween && !(tween->IsUint64() && tween->GetUint64() == 0) &&
                                !(tween->IsString() && UnsignedFromJson(*tween, kp, 0xFFFFFFFFu) == 0);
            open = tweens && count > 0;
            const Value* duration = Member(keyframe, "duration");
            // A keyframe with no "duration" counts as one frame.
            frame += duration ? UnsignedFromJson(*duration, PathKey(kp, "duration"), 0xFFFFFFFFu) : 1;
        }
    }

    // A field given with its default value (as `dump` writes every field) changes nothing, so it is no mistake:
    // 0, "0" or the transparent colour "0x00000000". A missing field is not set either.
    static bool Set(const Value* v) {
        if (!v) return false;
        if (v->IsUint64()) return v->GetUint64() != 0;
        if (v->IsInt64()) return v->GetInt64() != 0;
        if (v->IsNumber()) return v->GetDouble() != 0.0;
        if (v->IsString()) {
            const std::string text = v->GetString();
            return text != "0" && text != "0x00000000";
        }
        // Booleans, arrays and objects always count as set.
        return true;
    }

    void Element(const Value& element, const std::string& path) {
        const Value* type = Member(element, "type");
        if (!type || !type->IsString()) return;
        const std::string kind = type->GetString();
        if (kind == "circle" && Set(Member(element, "fill_color")))
            Warn(PathKey(path, "fill_color"), "a circle is drawn as an outline only: its fill_color has no effect");
        if (kind == "rectangle" || kind == "triangle") {
            for (const char* key : {"line_color", "thickness"})
                if (Set(Member(element, key)))
                    Warn(PathKey(path, key), "a " + kind + " is drawn filled without an outline: its " + key +
                                                 " has no effect");
        }
    }

    // Each non-empty script is compiled but never run.
    void Compile(const std::vector<uint8_t>& bytes, const std::string& path, const std::string& at) {
        lua_State* L = lua_.get();
        if (!L) return;
        // Mode "t" accepts only source text, not precompiled chunks. The "=" prefix makes Lua use
        // "script" as the chunk name as it stands, so messages begin "script:".
        const int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), "=script",
                                            "t");
        std::string message = status == LUA_OK ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "error");
        // Clears the compiled function or the error message so the stack does not grow from one
        // script to the next.
        lua_settop(L, 0);
        if (status == LUA_OK) return;
        if (message.rfind("script:", 0) == 0) message = "line " + message.substr(7);
        Warn(path, "the script of " + at + " does not compile: " + message);
    }

    void Warn(const std::string& path, const std::string& what) { warnings_.push_back(path + ": " + what); }

    std::vector<std::string>& warnings_;
    std::unique_ptr<lua_State, void (*)(lua_State*)> lua_;
};

}  // namespace

bool CheckDescription(const std::string& description, std::vector<std::string>* warnings, std::string* error) {
    rapidjson::Document doc;
    ParseDescription(description, &doc);
    // A root that is not an object is refused here, because Run looks up members on it directly.
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = "not a description";
        return false;
    }
    try {
        Checker(warnings).Run(doc);
        return true;
    } catch (const CodecError& e) {
        *error = e.what();
        return false;
    }
}

}  // namespace movie_tool
}  // namespace kelo
