// MetabaseActions.cpp — the web server configuration of the product's web applications: one
// configuration entry per action call, written to the metabase on IIS 6 and earlier, turned into
// appcmd.exe command lines on IIS 7 and later.
//
// Result: 0 when the entry was configured (or removed) and every tool it needed ran and answered
// 0; 1 when the metabase, the registry or a tool failed, or the entry was malformed. A failure
// is logged where it happens and the remaining steps still run (the metabase is saved and the
// collected commands run), so one bad step leaves as little undone as possible.
//
// Web applications, handler mappings and restriction list entries on IIS 7 and later: each is
// created only when it does not exist; one that exists and was not created by this product
// (appcmd answers 183, "already exists") is left as it is. What the product created is recorded
// in the registry below the installer key ("WebApplications" by "<site>/<application>",
// "HandlerMappings" by "<site>/<application>|<handler name>", "WebServiceRestrictions" by the
// extension's path), and only that is removed at uninstall.
//
// Metabase values on IIS 6: the first install records what the key held of each value it writes
// ("MetabaseValues"); removal deletes only what the product created and puts back a value, or a
// list text, that the install replaced. A web application that existed before keeps its key
// type and path.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ActionGuard.h"
#include "ConfigurationRecords.h"
#include "IISCommands.h"
#include "MetabaseHandler.h"
#include "RedistRun.h"

#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/SystemQueries.h>

#include <platform/Environment.h>
#include <platform/ShortPath.h>

#include <cwchar>

namespace {

using uncategorized::CMetabaseHandler;

constexpr std::uint32_t kIdentifierPath = 3001;
constexpr std::uint32_t kIdentifierScriptMaps = 6014;
constexpr std::uint32_t kIdentifierMimeMap = 6015;
constexpr std::uint32_t kIdentifierRestrictionList = 2168;
constexpr std::size_t kScriptMapThreshold = 34;
constexpr const wchar_t* kVirtualDirectoryKeyType = L"IIsWebVirtualDir";
constexpr const wchar_t* kDefaultRestrictionDescription = L"_Vormil_";
constexpr unsigned long kAppcmdAlreadyExists = 183;
constexpr unsigned long kAppcmdNotFound = 1168;

/// The arguments of one configuration entry, in the order they are read.
struct Entry {
    std::wstring name;  // `Metabase`: for the log only
    std::wstring aspNet1LibraryPath;
    std::wstring aspNetRegIisPath;
    std::wstring websitePort;
    std::wstring websitePrefix;
    std::wstring websiteName;
    std::wstring metakey;
    std::uint32_t identifier = 0;
    std::uint32_t attributes = 0;
    std::uint32_t userType = 0;
    std::uint32_t dataType = 0;
    std::wstring data;
    std::uint32_t aspNetSelection = 0;  // `TazzleAttributes`
};

/// The C library's _wtoi: leading blanks, a sign and the leading digits; 0 when there are none.
std::uint32_t number(const std::wstring& text) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::wcstol(text.c_str(), nullptr, 10)));
}

Entry readEntry(const std::shared_ptr<IActionContext>& c) {
    Entry e;
    e.name = GetCStringArg(c, L"Metabase").str();
    e.aspNet1LibraryPath = GetCStringArg(c, L"ASPDOTNET_1_DLLPATH").str();
    e.aspNetRegIisPath = GetCStringArg(c, L"ASPDOTNET_REGIISPATH").str();
    e.websitePort = GetCStringArg(c, L"WEBSITE_PORT").str();
    e.websitePrefix = GetCStringArg(c, L"WebsitePrefix").str();
    e.websiteName = GetCStringArg(c, L"WEBSITE_NAME").str();
    e.metakey = GetCStringArg(c, L"Metakey").str();
    e.identifier = number(GetCStringArg(c, L"Identifier").str());
    e.attributes = number(GetCStringArg(c, L"Attributes").str());
    e.userType = number(GetCStringArg(c, L"UserType").str());
    e.dataType = number(GetCStringArg(c, L"DataType").str());
    e.data = GetCStringArg(c, L"Data").str();
    e.aspNetSelection = number(GetCStringArg(c, L"TazzleAttributes").str());
    return e;
}

