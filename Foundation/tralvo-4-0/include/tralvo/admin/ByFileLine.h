// ByFileLine.h — a record filter by source file and line ranges.
//
// The filter maps base names of source files to line ranges switched on or off and answers a
// default flag for files it does not know. File names are reduced to their base name (text
// after the last "/" or "\") before they are stored or looked up, and compared byte-wise.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <unordered_map>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace Tralvo400::Admin {

class TRALVO_API ByFileLine {
public:
    /// Inclusive line numbers; kEnd stands for the end of the file.
    struct TRALVO_API Bounds {
        static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
        /// The smaller number becomes `first`.
        Bounds(std::uint32_t a, std::uint32_t b) : first(a < b ? a : b), last(a < b ? b : a) {}
        /// All lines.
        static Bounds all() { return Bounds(0, kEnd); }
        /// `first` unless 0, "-" unless a single line, `last` unless the end: 0..20 prints
        /// "-20", 10..end "10-", all lines "-"; a single line prints its number once.
        void print(std::ostream& os) const;
        bool operator==(const Bounds&) const = default;

        std::uint32_t first;
        std::uint32_t last;
    };

    /// The line ranges of one file: intervals in ascending order that cover every line without
    /// gap or overlap, no two neighbours with the same flag once a set has completed.
    class TRALVO_API ByLine {
    public:
        struct TRALVO_API Interval {
            Bounds bounds = Bounds::all();
            bool on = false;
            /// "+" or "-", then the bounds.
            void print(std::ostream& os) const;
            bool operator==(const Interval&) const = default;
        };

        /// All lines with `on`.
        explicit ByLine(bool on);
        /// The flag of the interval holding `line`.
        bool operator()(std::uint32_t line) const;
        /// The intervals separated by ",".
        void print(std::ostream& os) const;
        const std::vector<Interval>& intervals() const { return intervals_; }

    private:
        friend class ByFileLine;
        void set(const Interval& interval);
        std::vector<Interval> intervals_;
    };

    /// An empty filter answering `defaultOn` for every file.
    explicit ByFileLine(bool defaultOn);
    ByFileLine(const ByFileLine& other);
    ByFileLine& operator=(const ByFileLine& other);
    ByFileLine(ByFileLine&&) noexcept = default;
    ByFileLine& operator=(ByFileLine&&) noexcept = default;
    ~ByFileLine();

    /// Switches lines of a file on or off (the file first gets all lines with the default).
    void set(const std::string& file, const Bounds& bounds, bool on);
    /// Whether a line of a file passes.
    bool get(std::string_view file, std::uint32_t line) const { return internal_get(base_name(file), line); }
    /// The same for a name already reduced to its base name.
    bool internal_get(std::string_view baseName, std::uint32_t line) const;
    bool default_flag() const { return default_; }
    /// The files in name order with their lines.
    const std::map<std::string, ByLine, std::less<>>& files() const { return files_; }
    /// The lines of a file (a base name), or null when the filter does not know it.
    const ByLine* lines(std::string_view baseName) const;
    /// Each file as '"name":' and its lines, one per line, then "default:" and "+" or "-".
    void print(std::ostream& os) const;

    /// The text after the last "/" or "\".
    static std::string_view base_name(std::string_view file);

private:
    void internal_set(const std::string& baseName, const Bounds& bounds, bool on);

    void rebuildIndex();

    // The files in name order (printing walks them), and a hash index over the same entries:
    // the filter is filled once and then asked for every record, and a tree walk over names
    // that lie wherever the filling put them cost three times a compact map's lookup. The
    // index points into the tree's nodes, which never move; a copy builds its own.
    std::map<std::string, ByLine, std::less<>> files_;
    std::unordered_map<std::string_view, const ByLine*> index_;
    bool default_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const ByFileLine& filter);

}  // namespace Tralvo400::Admin
