#pragma once
// Builds skeleton JSON files (the 4.x export format) piece by piece.
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace spine::writer {

using FieldValue = std::variant<double, bool, std::string, std::vector<double>, std::vector<std::string>>;
using Fields = std::vector<std::pair<std::string, FieldValue>>;

class SkeletonWriter {
public:
    SkeletonWriter();
    ~SkeletonWriter();
    SkeletonWriter(const SkeletonWriter&) = delete;
    SkeletonWriter& operator=(const SkeletonWriter&) = delete;

    SkeletonWriter& version(const std::string& spine);  // "4.2.00" unless set
    SkeletonWriter& bone(const std::string& name, const std::string& parent = "", const Fields& fields = {});
    SkeletonWriter& slot(const std::string& name, const std::string& bone, const Fields& fields = {});
    SkeletonWriter& ik(const std::string& name, const Fields& fields);
    SkeletonWriter& transform(const std::string& name, const Fields& fields);
    SkeletonWriter& skinBones(const std::string& skin, const std::vector<std::string>& bones);
    // kind: "ik", "transform", "path" or "physics": constraints the skin makes active.
    SkeletonWriter& skinConstraints(const std::string& skin, const std::string& kind,
                                    const std::vector<std::string>& names);
    SkeletonWriter& skin(const std::string& name);  // a skin, empty until attachments or lists are added
    SkeletonWriter& attachment(const std::string& skin, const std::string& slot, const std::string& name,
                               const Fields& fields);
    // Makes an attachment already written (region or mesh) a sequence of count frames.
    SkeletonWriter& sequence(const std::string& skin, const std::string& slot, const std::string& attachment,
                             int count, int start = 1, int digits = 0, int setup = 0);
    SkeletonWriter& event(const std::string& name, const Fields& fields = {});
    // Keys: bone timelines ("rotate", "translate", "scalex", ...), slot timelines ("attachment", "rgba", ...).
    SkeletonWriter& boneKey(const std::string& animation, const std::string& bone, const std::string& timeline,
                            const Fields& key);
    SkeletonWriter& slotKey(const std::string& animation, const std::string& slot, const std::string& timeline,
                            const Fields& key);
    SkeletonWriter& ikKey(const std::string& animation, const std::string& constraint, const Fields& key);
    SkeletonWriter& transformKey(const std::string& animation, const std::string& constraint, const Fields& key);
    SkeletonWriter& deformKey(const std::string& animation, const std::string& skin, const std::string& slot,
                              const std::string& attachment, const Fields& key);
    // key: "time", "mode" (hold, once, loop, pingpong, onceReverse, loopReverse, pingpongReverse), "index", "delay".
    SkeletonWriter& sequenceKey(const std::string& animation, const std::string& skin, const std::string& slot,
                                const std::string& attachment, const Fields& key);
    // offsets: (slot, offset) pairs; none = back to the setup order.
    SkeletonWriter& drawOrderKey(const std::string& animation, double time,
                                 const std::vector<std::pair<std::string, int>>& offsets);
    SkeletonWriter& eventKey(const std::string& animation, const std::string& event, const Fields& key);

    std::string text() const;
    bool write(const std::string& path) const;

private:
    struct Doc;
    std::unique_ptr<Doc> doc_;
};

}  // namespace spine::writer
