#include "skeleton_writer.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

namespace spine::writer {

using rapidjson::Value;

struct SkeletonWriter::Doc {
    rapidjson::Document d;
    rapidjson::Document::AllocatorType& a() { return d.GetAllocator(); }

    Value str(const std::string& s) { return Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a()); }

    Value& member(Value& obj, const std::string& key, rapidjson::Type type) {
        auto it = obj.FindMember(key.c_str());
        if (it != obj.MemberEnd()) return it->value;
        obj.AddMember(str(key), Value(type), a());
        return obj[key.c_str()];
    }

    Value object(const Fields& fields) {
        Value o(rapidjson::kObjectType);
        for (const auto& [k, v] : fields) {
            Value val;
            if (auto* d = std::get_if<double>(&v))
                val.SetDouble(*d);
            else if (auto* b = std::get_if<bool>(&v))
                val.SetBool(*b);
            else if (auto* s = std::get_if<std::string>(&v))
                val = str(*s);
            else if (auto* nums = std::get_if<std::vector<double>>(&v)) {
                val.SetArray();
                for (double n : *nums) val.PushBack(n, a());
            } else if (auto* strs = std::get_if<std::vector<std::string>>(&v)) {
                val.SetArray();
                for (const auto& s2 : *strs) val.PushBack(str(s2), a());
            }
            o.AddMember(str(k), val, a());
        }
        return o;
    }

    Value& skin(const std::string& name) {
        Value& skins = member(d, "skins", rapidjson::kArrayType);
        for (auto& s : skins.GetArray())
            if (name == s["name"].GetString()) return s;
        Value s(rapidjson::kObjectType);
        s.AddMember("name", str(name), a());
        skins.PushBack(s, a());
        return skins[skins.Size() - 1];
    }

    Value& animation(const std::string& name) {
        return member(member(d, "animations", rapidjson::kObjectType), name, rapidjson::kObjectType);
    }
};

SkeletonWriter::SkeletonWriter() : doc_(std::make_unique<Doc>()) {
    doc_->d.SetObject();
    version("4.2.00");
}

SkeletonWriter::~SkeletonWriter() = default;

