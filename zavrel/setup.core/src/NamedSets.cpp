// NamedSets.cpp — the named set actions and the serialized form they share.
#include "NamedSets.h"

#include <zavrel/setupcore/Sketto.h>

#include "ActionFrame.h"

#include <optional>
#include <utility>

namespace sketto {

// Stores named sets of strings in a single property as text such as "a:1,2;b:3", with ";" between
// sets, ":" after a name and "," between values. The actions that add or remove a set parse the
// text into a map, change it and write the whole map back to a property; a third action merges all
// sets into one list of distinct values. Parsing logs and skips malformed pieces, so one bad piece
// does not cost the others. The comparison here orders strings by their UTF-16 units, and a string
// that is a prefix of another comes first.
bool OrdinalLess::operator()(const std::wstring& a, const std::wstring& b) const {
    // wchar_t holds whole code points here; compare as the UTF-16 code units would order.
    auto unit = [](wchar_t c) -> std::uint32_t {
        // For U+1F600 the lead surrogate is 0xD800 + (0xF600 >> 10) = 0xD83D, so it sorts before
        // U+FF5E although its code point is larger.
        const auto v = static_cast<std::uint32_t>(c);
        // Characters above the basic plane are a surrogate pair (0xD800..0xDBFF first), which
        // sorts below 0xE000..0xFFFF.
        return v > 0xFFFF ? 0xD800 + ((v - 0x10000) >> 10) : v;
    };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const std::uint32_t ua = unit(a[i]), ub = unit(b[i]);
        if (ua != ub) return ua < ub;
        return a[i] < b[i];  // same lead surrogate: the code point order is the trail order
    }
    return a.size() < b.size();
}

// An empty text gives no pieces at all, but a separator always has a piece on both sides: "a,,b"
// gives "a", "" and "b", and "a," gives "a" and "".
std::vector<std::wstring> SplitKeepingEmpty(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::wstring::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// Repeated values collapse into one, and a stray comma adds an empty string: "1,1,2," becomes the
// three values "", "1" and "2". An empty text gives an empty set.
NamedSet WStringToSet(const std::wstring& text) {
    NamedSet values;
    for (auto& piece : SplitKeepingEmpty(text, L',')) values.insert(std::move(piece));
    return values;
}

namespace {

// Reads one "name:values" piece. "a:" is valid and names an empty set, whereas "a" without a colon
// is refused.
std::optional<std::pair<std::wstring, NamedSet>> WStringToNamedSet(const std::wstring& piece, ILogger& log) {
    if (piece.find(L':') == std::wstring::npos) {
        log.LogMessage(Severity::Error, L"WStringToNamedSet: List item missing label delimiter: |" + piece + L"|");
        return std::nullopt;
    }
    const auto parts = SplitKeepingEmpty(piece, L':');
    const std::wstring values = parts.size() > 1 ? parts[1] : std::wstring();
    return std::make_pair(parts.empty() ? std::wstring() : parts[0], WStringToSet(values));
}

}  // namespace

NamedSetMap WStringToNamedSetMap(const std::wstring& text, ILogger& log) {
    NamedSetMap map;
    for (const auto& piece : SplitKeepingEmpty(text, L';')) {
        auto named = WStringToNamedSet(piece, log);
        // Catches a piece without a colon, which has been logged once already, and one without a
        // name such as ":1,2". A trailing ";" ends up here too, because it leaves an empty last
        // piece.
        if (!named || named->first.empty()) {
            log.LogMessage(Severity::Error, L"WStringToNamedSetMap: Empty token");
            continue;
        }
        // When a name occurs twice the later set replaces the earlier: "a:1;a:2" gives only "2"
        // for "a".
        map[named->first] = std::move(named->second);
    }
    return map;
}

std::wstring NamedSetMapToWString(const NamedSetMap& map, ILogger& log) {
    std::wstring text;
    bool first = true;
    for (const auto& [name, values] : map) {
        if (name.empty()) {
            log.LogMessage(Severity::Error, L"NamedSetMapToWString: Set has no name");
            continue;
        }
        if (!first) text += L';';
        // Cleared only once a set is really written, so that a skipped nameless set leaves no
        // stray ";" at the start.
        first = false;
        text += name;
        // The colon is written for an empty set as well, since the parser would reject a name
        // without one.
        text += L':';
        bool firstValue = true;
        for (const auto& value : values) {
            if (!firstValue) text += L',';
            firstValue = false;
            text += value;
        }
    }
    return text;
}

std::wstring UnifiedNamedSetMapToWString(const NamedSetMap& map, const std::wstring& delimiter) {
    // Collecting into one set first removes values shared between sets: "a:1,2;b:2,3" with ","
    // gives "1,2,3".
    NamedSet all;
    for (const auto& entry : map) all.insert(entry.second.begin(), entry.second.end());
    std::wstring text;
    bool first = true;
    for (const auto& value : all) {
        if (!first) text += delimiter;
        first = false;
        text += value;
    }
    return text;
}

}  // namespace sketto

