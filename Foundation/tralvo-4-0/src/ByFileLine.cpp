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

// An interval reaching over several existing ones is set piece by piece, one existing interval
// at a time (a loop, so a filter of many intervals needs no deep recursion).
void ByFileLine::ByLine::set(const Interval& interval) {
    std::uint32_t a = interval.bounds.first;
    const std::uint32_t b = interval.bounds.last;
    for (;;) {
        const auto r = std::lower_bound(intervals_.begin(), intervals_.end(), a,
                                        [](const Interval& i, std::uint32_t l) { return i.bounds.last < l; });
        if (r == intervals_.end()) return;  // a complete partition always holds `a`
        const std::uint32_t pieceLast = r->bounds.last;
        if (pieceLast >= b) break;
        set_within(a, pieceLast, interval.on);
        a = pieceLast + 1;
    }
    set_within(a, b, interval.on);
}

// Sets a..b, which lies inside one existing interval r. Invariant kept by every step: the
// intervals cover 0..kEnd in order without gap or overlap, and a step that gives r's lines
// the flag of a neighbour joins them.
void ByFileLine::ByLine::set_within(std::uint32_t a, std::uint32_t b, bool f) {
    auto r = static_cast<std::size_t>(
        std::lower_bound(intervals_.begin(), intervals_.end(), a,
                         [](const Interval& i, std::uint32_t l) { return i.bounds.last < l; }) -
        intervals_.begin());
    if (r == intervals_.size()) return;
    const Bounds old = intervals_[r].bounds;
    if (intervals_[r].on == f) return;
    if (a == old.first && b == old.last) {
        intervals_[r].on = f;
        if (r > 0 && intervals_[r - 1].on == f) {
            intervals_[r - 1].bounds.last = old.last;
            intervals_.erase(intervals_.begin() + static_cast<std::ptrdiff_t>(r));
            --r;
        }
        if (r + 1 < intervals_.size() && intervals_[r + 1].on == f) {
            intervals_[r + 1].bounds.first = intervals_[r].bounds.first;
            intervals_.erase(intervals_.begin() + static_cast<std::ptrdiff_t>(r));
        }
    } else if (a == old.first) {
        if (r == 0 || intervals_[r - 1].on != f) {
            intervals_.insert(intervals_.begin() + static_cast<std::ptrdiff_t>(r), Interval{Bounds(a, b), f});
            ++r;
        } else {
            intervals_[r - 1].bounds.last = b;
        }
        intervals_[r].bounds.first = b + 1;
    } else if (b == old.last) {
        if (r + 1 < intervals_.size() && intervals_[r + 1].on == f)
            intervals_[r + 1].bounds.first = a;
        else
            intervals_.insert(intervals_.begin() + static_cast<std::ptrdiff_t>(r + 1), Interval{Bounds(a, b), f});
        intervals_[r].bounds.last = a - 1;
    } else {
        const bool rest = intervals_[r].on;
        intervals_.insert(intervals_.begin() + static_cast<std::ptrdiff_t>(r + 1),
                          {Interval{Bounds(a, b), f}, Interval{Bounds(b + 1, old.last), rest}});
        intervals_[r].bounds.last = a - 1;
    }
}

ByFileLine::ByFileLine(bool defaultOn) : default_(defaultOn) {}

std::string_view ByFileLine::base_name(std::string_view file) {
    const auto slash = file.find_last_of("/\\");
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

void ByFileLine::set(const std::string& file, const Bounds& bounds, bool on) {
    internal_set(std::string(base_name(file)), bounds, on);
}

void ByFileLine::internal_set(const std::string& baseName, const Bounds& bounds, bool on) {
    auto it = files_.find(baseName);
    if (it == files_.end()) it = files_.emplace(baseName, ByLine(default_)).first;
    it->second.set(ByLine::Interval{bounds, on});
}

bool ByFileLine::internal_get(std::string_view baseName, std::uint32_t line) const {
    const auto it = files_.find(baseName);
    return it == files_.end() ? default_ : it->second(line);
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
