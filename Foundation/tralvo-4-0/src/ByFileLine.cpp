// ByFileLine.cpp — line intervals per source file: lookup, interval merging, print forms.
#include <tralvo/admin/ByFileLine.h>

#include "Echo.h"

#include <algorithm>
#include <ostream>

namespace Tralvo400::Admin {

void ByFileLine::Bounds::print(std::ostream& os) const {
    if (first == last) {
        os << first;
        return;
    }
    if (first != 0) os << first;
    os << '-';
    if (last != kEnd) os << last;
}

void ByFileLine::ByLine::Interval::print(std::ostream& os) const {
    os << (on ? '+' : '-');
    bounds.print(os);
}

ByFileLine::ByLine::ByLine(bool on) : intervals_{Interval{Bounds::all(), on}} {}

bool ByFileLine::ByLine::operator()(std::uint32_t line) const {
    const auto it = std::lower_bound(intervals_.begin(), intervals_.end(), line,
                                     [](const Interval& i, std::uint32_t l) { return i.bounds.last < l; });
    return it != intervals_.end() && it->on;
}

void ByFileLine::ByLine::print(std::ostream& os) const {
    for (std::size_t i = 0; i < intervals_.size(); ++i) {
        if (i != 0) os << ',';
        intervals_[i].print(os);
    }
}

// Setting a..b replaces the intervals it touches by at most three: the untouched head of the
// first, a..b itself and the untouched tail of the last; then a..b joins a neighbour that has
// its flag. The result is the one partition without equal neighbours that gives every line its
// flag, so it is the same as setting the touched intervals one by one, in one pass (a set over
// many intervals costs one move of the list, not one per interval).
void ByFileLine::ByLine::set(const Interval& interval) {
    const std::uint32_t a = interval.bounds.first, b = interval.bounds.last;
    const bool f = interval.on;
    const auto byLast = [](const Interval& i, std::uint32_t l) { return i.bounds.last < l; };
    const auto first = std::lower_bound(intervals_.begin(), intervals_.end(), a, byLast);
    const auto last = std::lower_bound(first, intervals_.end(), b, byLast);
    if (first == intervals_.end() || last == intervals_.end()) return;  // a partition covers every line
    if (first == last && first->on == f) return;                        // already so

    Interval pieces[3];
    std::size_t count = 0;
    if (first->bounds.first < a) pieces[count++] = Interval{Bounds(first->bounds.first, a - 1), first->on};
    pieces[count++] = Interval{Bounds(a, b), f};
    if (last->bounds.last > b) pieces[count++] = Interval{Bounds(b + 1, last->bounds.last), last->on};

    // Join the new interval with the pieces or neighbours on either side that carry its flag.
    auto at = intervals_.erase(first, last + 1);
    at = intervals_.insert(at, pieces, pieces + count);
    auto mid = at + (pieces[0].bounds.first < a ? 1 : 0);
    if (mid + 1 != intervals_.end() && (mid + 1)->on == f) {
        mid->bounds.last = (mid + 1)->bounds.last;
        intervals_.erase(mid + 1);
    }
    if (mid != intervals_.begin() && (mid - 1)->on == f) {
        (mid - 1)->bounds.last = mid->bounds.last;
        intervals_.erase(mid);
    }
}

ByFileLine::ByFileLine(bool defaultOn) : default_(defaultOn) {}

ByFileLine::ByFileLine(const ByFileLine& other) : files_(other.files_), default_(other.default_) { rebuildIndex(); }

ByFileLine& ByFileLine::operator=(const ByFileLine& other) {
    if (this != &other) {
        files_ = other.files_;
        default_ = other.default_;
        rebuildIndex();
    }
    return *this;
}

ByFileLine::~ByFileLine() = default;

void ByFileLine::rebuildIndex() {
    index_.clear();
    for (const auto& [name, byLine] : files_) index_.emplace(std::string_view(name), &byLine);
}

std::string_view ByFileLine::base_name(std::string_view file) {
    // A plain backward scan: find_last_of asks memchr once per character, which cost more
    // than the map lookup that follows.
    for (std::size_t i = file.size(); i > 0; --i)
        if (file[i - 1] == '/' || file[i - 1] == '\\') return file.substr(i);
    return file;
}

void ByFileLine::set(const std::string& file, const Bounds& bounds, bool on) {
    internal_set(std::string(base_name(file)), bounds, on);
}

void ByFileLine::internal_set(const std::string& baseName, const Bounds& bounds, bool on) {
    auto it = files_.find(baseName);
    if (it == files_.end()) {
        it = files_.emplace(baseName, ByLine(default_)).first;
        index_.emplace(std::string_view(it->first), &it->second);
    }
    it->second.set(ByLine::Interval{bounds, on});
}

const ByFileLine::ByLine* ByFileLine::lines(std::string_view baseName) const {
    const auto it = index_.find(baseName);
    return it == index_.end() ? nullptr : it->second;
}

bool ByFileLine::internal_get(std::string_view baseName, std::uint32_t line) const {
    const ByLine* byLine = lines(baseName);
    return byLine == nullptr ? default_ : (*byLine)(line);
}

void ByFileLine::print(std::ostream& os) const {
    for (const auto& [name, lines] : files_) {
        os << '"' << Echo::escaped(name) << "\":";
        lines.print(os);
        os << '\n';
    }
    os << "default:" << (default_ ? '+' : '-');
}

std::ostream& operator<<(std::ostream& os, const ByFileLine& filter) {
    filter.print(os);
    return os;
}

}  // namespace Tralvo400::Admin