using namespace sketto;

extern "C" std::int32_t AddNamedSetToMap(std::shared_ptr<IActionContext> context) {
    return RunAction(L"AddNamedSetToMap", context, [](IActionContext& c) -> std::int32_t {
        const std::wstring serializedMap = ReadArgument(c, L"SerializedNamedSetMap");
        const std::wstring contents = ReadArgument(c, L"SerializedSetContents");
        const std::wstring setName = ReadArgument(c, L"SetName");
        // A delimiter inside the name would not survive the round trip: a set called "x;y" would
        // be read back as two pieces.
        if (setName.empty() || setName.find_first_of(L",;:") != std::wstring::npos) {
            LogError(c, L"AddNamedSetToMap: setName cannot be an empty string or contain any reserved delmiters.");
            return ActionResult::Failed;
        }
        NamedSetMap map = WStringToNamedSetMap(serializedMap, c);
        if (map.count(setName) != 0) LogInfo(c, L"AddNamedSetToMap: set with name " + setName + L" already exists.");
        // An existing set of that name is replaced, not merged; the log line above is the only
        // sign of it.
        map[setName] = WStringToSet(contents);
        c.SetProperty(L"SerializedNamedSetMapProperty", NamedSetMapToWString(map, c));
        return ActionResult::Success;
    });
}

extern "C" std::int32_t RemoveNamedSetFromMap(std::shared_ptr<IActionContext> context) {
    return RunAction(L"RemoveNamedSetFromMap", context, [](IActionContext& c) -> std::int32_t {
        const std::wstring serializedMap = ReadArgument(c, L"SerializedNamedSetMap");
        const std::wstring setName = ReadArgument(c, L"SetName");
        NamedSetMap map = WStringToNamedSetMap(serializedMap, c);
        const bool removed = map.erase(setName) != 0;
        if (!removed) LogError(c, L"RemoveNamedSetFromMap: Set with name " + setName + L" not found in NamedSetMap.");
        // Written even when nothing was removed, so the output property holds the parsed map also
        // when the action answers Failed.
        c.SetProperty(L"SerializedNamedSetMapProperty", NamedSetMapToWString(map, c));
        return removed ? ActionResult::Success : ActionResult::Failed;
    });
}

extern "C" std::int32_t GetUnifiedSetValues(std::shared_ptr<IActionContext> context) {
    return RunAction(L"GetUnifiedSetValues", context, [](IActionContext& c) -> std::int32_t {
        const std::wstring serializedMap = ReadArgument(c, L"SerializedNamedSetMap");
        std::wstring delimiter = ReadArgument(c, L"OutputDelimiter");
        const NamedSetMap map = WStringToNamedSetMap(serializedMap, c);
        if (delimiter.empty()) {
            // Leaving the argument out means a comma, the same separator the serialized form uses
            // between values.
            delimiter = L",";
        } else if (delimiter.size() > 1) {
            LogError(c, L"UnifiedNamedSetMapToWString: OutputDelimiter must be exactly one character.");
            delimiter.clear();
        }
        c.SetProperty(L"UnifiedSetValuesProperty", UnifiedNamedSetMapToWString(map, delimiter));
        return ActionResult::Success;
    });
}