std::wstring entryLine(const wchar_t* format, const std::wstring& name) {
    std::wstring line = format;
    const std::size_t at = line.find(L"%s");
    if (at != std::wstring::npos) line.replace(at, 2, name);
    return line;
}

/// Runs one tool command and waits for it. A tool that cannot start fails the step (logged at
/// Error); so does one that answers other than 0, unless the caller takes the exit code
/// (`exitCodeOut`) to judge it itself.
bool runTool(const std::shared_ptr<IActionContext>& c, const std::wstring& command, unsigned long* exitCodeOut = nullptr) {
    const uncategorized::RedistRun run = uncategorized::RunRedistWaited(c, command, true);
    if (!run.started) {
        LogError(c, L"TazzleMetabase: could not start " + command + L" (error " + std::to_wstring(run.startError) + L")");
        return false;
    }
    if (exitCodeOut != nullptr) *exitCodeOut = run.exitCode;
    if (run.exitCode != 0 && exitCodeOut == nullptr) {
        LogError(c, L"TazzleMetabase: " + command + L" answered " + std::to_wstring(run.exitCode));
        return false;
    }
    return true;
}

/// An appcmd change whose goal may hold already: adding what is there (183, already exists) or
/// removing what is not (1168, not found) is not a failure.
bool runAppcmdChange(const std::shared_ptr<IActionContext>& c, const std::wstring& command, bool add) {
    unsigned long exitCode = 0;
    if (!runTool(c, command, &exitCode)) return false;
    if (exitCode == 0) return true;
    if (exitCode == (add ? kAppcmdAlreadyExists : kAppcmdNotFound)) {
        LogMessage(c, command + L" answered " + std::to_wstring(exitCode) + (add ? L": it is there already." : L": it is gone already."));
        return true;
    }
    LogError(c, L"TazzleMetabase: " + command + L" answered " + std::to_wstring(exitCode));
    return false;
}

std::wstring shortFormOf(const std::shared_ptr<IActionContext>& c, const std::wstring& path, const wchar_t* errorLine) {
    if (path.find(L' ') == std::wstring::npos) return path;
    std::wstring shortPath;
    if (const std::uint32_t error = platform::shortPathName(path, shortPath); error != 0) {
        std::wstring line = errorLine;
        line.replace(line.find(L"%d"), 2, std::to_wstring(error));
        LogMessage(c, line);
        return path;
    }
    return shortPath;
}

/// The appcmd element syntax quotes its values with "'": a value holding one would end it early.
bool fitsElement(const std::shared_ptr<IActionContext>& c, const wchar_t* action, std::initializer_list<std::wstring> values) {
    for (const auto& value : values) {
        if (value.find(L'\'') != std::wstring::npos) {
            LogError(c, std::wstring(action) + L": the value '" + value + L"' holds a ' that appcmd cannot take; nothing run.");
            return false;
        }
    }
    return true;
}

/// The data's fields, each logged as "<action> sMetadata_<identifier>[<i>] = <field>".
std::vector<std::wstring> loggedFields(const std::shared_ptr<IActionContext>& c, const std::wstring& prefix,
                                       const std::wstring& data, const wchar_t* separators, std::size_t count) {
    auto fields = uncategorized::SplitMetadataFields(data, separators, count);
    for (std::size_t i = 0; i < fields.size(); ++i) LogMessage(c, prefix + L"[" + std::to_wstring(i) + L"] = " + fields[i]);
    return fields;
}

bool appcmdPath(const std::shared_ptr<IActionContext>& c, std::wstring& path) {
    const auto windows = platform::getEnvironmentVariable(L"windir");
    if (!windows || windows->empty()) {
        LogError(c, L"TazzleMetabase: the Windows folder (windir) is not set; appcmd.exe cannot be found.");
        return false;
    }
    path = uncategorized::AppcmdPath(*windows);
    return true;
}

