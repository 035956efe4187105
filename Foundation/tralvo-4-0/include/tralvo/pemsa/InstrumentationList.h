// InstrumentationList.h — the scopes named in instrumentation list files.
//
// A list file names the scopes whose timings go to the statistics library, one entry line
// each: [team "/"] scope name ["=" level] ["#" comment]. Lines are data from outside: a line
// the reader does not accept yields no entry and is skipped, and print forms escape control
// characters.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <iosfwd>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

namespace Tralvo400::Pemsa {

struct TRALVO_API InstrumentationEntry {
    InstrumentationEntry();
    /// Empty texts become "UnknownScopeName", "UnknownMetricPrefix", "UnknownMetricName".
    InstrumentationEntry(std::string scopeName, std::string metricPrefix, std::string metricName,
                         std::uint16_t level, int kind);

    /// scope " (" [prefix ", "] metric [", " level] ")".
    void print(std::ostream& os) const;

    std::string scope_name;
    std::string metric_prefix;
    std::string metric_name;
    std::uint16_t level = 0;
    /// 0 plain, 1 from the section Backends, 2 from the section Frontends.
    int kind = 0;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const InstrumentationEntry& e);

/// Reads one entry line from `in`. On a line it does not accept (empty, a bad level, a name
/// ending in a separator) it marks `in` failed, leaves `entry` alone and returns false.
TRALVO_API bool read_entry(std::istream& in, InstrumentationEntry& entry);

/// The entries of the loaded list files by scope name, and the names of those files.
class TRALVO_API InstrumentationList {
public:
    /// Reads a list file (a Windows path): "#" starts a comment, a line "[Name]" starts a
    /// section (Backends and Frontends set the kind; a section's name and "|" go in front of
    /// each metric prefix), blank lines and rejected lines are skipped. A later entry of the
    /// same scope replaces an earlier one. A file that cannot be opened is skipped (false). A
    /// file whose reading stops before its end clears the whole list, entries of earlier
    /// files included; its name is still recorded.
    bool load(const std::string& path);
    /// Empties the entries and the names.
    void clear();

    InstrumentationList();
    InstrumentationList(const InstrumentationList& other);
    InstrumentationList& operator=(const InstrumentationList& other);
    ~InstrumentationList();

    /// The entries in scope-name order (byte-wise).
    std::vector<const InstrumentationEntry*> sorted() const;
    /// The entry of a scope, or null.
    const InstrumentationEntry* find(std::string_view scopeName) const;
    bool contains(std::string_view scopeName) const { return find(scopeName) != nullptr; }
    std::size_t size() const { return index_.size(); }
    /// The names of the files loaded, separated by ";".
    const std::string& names() const { return names_; }

private:
    void add(InstrumentationEntry&& entry);
    void addName(const std::string& path);

    // Entries live in a deque (their addresses never change) and are found through a hash
    // index whose keys view their own scope names: loading a list of thousands of scopes
    // then costs no tree walk and no second copy of each name.
    std::deque<InstrumentationEntry> entries_;
    std::unordered_map<std::string_view, InstrumentationEntry*> index_;
    std::string names_;
};

/// The list files the settings choose: each ";"-separated piece of Qo_TRACE_PEMSA_LST_FILES,
/// else Qo_TRACE_PEMSA_LST_FILE, each inside Qo_TRACE_PEMSA_LST_BASEDIR when that is set.
TRALVO_API std::vector<std::string> chosen_list_files();

/// Makes `list` the process's list (the statistics manager's), or none.
TRALVO_API void install_list(std::shared_ptr<const InstrumentationList> list);

}  // namespace Tralvo400::Pemsa

namespace Tralvo400 {

/// True when the process has a list and it names the scope.
TRALVO_API bool would_instrument(const std::string& scopeName);

}  // namespace Tralvo400
