#pragma once
// The lines most recently seen, up to a fixed count: memory stays bounded however many distinct lines arrive. A line
// seen again becomes the most recent; past the count the least recent one is forgotten.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelo {

class RecentLines {
public:
    explicit RecentLines(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
    RecentLines(const RecentLines&) = delete;
    RecentLines& operator=(const RecentLines&) = delete;

    // True when the line is not among the remembered ones; either way it is remembered as the most recent.
    bool Insert(std::string_view line);
    // Whether a line has been forgotten to make room.
    bool Overflowed() const { return overflowed_; }
    size_t Size() const { return order_.size(); }

private:
    size_t capacity_;
    bool overflowed_ = false;
    // Most recent first; the index holds views of these strings, which stay put as the list is reordered.
    std::list<std::string> order_;
    std::unordered_map<std::string_view, std::list<std::string>::iterator> index_;
};

}  // namespace kelo