// The applications this product created, by "<site>/<application>" (data: the physical path).
const uncategorized::ConfigurationRecords& ownedApplications() {
    static const uncategorized::ConfigurationRecords records(L"WebApplications");
    return records;
}

// The metabase values this product wrote, by "<metakey>|<identifier>" (lists: "|<key>" added):
// "created", or what was there before ("<type>|<attributes>|<user type>|<data>" for a whole
// value, "5|<text>" for the list text an entry replaced).
const uncategorized::ConfigurationRecords& metabaseValues() {
    static const uncategorized::ConfigurationRecords records(L"MetabaseValues");
    return records;
}

constexpr const wchar_t* kCreated = L"created";

// The handler mappings this product added, by "<site>/<application>|<handler name>".
const uncategorized::ConfigurationRecords& ownedHandlerMappings() {
    static const uncategorized::ConfigurationRecords records(L"HandlerMappings");
    return records;
}

// The restriction list entries this product added, by the extension's path.
const uncategorized::ConfigurationRecords& ownedRestrictions() {
    static const uncategorized::ConfigurationRecords records(L"WebServiceRestrictions");
    return records;
}

/// Adds or removes one element of an appcmd collection that the product owns only when it
/// added it. Install: an element added is recorded; one that is there already (183) and not
/// recorded is somebody else's and is left alone. Removal: only a recorded element is removed,
/// and its record goes with it.
bool runOwnedElementChange(const std::shared_ptr<IActionContext>& c, const wchar_t* action,
                           const uncategorized::ConfigurationRecords& records, const std::wstring& name,
                           const std::wstring& command, bool install) {
    const bool owned = records.Find(name).has_value();
    if (!install) {
        if (!owned) {
            LogMessage(c, std::wstring(action) + L": '" + name + L"' was not added by this product; it is left in place.");
            return true;
        }
        if (!runAppcmdChange(c, command, false)) return false;
        if (records.Forget(name)) return true;
        LogError(c, std::wstring(action) + L": could not drop the record of '" + name + L"'");
        return false;
    }
    unsigned long exitCode = 0;
    if (!runTool(c, command, &exitCode)) return false;
    if (exitCode == kAppcmdAlreadyExists) {
        if (!owned)
            LogWarning(c, std::wstring(action) + L": '" + name + L"' exists already; it is left as it is and kept at uninstall.");
        return true;
    }
    if (exitCode != 0) {
        LogError(c, L"TazzleMetabase: " + command + L" answered " + std::to_wstring(exitCode));
        return false;
    }
    if (owned || records.Record(name, kCreated)) return true;
    LogError(c, std::wstring(action) + L": could not record '" + name + L"' as added by this product");
    return false;
}

