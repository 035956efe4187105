// ProductActionContextAdapter.cpp — the product commands of Perl actions in product sequences.
#include "ProductActionContextAdapter.h"

#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <array>
#include <cwctype>
#include <optional>
#include <vector>

namespace drevan {

namespace {

// Maps one character to one character by the C locale's rules, so the length never changes.
// Command words, feature ids and state words all pass through here before they are compared.
std::wstring lowerCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// The early return matters: for text that is only whitespace, first is npos and substr would
// throw. For " on " first is 1 and the last kept index is 2, so 2 characters are taken.
std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t\r\n\f\v");
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n\f\v") - first + 1);
}

// Works on any range of wide strings. The flag, not result.empty(), decides on the separator, so
// that a leading empty text keeps its place: {"", "b"} gives ";b".
template <typename Texts>
std::wstring joined(const Texts& texts) {
    std::wstring result;
    bool first = true;
    for (const auto& text : texts) {
        if (!first) result += L';';
        first = false;
        result += text;
    }
    return result;
}

// The texts of the feature states in replies.
std::wstring installedText(int value) {
    static const std::array<const wchar_t*, 6> names{L"Absent", L"Installed", L"Unknown_Instance",
                                                      L"Broken", L"CorruptInventory", L"Install_Incomplete"};
    // The value is the index into the table, so reordering the texts changes replies. The range
    // check comes first because the number arrives from the feature object; a negative or too
    // large one gets the fallback text.
    return value >= 0 && value < static_cast<int>(names.size()) ? names[value] : L"UnknownInstalledState";
}
std::wstring installingText(int value) {
    static const std::array<const wchar_t*, 6> names{L"NoChange", L"Install", L"Uninstall",
                                                      L"Unknown_Instance", L"Repair", L"Patch"};
    return value >= 0 && value < static_cast<int>(names.size()) ? names[value] : L"*** Unrecognized InstallingState ***";
}
std::wstring displayText(int value) {
    static const std::array<const wchar_t*, 3> names{L"Collapse", L"Expand", L"Hidden"};
    return value >= 0 && value < static_cast<int>(names.size()) ? names[value] : L"*** Unrecognized DisplayState ***";
}

// Ids, names, descriptions and folders come as pointers that may be null; null reads as the empty
// text.
std::wstring textOf(const std::shared_ptr<std::wstring>& text) { return text ? *text : std::wstring(); }

// The command's arguments by the count it takes; empty when the text does not fit (logged).
std::optional<std::vector<std::wstring>> commandArguments(const std::wstring& argString, int expected) {
    INSTALL_ASSERT(expected >= 0);
    if (expected == 0) {
        // A colon alone is enough to be refused: "@@getpropertyids:" fails although nothing
        // follows the colon.
        if (argString.find(L':') != std::wstring::npos) {
            InstallLog::Error(L"DoProductContextGetArgumentCommand(): Unexpected argument in command string: " + argString);
            return std::nullopt;
        }
        return std::vector<std::wstring>{};
    }
    std::vector<std::wstring> arguments;
    std::size_t colon = argString.find(L':');
    // At the top of each round, colon is the one in front of argument i.
    // "@@getfeatureinfo:F1:true" with two expected gives "F1" in round 0 and "true" in round 1.
    for (int i = 0; i < expected && colon != std::wstring::npos; ++i) {
        const std::size_t start = colon + 1;
        // The last argument is not searched for colons, so a path or format text may contain them:
        // "@@getvalue:a:b" yields the single argument "a:b". Nothing after the colon yields one
        // empty argument, which still counts.
        if (i + 1 == expected) {
            arguments.push_back(argString.substr(start));
            break;
        }
        colon = argString.find(L':', start);
        if (colon != std::wstring::npos) arguments.push_back(argString.substr(start, colon - start));
    }
    // Only too few arguments end up here, since surplus colons went into the last one.
    // "@@getfeatureinfo:F1" finds no second colon, stores nothing and is refused.
    if (static_cast<int>(arguments.size()) != expected) {
        InstallLog::Error(L"DoProductContextGetArgumentCommand(): Expecting " + std::to_wstring(expected) +
                          L" arguments in command string: " + argString);
        return std::nullopt;
    }
    return arguments;
}

// Depth first from `feature`, a feature before its children; ids compared in lower case.
std::shared_ptr<IFeatureInfo> findFeature(const std::shared_ptr<IFeatureInfo>& feature, const std::wstring& lowerId) {
    if (!feature) return nullptr;
    // Only the feature's own id is lowered here; the caller must pass lowerId already in lower
    // case or nothing with a capital will match. When ids differ only in case, the first one met
    // in the walk wins.
    if (lowerCase(textOf(feature->GetId())) == lowerId) return feature;
    if (const auto children = feature->GetChildren())
        for (const auto& child : *children)
            if (auto found = findFeature(child, lowerId)) return found;
    return nullptr;
}

// Lowers the id for findFeature and logs a miss, so the commands only have to test for null and
// reply with the empty text.
std::shared_ptr<IFeatureInfo> featureById(IProductContext& product, const std::wstring& id, const std::wstring& argString) {
    auto feature = findFeature(product.GetRootFeature(), lowerCase(id));
    if (!feature) InstallLog::Error(L"No feature found with id " + id + L".  argString: " + argString);
    return feature;
}

bool readsAsTrue(const std::wstring& text) {
    // Surrounding whitespace and case are ignored, so " Yes " is true. Any other word, and the
    // empty text, is false.
    const std::wstring word = lowerCase(trimmed(text));
    return word == L"true" || word == L"yes" || word == L"on" || word == L"1";
}

// Expects a lower case word and does not trim it, so "install " with a trailing space is not
// recognized. Fewer states can be requested than installingText can report: there is no word for
// Unknown_Instance or Patch.
std::optional<InstallingState> installingStateOf(const std::wstring& lowerWord) {
    if (lowerWord == L"nochange") return InstallingState::NoChange;
    if (lowerWord == L"install") return InstallingState::Install;
    if (lowerWord == L"uninstall") return InstallingState::Uninstall;
    if (lowerWord == L"repair") return InstallingState::Repair;
    return std::nullopt;
}

// The commands: the number of arguments each takes and how it replies.
using Command = std::wstring (*)(IProductContext&, const std::vector<std::wstring>&, const std::wstring&);
// The count is checked by commandArguments before run is called, so a command may index args up to
// that count without a check. As run is a plain function pointer, the lambdas cannot capture; they
// get all they need as parameters.
struct CommandEntry {
    const wchar_t* word;
    int arguments;
    Command run;
};

// Words must be written in lower case here, because the looked-up word is lowered and then
// compared exactly. The array size has to grow with each new entry.
const std::array<CommandEntry, 10> kCommands{{
    {L"getpropertyids", 0,
     [](IProductContext& product, const std::vector<std::wstring>&, const std::wstring&) {
         const auto ids = product.getPropertyIds();
         return ids ? joined(*ids) : std::wstring();
     }},
    {L"getvalue", 1,
     [](IProductContext& product, const std::vector<std::wstring>& args, const std::wstring&) {
         return product.getValue(args[0]);
     }},
    {L"getdiskcost", 0,
     [](IProductContext& product, const std::vector<std::wstring>&, const std::wstring&) {
         std::vector<std::wstring> entries;
         // Null entries are left out. The others become folder=size pairs, for example
         // "/opt=1024;/var=2048".
         if (const auto cost = product.GetDiskCost())
             for (const auto& info : *cost)
                 if (info) entries.push_back(textOf(info->folder) + L"=" + std::to_wstring(info->size));
         return joined(entries);
     }},
    {L"formatstring", 1,
     [](IProductContext& product, const std::vector<std::wstring>& args, const std::wstring&) {
         // As the last argument keeps its colons, "@@formatstring:C:\dir" formats "C:\dir" as a
         // whole.
         return product.FormatString(args[0], L"");
     }},
    {L"getrootfeatureid", 0,
     [](IProductContext& product, const std::vector<std::wstring>&, const std::wstring&) {
         const auto root = product.GetRootFeature();
         return root ? textOf(root->GetId()) : std::wstring();
     }},
    {L"getfeaturename", 1,
     [](IProductContext& product, const std::vector<std::wstring>& args, const std::wstring& argString) {
         const auto feature = featureById(product, args[0], argString);
         return feature ? textOf(feature->GetName()) : std::wstring();
     }},
    {L"getfeaturedescription", 1,
     [](IProductContext& product, const std::vector<std::wstring>& args, const std::wstring& argString) {
         const auto feature = featureById(product, args[0], argString);
         return feature ? textOf(feature->GetDescription()) : std::wstring();
     }},
    {L"getfeaturechildren", 1,
     [](IProductContext& product, const std::vector<std::wstring>& args, const std::wstring& argString) {
         const auto feature = featureById(product, args[0], argString);
         std::vector<std::wstring> ids;
         // Lists direct children only. A null child stays as an empty id, so positions in the
         // reply match those in the child list.
         if (feature)
             if (const auto children = feature->GetChildren())
                 for (const auto& child : *children) ids.push_back(child ? textOf(child->GetId()) : std::wstring());
         return joined(ids);
     }},
    {L"getfeatureinfo", 2,
     [](IProductContext& product, const std::vector<std::wstring>& args, const std::wstring& argString) {
         const auto feature = featureById(product, args[0], argString);
         if (!feature) return std::wstring();
         // IsEnabled is asked only when the second argument reads as true; otherwise the last
         // field is "true" without looking at the feature.
         const bool enabled = readsAsTrue(args[1]) ? feature->IsEnabled() : true;
         // Four fields in fixed order: installed state, installing state, display, enabled. Values
         // 1, 0 and 1 with an enabled feature give "Installed;NoChange;Expand;true".
         return installedText(feature->GetInstalledState()) + L";" + installingText(feature->GetInstallingState(true)) +
                L";" + displayText(static_cast<int>(feature->GetDisplay())) + L";" + (enabled ? L"true" : L"false");
     }},
    {L"setinstallingstate", 2,
     [](IProductContext& product, const std::vector<std::wstring>& args, const std::wstring& argString) {
         const auto feature = featureById(product, args[0], argString);
         if (!feature) return std::wstring();
         const std::wstring word = lowerCase(args[1]);
         // An unknown word leaves the feature as it was. The reply is empty either way, so a
         // script cannot tell the outcome from it; only the log shows the failure.
         if (const auto state = installingStateOf(word)) {
             feature->SetInstallingState(*state);
         } else {
             InstallLog::Error(L"DoProductContextGetArgumentCommand(): command string: " + argString);
             InstallLog::Error(L"DoProductContextGetArgumentCommand(): Unrecognized installing state string: " + word);
             InstallLog::Error(L"DoProductContextGetArgumentCommand(): expecting nochange, install, uninstall, or repair");
         }
         return std::wstring();
     }},
}};

}  // namespace