SkeletonWriter& SkeletonWriter::version(const std::string& spine) {
    Value& skel = doc_->member(doc_->d, "skeleton", rapidjson::kObjectType);
    skel.RemoveMember("spine");
    skel.AddMember("spine", doc_->str(spine), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::bone(const std::string& name, const std::string& parent, const Fields& fields) {
    Value b = doc_->object(fields);
    b.AddMember("name", doc_->str(name), doc_->a());
    if (!parent.empty()) b.AddMember("parent", doc_->str(parent), doc_->a());
    doc_->member(doc_->d, "bones", rapidjson::kArrayType).PushBack(b, doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::slot(const std::string& name, const std::string& bone, const Fields& fields) {
    Value s = doc_->object(fields);
    s.AddMember("name", doc_->str(name), doc_->a());
    s.AddMember("bone", doc_->str(bone), doc_->a());
    doc_->member(doc_->d, "slots", rapidjson::kArrayType).PushBack(s, doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::ik(const std::string& name, const Fields& fields) {
    Value c = doc_->object(fields);
    c.AddMember("name", doc_->str(name), doc_->a());
    doc_->member(doc_->d, "ik", rapidjson::kArrayType).PushBack(c, doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::transform(const std::string& name, const Fields& fields) {
    Value c = doc_->object(fields);
    c.AddMember("name", doc_->str(name), doc_->a());
    doc_->member(doc_->d, "transform", rapidjson::kArrayType).PushBack(c, doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::skinBones(const std::string& skin, const std::vector<std::string>& bones) {
    Value& list = doc_->member(doc_->skin(skin), "bones", rapidjson::kArrayType);
    for (const auto& b : bones) list.PushBack(doc_->str(b), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::skinConstraints(const std::string& skin, const std::string& kind,
                                                const std::vector<std::string>& names) {
    Value& list = doc_->member(doc_->skin(skin), kind, rapidjson::kArrayType);
    for (const auto& n : names) list.PushBack(doc_->str(n), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::skin(const std::string& name) {
    doc_->skin(name);
    return *this;
}

SkeletonWriter& SkeletonWriter::attachment(const std::string& skin, const std::string& slot, const std::string& name,
                                           const Fields& fields) {
    Value& atts = doc_->member(doc_->skin(skin), "attachments", rapidjson::kObjectType);
    Value& s = doc_->member(atts, slot, rapidjson::kObjectType);
    s.RemoveMember(name.c_str());
    s.AddMember(doc_->str(name), doc_->object(fields), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::sequence(const std::string& skin, const std::string& slot,
                                         const std::string& attachment, int count, int start, int digits,
                                         int setup) {
    Value& atts = doc_->member(doc_->skin(skin), "attachments", rapidjson::kObjectType);
    Value& a = doc_->member(doc_->member(atts, slot, rapidjson::kObjectType), attachment, rapidjson::kObjectType);
    a.RemoveMember("sequence");
    Value seq(rapidjson::kObjectType);
    seq.AddMember("count", count, doc_->a());
    seq.AddMember("start", start, doc_->a());
    seq.AddMember("digits", digits, doc_->a());
    seq.AddMember("setup", setup, doc_->a());
    a.AddMember("sequence", seq, doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::event(const std::string& name, const Fields& fields) {
    Value& events = doc_->member(doc_->d, "events", rapidjson::kObjectType);
    events.AddMember(doc_->str(name), doc_->object(fields), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::boneKey(const std::string& animation, const std::string& bone,
                                        const std::string& timeline, const Fields& key) {
    Value& b = doc_->member(doc_->member(doc_->animation(animation), "bones", rapidjson::kObjectType), bone,
                            rapidjson::kObjectType);
    doc_->member(b, timeline, rapidjson::kArrayType).PushBack(doc_->object(key), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::slotKey(const std::string& animation, const std::string& slot,
                                        const std::string& timeline, const Fields& key) {
    Value& s = doc_->member(doc_->member(doc_->animation(animation), "slots", rapidjson::kObjectType), slot,
                            rapidjson::kObjectType);
    doc_->member(s, timeline, rapidjson::kArrayType).PushBack(doc_->object(key), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::ikKey(const std::string& animation, const std::string& constraint, const Fields& key) {
    Value& ik = doc_->member(doc_->animation(animation), "ik", rapidjson::kObjectType);
    doc_->member(ik, constraint, rapidjson::kArrayType).PushBack(doc_->object(key), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::transformKey(const std::string& animation, const std::string& constraint,
                                             const Fields& key) {
    Value& tc = doc_->member(doc_->animation(animation), "transform", rapidjson::kObjectType);
    doc_->member(tc, constraint, rapidjson::kArrayType).PushBack(doc_->object(key), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::deformKey(const std::string& animation, const std::string& skin,
                                          const std::string& slot, const std::string& attachment, const Fields& key) {
    Value& atts = doc_->member(doc_->animation(animation), "attachments", rapidjson::kObjectType);
    Value& s = doc_->member(doc_->member(atts, skin, rapidjson::kObjectType), slot, rapidjson::kObjectType);
    Value& att = doc_->member(s, attachment, rapidjson::kObjectType);
    doc_->member(att, "deform", rapidjson::kArrayType).PushBack(doc_->object(key), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::sequenceKey(const std::string& animation, const std::string& skin,
                                            const std::string& slot, const std::string& attachment,
                                            const Fields& key) {
    Value& atts = doc_->member(doc_->animation(animation), "attachments", rapidjson::kObjectType);
    Value& s = doc_->member(doc_->member(atts, skin, rapidjson::kObjectType), slot, rapidjson::kObjectType);
    Value& att = doc_->member(s, attachment, rapidjson::kObjectType);
    doc_->member(att, "sequence", rapidjson::kArrayType).PushBack(doc_->object(key), doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::drawOrderKey(const std::string& animation, double time,
                                             const std::vector<std::pair<std::string, int>>& offsets) {
    Value key(rapidjson::kObjectType);
    key.AddMember("time", time, doc_->a());
    if (!offsets.empty()) {
        Value list(rapidjson::kArrayType);
        for (const auto& [slot, offset] : offsets) {
            Value o(rapidjson::kObjectType);
            o.AddMember("slot", doc_->str(slot), doc_->a());
            o.AddMember("offset", offset, doc_->a());
            list.PushBack(o, doc_->a());
        }
        key.AddMember("offsets", list, doc_->a());
    }
    doc_->member(doc_->animation(animation), "drawOrder", rapidjson::kArrayType).PushBack(key, doc_->a());
    return *this;
}

SkeletonWriter& SkeletonWriter::eventKey(const std::string& animation, const std::string& event, const Fields& key) {
    Value k = doc_->object(key);
    k.AddMember("name", doc_->str(event), doc_->a());
    doc_->member(doc_->animation(animation), "events", rapidjson::kArrayType).PushBack(k, doc_->a());
    return *this;
}

std::string SkeletonWriter::text() const {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    doc_->d.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
}

bool SkeletonWriter::write(const std::string& path) const {
    std::string t = text();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace spine::writer
