// InstrumentationList.cpp — list entry lines, list files and the process's list.
#include <tralvo/Settings.h>
#include <tralvo/pemsa/InstrumentationList.h>
#include <tralvo/vevador/Pathname.h>

#include "Echo.h"

#include <platform/HostPath.h>
#include <platform/RegularFile.h>

#include <atomic>
#include <cctype>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <istream>
#include <sstream>
#include <ostream>
#include <string_view>

namespace Tralvo400::Pemsa {
namespace {

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can
// have.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isSeparator(char c) { return c == ':' || c == '|'; }

// The result is a view into the caller's text and must not outlive it. Text made only of blanks
// gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// An unsigned 16-bit decimal number with optional blanks around; blank text is 0.
bool parseLevel(std::string_view text, std::uint16_t& level) {
    text = trimmed(text);
    // Wider than the result so the range test can follow the arithmetic: value is at most 65535
    // before each step, so ten times that plus 9 still fits. "65535" passes, "65536" is refused at
    // its last digit, and level is left untouched on refusal.
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return false;
    }
    level = static_cast<std::uint16_t>(value);
    return true;
}

// Splits the metric name at its first run of two or more separators (the text before it goes
// to the team) and makes every other separator, single or run, one "|". False when the name
// ends in a separator.
bool splitMetric(std::string& metric, std::string& team) {
    // Traced on "A::B:C" with an empty team: "A" is collected, the double run moves it to team,
    // "B" follows, the single ':' becomes '|', and metric ends as "B|C". In "A::B::C" the second
    // double run no longer splits, so the result is the same.
    std::string out;
    bool split = false;
    std::size_t i = 0;
    while (i < metric.size()) {
        if (!isSeparator(metric[i])) {
            out += metric[i++];
            continue;
        }
        std::size_t end = i;
        while (end < metric.size() && isSeparator(metric[end])) ++end;
        // On this return metric is unchanged, but team may already have been extended, as with
        // "A::B:". A caller has to discard both.
        if (end == metric.size()) return false;
        if (end - i >= 2 && !split) {
            // The text before the first double run belongs to the team; scanning starts over.
            if (!team.empty()) team += '|';
            // Appended after any team already given, so team "T" and metric "A::B" make team "T|A"
            // and metric "B".
            team += out;
            out.clear();
            split = true;
        } else {
            out += '|';
        }
        i = end;
    }
    metric = out;
    return true;
}

// Swaps characters one for one, so lengths stay the same. '|' is kept because it separates the
// parts of the name; a ':' can still arrive here in the team text written before the slash.
void replaceUnsafe(std::string& text) {
    for (char& c : text)
        if (c == '<' || c == '>' || c == '"' || c == ':' || c == '\r' || c == '\n' || c == '=') c = '_';
}

// Replaced as a whole and never edited in place, so readers need no lock. Each reader holds its
// own reference while it searches.
std::atomic<std::shared_ptr<const InstrumentationList>> theList;

}  // namespace

InstrumentationEntry::InstrumentationEntry() = default;

// Empty texts get a placeholder, so an entry built here has no empty name. The default constructor
// gives no such promise.
InstrumentationEntry::InstrumentationEntry(std::string scopeName, std::string metricPrefix, std::string metricName,
                                           std::uint16_t lvl, int k)
    : scope_name(scopeName.empty() ? "UnknownScopeName" : std::move(scopeName)),
      metric_prefix(metricPrefix.empty() ? "UnknownMetricPrefix" : std::move(metricPrefix)),
      metric_name(metricName.empty() ? "UnknownMetricName" : std::move(metricName)),
      level(lvl),
      kind(k) {}

// Writes "scope (prefix, metric, level)". An empty prefix and a level of 0 are left out, so a
// level of 0 looks the same as no level.
void InstrumentationEntry::print(std::ostream& os) const {
    os << Echo::escaped(scope_name) << " (";
    if (!metric_prefix.empty()) os << Echo::escaped(metric_prefix) << ", ";
    os << Echo::escaped(metric_name);
    if (level != 0) os << ", " << level;
    os << ')';
}

std::ostream& operator<<(std::ostream& os, const InstrumentationEntry& e) {
    e.print(os);
    return os;
}

namespace {

// The line reader proper, over one line without its line break.
bool parseEntryLine(std::string_view rest, InstrumentationEntry& entry) {
    // Traced on "TeamA/Foo::bar=3": the team is "TeamA", the level 3 and the scope name
    // "Foo::bar"; splitting then gives prefix "TeamA|Foo" and metric "bar". The entry is assigned
    // only at the end, so a refused line leaves it as it was.
    if (rest.empty()) return false;
    // The comment is cut before the other searches, so a '/' or '=' inside it has no effect.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string team;
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        team.assign(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
    }
    std::uint16_t level = 0;
    // The last '=' counts, so a scope name may contain one itself: "a=b=7" gives scope "a=b" and
    // level 7.
    if (const auto eq = rest.rfind('='); eq != std::string_view::npos) {
        if (!parseLevel(rest.substr(eq + 1), level)) return false;
        rest = rest.substr(0, eq);
    }
    while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
    // A separate copy is split and cleaned, because the scope name must keep its original spelling
    // to match in find.
    std::string metric(rest);
    if (!splitMetric(metric, team)) return false;
    if (team.empty()) team = "UnknownTeam";
    replaceUnsafe(team);
    replaceUnsafe(metric);
    entry = InstrumentationEntry(std::string(rest), std::move(team), std::move(metric), level, 0);
    return true;
}

}  // namespace

