// Skeleton files nested past any sensible depth are refused with a text at any depth, without running off the stack.
#include <gtest/gtest.h>

#include <string>

#include "tests/spine_runtime/runtime_hooks.h"

namespace {

std::string Nested(const std::string& before, const char* open, const char* close, size_t depth,
                   const std::string& after) {
    std::string text = before;
    text.reserve(before.size() + depth * 6 + after.size());
    for (size_t i = 0; i < depth; ++i) text += open;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text + after;
}

TEST(SpineSkeletonJsonNesting, DeepFilesAreRefusedWithTheirText) {
    const std::string bones = R"({"bones":[{"name":"root"}],"events":)";
    struct Case {
        const char* name;
        std::string json;
        const char* error;  // null: the skeleton loads
    };
    const Case cases[] = {
        {"a million arrays", Nested("", "[", "]", 1000000, ""),
         "Invalid skeleton JSON: nested deeper than 1000 levels at offset 1000"},
        {"100,000 objects", Nested("", "{\"a\":", "}", 100000, ""),
         "Invalid skeleton JSON: nested deeper than 1000 levels at offset 5000"},
        {"deep inside a skeleton", Nested(bones, "[", "]", 1000000, "}"),
         "Invalid skeleton JSON: nested deeper than 1000 levels at offset 1035"},
        {"cut short", Nested("", "[", "", 1000, ""), "Invalid skeleton JSON: Invalid value. at offset 1000"},
        // 1,000 levels are read (the root, events, 998 arrays): the file fails only on what the reader expects.
        {"at the bound", Nested(bones + "{\"e\":", "[", "]", 998, "}}"), "Expected an object: e"},
        {"past the bound", Nested(bones + "{\"e\":", "[", "]", 999, "}}"),
         "Invalid skeleton JSON: nested deeper than 1000 levels at offset 1039"},
        {"a skeleton", R"({"bones":[{"name":"root"}],"events":{"e":{"x":[[[[1]]]]}}})", nullptr},
    };
    for (const Case& c : cases) {
        spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
        spSkeletonJson* reader = spSkeletonJson_create(atlas);
        spSkeletonData* data = spSkeletonJson_readSkeletonData(reader, c.json.c_str());
        if (c.error) {
            EXPECT_EQ(data, nullptr) << c.name;
            EXPECT_EQ(std::string(reader->error ? reader->error : ""), c.error) << c.name;
        } else {
            EXPECT_NE(data, nullptr) << c.name << ": " << (reader->error ? reader->error : "");
        }
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(reader);
        spAtlas_dispose(atlas);
    }
}

}  // namespace