bool IIS7WebApplication(const std::shared_ptr<IActionContext>& c, bool install, const std::wstring& site,
                        const std::wstring& physicalPath, const std::wstring& application) {
    LogMessage(c, L"IIS7WebApplication begin");
    LogMessage(c, L"sWebApplication     = " + application);
    LogMessage(c, L"sPhysicalPath     = " + physicalPath);
    std::wstring appcmd;
    if (!appcmdPath(c, appcmd)) return false;
    const std::wstring name = site + L"/" + application;
    const bool owned = ownedApplications().Find(name).has_value();
    bool ok = true;
    if (!install) {
        if (!owned) {
            LogMessage(c, L"IIS7WebApplication: '" + name + L"' was not created by this product; it is left in place.");
        } else if (runAppcmdChange(c, uncategorized::RemoveWebApplicationCommand(appcmd, site, application), false)) {
            ok = ownedApplications().Forget(name);
            if (!ok) LogError(c, L"IIS7WebApplication: could not drop the record of '" + name + L"'");
        } else {
            ok = false;
        }
        LogMessage(c, L"IIS7WebApplication ends");
        return ok;
    }
    // Our own application from an earlier run is made anew; anybody else's is never removed.
    if (owned) ok = runAppcmdChange(c, uncategorized::RemoveWebApplicationCommand(appcmd, site, application), false);
    unsigned long exitCode = 0;
    if (!runTool(c, uncategorized::AddWebApplicationCommand(appcmd, site, application, physicalPath), &exitCode)) {
        ok = false;
    } else if (exitCode == kAppcmdAlreadyExists && !owned) {
        LogWarning(c, L"IIS7WebApplication: '" + name + L"' exists already; it is left as it is and kept at uninstall.");
    } else if (exitCode != 0) {
        LogError(c, L"IIS7WebApplication: adding '" + name + L"' answered " + std::to_wstring(exitCode));
        ok = false;
    } else {
        if (!ownedApplications().Record(name, physicalPath)) {
            LogError(c, L"IIS7WebApplication: could not record '" + name + L"' as created by this product");
            ok = false;
        }
        ok = runTool(c, uncategorized::ApplicationPoolCommand(appcmd, site, application)) && ok;
    }
    LogMessage(c, L"IIS7WebApplication ends");
    return ok;
}

bool IIS7HandlerMappings(const std::shared_ptr<IActionContext>& c, bool install, const std::wstring& site,
                         const std::wstring& application, const std::wstring& data) {
    LogMessage(c, L"IIS7HandlerMappings begin");
    LogMessage(c, L"sIIS7WebSiteName = " + site);
    LogMessage(c, L"sWebApplication  = " + application);
    LogMessage(c, L"sData            = " + data);
    std::wstring appcmd;
    if (!appcmdPath(c, appcmd)) return false;
    const auto fields = loggedFields(c, L"IIS7HandlerMappings sMetadata_6014", data, L",;", 4);
    if (fields[3].empty()) {
        LogMessage(c, L"IIS7HandlerMappings end because of empty name.");
        return true;
    }
    const std::wstring processor = shortFormOf(c, fields[1], L"IIS7HandlerMappings ::GetShortPathName error (%d)");
    if (!fitsElement(c, L"IIS7HandlerMappings", {fields[3], fields[0], processor})) return false;
    const std::wstring command =
        uncategorized::HandlerMappingCommand(appcmd, site, application, install, fields[3], fields[0], processor);
    LogMessage(c, L"cmdLine  = " + command);
    const bool ok = runOwnedElementChange(c, L"IIS7HandlerMappings", ownedHandlerMappings(),
                                          site + L"/" + application + L"|" + fields[3], command, install);
    LogMessage(c, L"IIS7HandlerMappings end");
    return ok;
}

bool IIS7WebServiceRestriction(const std::shared_ptr<IActionContext>& c, bool install, const std::wstring& data) {
    LogMessage(c, L"IIS7WebServiceRestriction begin");
    LogMessage(c, L"sData            = " + data);
    std::wstring appcmd;
    if (!appcmdPath(c, appcmd)) return false;
    const auto fields = loggedFields(c, L"IIS7WebServiceRestriction sMetadata_2168", data, L",", 5);
    std::wstring description = !fields[4].empty() ? fields[4] : !fields[3].empty() ? fields[3] : kDefaultRestrictionDescription;
    for (auto& ch : description)
        if (ch == L' ') ch = L'_';
    const std::wstring path = shortFormOf(c, fields[1], L"IIS7WebServiceRestriction ::GetShortPathName error (%d)");
    if (!fitsElement(c, L"IIS7WebServiceRestriction", {description, path})) return false;
    const std::wstring command = uncategorized::RestrictionCommand(appcmd, install, description, path);
    LogMessage(c, L"cmdLine  = " + command);
    const bool ok = runOwnedElementChange(c, L"IIS7WebServiceRestriction", ownedRestrictions(), path, command, install);
    LogMessage(c, L"IIS7WebServiceRestriction end");
    return ok;
}