// A line that cannot be parsed sets failbit just like the end of the input, so a read loop stops
// at the first bad line.
bool read_entry(std::istream& in, InstrumentationEntry& entry) {
    std::string line;
    if (!std::getline(in, line) || !parseEntryLine(line, entry)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

InstrumentationList::InstrumentationList() = default;
InstrumentationList::InstrumentationList(const InstrumentationList& other) { *this = other; }
InstrumentationList::~InstrumentationList() = default;

// The index holds pointers and views into this object's own entries, so copying it would leave it
// pointing into the other list. Each entry is added anew instead. The self-check is needed because
// clear would empty the source.
InstrumentationList& InstrumentationList::operator=(const InstrumentationList& other) {
    if (this != &other) {
        clear();
        for (const auto& e : other.entries_) add(InstrumentationEntry(e));
        names_ = other.names_;
    }
    return *this;
}

// One entry per scope name: a later one replaces the values of the earlier one, which keeps its
// place in the list.
void InstrumentationList::add(InstrumentationEntry&& entry) {
    if (const auto it = index_.find(entry.scope_name); it != index_.end()) {
        // Same scope: the kept name (and so the index key) stays as it is.
        InstrumentationEntry& kept = *it->second;
        kept.metric_prefix = std::move(entry.metric_prefix);
        kept.metric_name = std::move(entry.metric_name);
        kept.level = entry.level;
        kept.kind = entry.kind;
        return;
    }
    // The index keeps a pointer to this element and a view of its name, so entries_ must be a
    // container that does not move its elements when it grows.
    InstrumentationEntry& stored = entries_.emplace_back(std::move(entry));
    index_.emplace(std::string_view(stored.scope_name), &stored);
}

// Matches the exact name. The pointer belongs to the list and is invalid after clear or an
// assignment to the list.
const InstrumentationEntry* InstrumentationList::find(std::string_view scopeName) const {
    const auto it = index_.find(scopeName);
    return it == index_.end() ? nullptr : it->second;
}

// Sorts pointers, leaving the stored order alone. Names are unique, so the result does not depend
// on the order of adding.
std::vector<const InstrumentationEntry*> InstrumentationList::sorted() const {
    std::vector<const InstrumentationEntry*> all;
    all.reserve(entries_.size());
    for (const auto& e : entries_) all.push_back(&e);
    std::sort(all.begin(), all.end(), [](const auto* a, const auto* b) { return a->scope_name < b->scope_name; });
    return all;
}

// Adds to what the list already holds, so with several files the later one wins for a repeated
// scope. False means that the file could not be read; bad lines are skipped without notice.
bool InstrumentationList::load(const std::string& path) {
    // One read of the whole file, then lines split in memory. Only a regular file is read:
    // a FIFO or a device in its place is refused without waiting for it.
    std::string content;
    const std::uint32_t error = platform::readRegularFile(platform::toHostPath(std::string_view(path)), content);
    if (error == platform::kErrorInvalidData) {
        // This also drops entries from files loaded earlier into the same list. The call still
        // succeeds, with the file's name recorded.
        clear();  // stopped before its end: nothing read so far is trusted
        addName(path);
        return true;
    }
    if (error != platform::kErrorSuccess) return false;
    std::string section;
    std::string_view rest(content);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        // Without a final line break the remaining text is the last line. A carriage return before
        // the break counts as a blank and is trimmed later.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (const auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
        if (trimmed(text).empty()) continue;
        if (text.front() == '[') {
            // Whatever follows the bracket is ignored, and "[]" ends the current section. Without
            // a closing bracket the line is read as an ordinary entry.
            if (const auto close = text.find(']', 1); close != std::string_view::npos) {
                section.assign(text.substr(1, close - 1));
                continue;
            }
        }
        InstrumentationEntry entry;
        if (!parseEntryLine(text, entry)) continue;
        if (!section.empty()) {
            // Only these two section names give a kind of their own. Under "[Backends]",
            // "TeamA/Foo::bar" gets kind 1 and prefix "Backends|TeamA|Foo".
            entry.kind = section == "Backends" ? 1 : section == "Frontends" ? 2 : 0;
            entry.metric_prefix.insert(0, section + "|");
        }
        add(std::move(entry));
    }
    addName(path);
    return true;
}

void InstrumentationList::clear() {
    // Goes first because its keys are views into the names that entries_ owns.
    index_.clear();
    entries_.clear();
    names_.clear();
}

void InstrumentationList::addName(const std::string& path) {
    if (!names_.empty()) names_ += ';';
    names_ += path;
}

// The setting for several files wins over the one for a single file. Empty pieces are skipped, so
// "a;;b" gives a and b.
std::vector<std::string> chosen_list_files() {
    std::vector<std::string> files;
    const std::string& many = pemsa_lst_files();
    if (!many.empty()) {
        std::string_view rest(many);
        for (;;) {
            const auto semi = rest.find(';');
            const std::string_view piece = rest.substr(0, semi);
            if (!piece.empty()) files.emplace_back(piece);
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
    } else {
        files.push_back(pemsa_lst_file());
    }
    // Applied to the names from both settings, and only when a base folder is set.
    if (!pemsa_lst_basedir().empty())
        for (auto& f : files) f = VEVador400::Portable::Pathname(pemsa_lst_basedir(), f).as_file();
    return files;
}

// Lookups already running keep the old list alive until they finish. Installing null turns
// would_instrument false for every scope.
void install_list(std::shared_ptr<const InstrumentationList> list) { theList.store(std::move(list)); }

}  // namespace Tralvo400::Pemsa

namespace Tralvo400 {

bool would_instrument(const std::string& scopeName) {
    // Takes a reference of its own, so a list installed meanwhile cannot free this one during the
    // lookup.
    const auto list = Pemsa::theList.load();
    return list && list->contains(scopeName);
}

}  // namespace Tralvo400
