#include "platform/media/json_manager.h"

#include <memory>
#include <new>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "script/libs/json_codec.h"

bool JsonData::Load(JsonEntry& entry) {
    kelo::IContext* context = kelo::GetContext();
    std::unique_ptr<zelk::IBaseFile> file(context ? context->OpenFile(entry.name.c_str(), kelo::kOpenRead) : nullptr);
    if (!file) {
        // Often asked on purpose (a file that may exist): only the verbose log says so.
        if (context) context->Log("LoadJson:%s: file not found", entry.name.c_str());
        return false;
    }
    std::unique_ptr<char[]> text;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*file, text, size)) {
        kelo::LogProblem("LoadJson:%s: cannot be read", entry.name.c_str());
        return false;
    }
    file.reset();
    delete entry.resource;
    entry.resource = new JsonDocument(nullptr, 1024);
    // RapidJSON's reader recurses per level; deeper text is refused before it gets there.
    if (kelo::JsonNestingDepth(text.get(), kelo::kJsonMaxDepth) > kelo::kJsonMaxDepth) {
        kelo::LogProblem("JsonData::Load:%s nested too deeply", entry.name.c_str());
        return false;
    }
    entry.resource->Parse(text.get());
    if (entry.resource->HasParseError()) {
        kelo::LogProblem("LoadJson:%s: not valid JSON (at byte %zu)", entry.name.c_str(),
                         size_t(entry.resource->GetErrorOffset()));
        return false;
    }
    context->Log("LoadJson:%s", entry.name.c_str());
    return true;
}

void JsonData::Unload(JsonEntry& entry) {
    delete entry.resource;
    entry.resource = nullptr;
}

JsonMgr::JsonMgr(uint32_t bucket_count) : CResourceController(bucket_count) {}

JsonMgr::~JsonMgr() { DestroyController(); }