/// What the key holds of the entry's value before the first install writes it: "created"
/// when nothing, else its type, attributes, user type and data.
std::wstring priorWholeValue(CMetabaseHandler& handler, const Entry& e) {
    std::uint32_t attributes = 0, userType = 0, number = 0;
    std::wstring text;
    if (e.dataType == platform::metabase::DWordData && handler.GetDWord(e.metakey, e.identifier, number, attributes, userType))
        text = std::to_wstring(number);
    else if (e.dataType != platform::metabase::StringData || !handler.GetString(e.metakey, e.identifier, text, attributes, userType))
        return kCreated;
    return std::to_wstring(e.dataType) + L"|" + std::to_wstring(attributes) + L"|" + std::to_wstring(userType) + L"|" + text;
}

/// Puts a recorded earlier value back; false when the record is not one.
bool restoreWholeValue(CMetabaseHandler& handler, const Entry& e, const std::wstring& record) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t bar = record.find(L'|', start);
        if (bar == std::wstring::npos) return false;
        parts.push_back(record.substr(start, bar - start));
        start = bar + 1;
    }
    const std::wstring data = record.substr(start);
    const std::uint32_t type = number(parts[0]), attributes = number(parts[1]), userType = number(parts[2]);
    if (type == platform::metabase::DWordData) return handler.SetDWord(e.metakey, e.identifier, attributes, userType, number(data));
    if (type == platform::metabase::StringData) return handler.SetString(e.metakey, e.identifier, attributes, userType, data);
    return false;
}

/// A DWORD or string entry through a handler of its own. True when written (or removed). A
/// value the key held before the first install is put back at removal instead of deleted.
bool processWholeValue(const std::shared_ptr<IActionContext>& c, const Entry& e, bool install) {
    CMetabaseHandler handler;
    if (!handler.Init()) {
        LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; Could not initialize metabase for entry! Skipping..", e.name));
        return false;
    }
    const std::wstring recordName = e.metakey + L"|" + std::to_wstring(e.identifier);
    const std::optional<std::wstring> record = metabaseValues().Find(recordName);
    bool done = false;
    if (install) {
        if (!record && !metabaseValues().Record(recordName, priorWholeValue(handler, e))) {
            LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; could not record what the key held before!", e.name));
            return false;
        }
        done = e.dataType == platform::metabase::DWordData
                   ? handler.SetDWord(e.metakey, e.identifier, e.attributes, e.userType, number(e.data))
                   : handler.SetString(e.metakey, e.identifier, e.attributes, e.userType, e.data);
        if (!done) LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; failed to set data!", e.name));
    } else {
        const bool existedBefore = record && *record != kCreated;
        done = existedBefore ? restoreWholeValue(handler, e, *record) : handler.DeleteData(e.metakey, e.identifier);
        if (done && existedBefore) LogMessage(c, entryLine(L"TazzleMetabase: Entry '%s'; the value held before the install is put back.", e.name));
        if (done) done = metabaseValues().Forget(recordName);
        if (!done) LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; failed to remove data!", e.name));
    }
    if (!done) return false;
    if (e.dataType == platform::metabase::StringData && !handler.SaveData()) {
        LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; failed to commit data!", e.name));
        return false;
    }
    LogMessage(c, entryLine(L"TazzleMetabase: Entry '%s' added successfully.", e.name));
    return true;
}

