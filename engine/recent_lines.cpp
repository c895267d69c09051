#include "engine/recent_lines.h"

namespace kelo {

bool RecentLines::Insert(std::string_view line) {
    const auto found = index_.find(line);
    if (found != index_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return false;
    }
    if (order_.size() >= capacity_) {
        index_.erase(std::string_view(order_.back()));
        order_.pop_back();
        overflowed_ = true;
    }
    order_.emplace_front(line);
    index_.emplace(std::string_view(order_.front()), order_.begin());
    return true;
}

}  // namespace kelo