std::shared_ptr<std::wstring> ProductActionContextAdapter::GetArgument(const std::wstring& name) {
    // This test is the same as the assertion in DoProductContextGetArgumentCommand, so a name
    // passed on from here always meets it. A bare "@@" goes to the product context as an ordinary
    // name.
    if (name.size() > 2 && name[0] == L'@' && name[1] == L'@') return DoProductContextGetArgumentCommand(*product_, name);
    return product_->GetArgument(name);
}

std::shared_ptr<std::wstring> DoProductContextGetArgumentCommand(IProductContext& product, const std::wstring& argString) {
    INSTALL_ASSERT_MSG(argString.length () > 2 && argString.at(0) == '@' && argString.at(1) == '@',
                       L"Invalid argString: " + argString);
    // Cuts at the first colon, then drops the "@@": "@@GetValue:Path" becomes "@@GetValue", then
    // "getvalue". With no colon, find gives npos and the whole text is kept.
    const std::wstring word = lowerCase(argString.substr(0, argString.find(L':')).substr(2));
    for (const auto& command : kCommands) {
        if (word != command.word) continue;
        const auto arguments = commandArguments(argString, command.arguments);
        if (!arguments) return nullptr;
        // The reply is wrapped even when empty, which keeps "ran, nothing to say" apart from the
        // null that stands for a command that did not run.
        return std::make_shared<std::wstring>(command.run(product, *arguments, argString));
    }
    InstallLog::Error(L"DoProductContextGetArgumentCommand(): Unrecognized argument command string: " + argString);
    return nullptr;
}

}  // namespace drevan