/// A multi-string entry: one text of a list, keyed as its identifier says.
bool processListEntry(const std::shared_ptr<IActionContext>& c, const Entry& e, bool install, const std::wstring& mode,
                      CMetabaseHandler& handler) {
    std::wstring key;
    int field = -1;
    std::size_t threshold = 0;
    const std::size_t comma = e.data.find(L',');
    switch (e.identifier) {
        case kIdentifierScriptMaps:
            if (!e.data.empty() && comma == std::wstring::npos) {
                LogError(c, entryLine(L"TazzleMetabase: Entry '%s' has no commas but is a ScriptMap! Entry not configured...", e.name));
                return false;
            }
            key = e.data.substr(0, comma);
            field = 0;
            threshold = kScriptMapThreshold;
            break;
        case kIdentifierMimeMap:
            if (comma == std::wstring::npos) {
                LogError(c, entryLine(L"TazzleMetabase: Entry '%s' has no commas but is a MimeMap! Entry not configured...", e.name));
                return false;
            }
            key = e.data.substr(0, comma);
            field = 0;
            break;
        case kIdentifierRestrictionList: {
            if (comma == std::wstring::npos) {
                LogError(c, entryLine(L"TazzleMetabase: Entry '%s' has no commas but is a WebSvrRestrictionList! Entry not configured...", e.name));
                return false;
            }
            const std::size_t second = e.data.find(L',', comma + 1);
            if (second == std::wstring::npos) {
                LogError(c, entryLine(L"TazzleMetabase: Entry '%s' has only 1 comma but is a WebSvrRestrictionList! Entry not configured...", e.name));
                return false;
            }
            key = e.data.substr(comma + 1, second - comma - 1);
            field = 1;
            break;
        }
        default:
            LogMessage(c, entryLine(L"TazzleMetabase: Entry '%s'; not a special MUTLI_SZ case.  Defaulting to simple add/remove from list.", e.name));
            break;
    }
    // The text an entry takes the place of (the one with its key, or the same text) comes back
    // when the entry is removed; an entry with no such text is the product's alone.
    const std::wstring searchKey = field >= 0 ? key : e.data;
    const std::wstring recordName = e.metakey + L"|" + std::to_wstring(e.identifier) + L"|" + searchKey;
    const std::optional<std::wstring> record = metabaseValues().Find(recordName);
    if (install) {
        if (!record) {
            std::vector<std::wstring> list;
            std::uint32_t attributes = 0, userType = 0;
            const int found = handler.GetMultiSz(e.metakey, e.identifier, attributes, userType, list)
                                  ? CMetabaseHandler::FindInList(searchKey, field, list)
                                  : -1;
            const std::wstring prior = found < 0 ? std::wstring(kCreated) : L"5|" + list[static_cast<std::size_t>(found)];
            if (!metabaseValues().Record(recordName, prior)) {
                LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; could not record what the list held before!", e.name));
                return false;
            }
        }
        if (!handler.AddToMultiSz(e.metakey, e.identifier, e.attributes, e.userType, e.data, key, field)) {
            LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; failed to set data!", e.name));
            return false;
        }
    } else {
        const bool replacedOne = record && record->rfind(L"5|", 0) == 0;
        const std::wstring replaced = replacedOne ? record->substr(2) : std::wstring();
        if (!handler.RemoveFromMultiSz(e.metakey, e.identifier, e.data, threshold, replacedOne ? &replaced : nullptr) ||
            !metabaseValues().Forget(recordName)) {
            LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; failed to remove data!", e.name));
            return false;
        }
    }
    LogMessage(c, L"TazzleMetabase: Entry '" + e.name + L"' Action: '" + mode + L"' successful.");
    return true;
}

/// The IIS 6 entry: true when it was configured, or is of a type that is skipped.
bool ProcessMetabaseEntry(const std::shared_ptr<IActionContext>& c, const Entry& e, bool install, const std::wstring& mode,
                          CMetabaseHandler& handler) {
    switch (e.dataType) {
        case platform::metabase::MultiStringData: return processListEntry(c, e, install, mode, handler);
        case platform::metabase::BinaryData:
            LogMessage(c, entryLine(L"TazzleMetabase: Primary key: '%s' binary type is currently not supported!", e.name));
            return true;
        case platform::metabase::ExpandStringData:
            LogMessage(c, entryLine(L"TazzleMetabase: Entry '%s'; EXPANDSZ_METADATA not currently supported! Skipping entry..", e.name));
            return true;
        case platform::metabase::DWordData:
        case platform::metabase::StringData: return processWholeValue(c, e, install);
        default: return true;
    }
}

