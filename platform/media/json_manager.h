#pragma once
// JSON documents held by name: particle definitions and the files of sys.addJson. Each entry's resource is a parsed
// RapidJSON document that owns its values and strings. Main thread only.

#include <cstdint>

#include <rapidjson/document.h>

#include "engine/resource_controller.h"
#include "engine/singleton.h"

struct tagJson;

using JsonDocument = rapidjson::Document;
using JsonEntry = zelk::ResourceEntry<JsonDocument, uint32_t>;

// Load and unload of one entry; the entry's name is the file path.
struct JsonData {
    // Reads the file through the platform context (packages first) and parses it into a new document attached to
    // the entry. False for a missing file or a short read (nothing attached) and for text that does not parse or
    // nests too deeply (an empty document stays attached, so the entry counts as loaded until it is unloaded).
    static bool Load(JsonEntry& entry);
    // Deletes the document.
    static void Unload(JsonEntry& entry);
};

class JsonMgr : public zelk::CResourceController<JsonMgr, JsonDocument, uint32_t, tagJson>,
                public zelk::CSingleton<JsonMgr> {
public:
    explicit JsonMgr(uint32_t bucket_count = zelk::kDefaultBucketCount);
    virtual ~JsonMgr();

    // Controller hooks.
    bool LoadResource(Entry& entry) { return JsonData::Load(entry); }
    void UnloadResource(Entry& entry) { JsonData::Unload(entry); }
};