std::int32_t ApplyMetabaseEntry(const std::shared_ptr<IActionContext>& c, const std::wstring& mode) {
    const bool install = mode == L"install";
    Entry e = readEntry(c);
    if (e.identifier == kIdentifierPath)
        while (!e.data.empty() && e.data.back() == L'\\') e.data.pop_back();

    bool ok = true;
    std::vector<std::wstring> commands;
    CMetabaseHandler handler;
    const bool iis7 = isIIS7OrHigher();
    if (!iis7 && !handler.Init()) {
        LogError(c, L"TazzleMetabase: Could not initialize metabase handler! Ending action..");
        return ActionResult::Failed;
    }
    if (iis7) {
        LogMessage(c, L"sIIS7WebSiteName     = " + e.websiteName);
        if (e.identifier == kIdentifierPath || e.identifier == kIdentifierScriptMaps) {
            const std::size_t root = e.metakey.find(L"/ROOT/");
            if (root != std::wstring::npos) {
                const std::wstring application = e.metakey.substr(root + 6);
                ok = e.identifier == kIdentifierPath ? IIS7WebApplication(c, install, e.websiteName, e.data, application)
                                                     : IIS7HandlerMappings(c, install, e.websiteName, application, e.data);
            }
        } else if (e.identifier == kIdentifierRestrictionList) {
            ok = IIS7WebServiceRestriction(c, install, e.data);
        }
    } else {
        if (e.identifier == kIdentifierScriptMaps) {
            LogMessage(c, L"sData before    = " + e.data);
            const std::size_t semicolon = e.data.find_last_of(L';');
            if (semicolon != std::wstring::npos) e.data.erase(semicolon);
            LogMessage(c, L"sData after     = " + e.data);
        }
        ok = ProcessMetabaseEntry(c, e, install, mode, handler);
    }

    if (e.dataType == platform::metabase::StringData && e.data == kVirtualDirectoryKeyType) {
        std::wstring command;
        if (uncategorized::GetStsadmExclusionCmd(e.metakey, e.websitePrefix, e.websitePort, install, command))
            commands.push_back(command);
        if (install && !e.aspNetRegIisPath.empty()) {
            if (e.aspNetSelection == 0 && uncategorized::GetAspNetRegIisCmd(e.metakey, e.aspNetRegIisPath, command)) {
                commands.push_back(command);
            } else if (e.aspNetSelection == 2) {
                std::wstring failure;
                if (uncategorized::GetAspNetRegIisCmdVersion1(e.aspNet1LibraryPath, e.metakey, command, failure)) {
                    commands.push_back(command);
                } else {
                    if (!failure.empty()) LogMessage(c, failure);
                    LogError(c, L"GetAspNetRegIisCmdVersion1 failed");
                    ok = false;
                }
            }
        }
    }

    if (!iis7 && !handler.SaveData()) {
        LogError(c, entryLine(L"TazzleMetabase: Entry '%s'; failed to commit data!", e.name));
        if (!commands.empty())
            LogError(c, L"TazzleMetabase: " + std::to_wstring(commands.size()) + L" tool command(s) not run: the metabase was not saved.");
        return ActionResult::Failed;
    }
    for (const auto& command : commands) {
        LogMessage(c, command);
        ok = runTool(c, command) && ok;
    }
    return ok ? ActionResult::Success : ActionResult::Failed;
}

}  // namespace

extern "C" std::int32_t ConfigureTazzleMetabase(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"TazzleMetabase - threw an exception was thrown", context,
                                     [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
                                         // A cancelled installation takes the entry down again.
                                         return ApplyMetabaseEntry(c, c->IsCanceled() ? L"uninstall" : L"install");
                                     });
}

extern "C" std::int32_t UnConfigureTazzleMetabase(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"TazzleMetabase - threw an exception was thrown", context,
                                     [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
                                         return ApplyMetabaseEntry(c, L"uninstall");
                                     });
}
