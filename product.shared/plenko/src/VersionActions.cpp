// VersionActions.cpp — CheckCmsDatabaseSubsystem (does a configuration file of the installed
// platform name a database subsystem for a driver?) and CompareVersion (does a version lie in
// a range, with an allowed suffix?).
//
// Both answer "1"/"0" in a property and 0; bad input (empty arguments, badly formed versions,
// no range) answers 1 and writes nothing, so a sequence that branches on the property sees its
// earlier value. Every exception is caught and logged as "<action> crashed".
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"
#include "TextLineReader.h"
#include "Versions.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>

#include <platform/Utf8.h>

#include <string>
#include <string_view>
#include <vector>

using namespace plenko;

namespace {

// ---- CheckCmsDatabaseSubsystem ----------------------------------------------------------------

/// Tells whether a configuration line names the subsystem: the line, lower-cased, starts with
/// the lower-cased driver prefix and holds the lower-cased subsystem with one blank on each side.
///
/// Configuration files can be large and are nearly all ASCII, so a line of ASCII bytes is
/// matched as bytes (the Unicode lower-casing of ASCII is the ASCII one, and a needle with other
/// characters cannot occur in it); any other line goes through its wide, Unicode-lowered form,
/// where a character such as the Kelvin sign may lower to an ASCII letter.
class SubsystemLineMatcher {
public:
    SubsystemLineMatcher(const std::wstring& lowerPrefix, const std::wstring& lowerSubsystem)
        : prefix_(lowerPrefix),
          needle_(L" " + lowerSubsystem + L" "),
          prefix8_(platform::toUtf8(prefix_)),
          needle8_(platform::toUtf8(needle_)) {}

    bool matches(std::string_view line) {
        if (IsAscii(line)) {
            if (line.size() < prefix8_.size()) return false;
            for (std::size_t i = 0; i < prefix8_.size(); ++i)
                if (AsciiLower(line[i]) != prefix8_[i]) return false;
            lower8_.assign(line);
            for (char& c : lower8_) c = AsciiLower(c);
            return lower8_.find(needle8_) != std::string::npos;
        }
        wide_ = PocoWrapper::toLower(platform::fromUtf8(line));
        return wide_.starts_with(prefix_) && wide_.find(needle_) != std::wstring::npos;
    }

private:
    static bool IsAscii(std::string_view line) {
        unsigned char any = 0;
        for (const char c : line) any |= static_cast<unsigned char>(c);
        return any < 0x80;
    }
    static char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    std::wstring prefix_, needle_;
    std::string prefix8_, needle8_;
    std::string lower8_;  // reused for every line
    std::wstring wide_;
};

std::int32_t CheckCmsDatabaseSubsystemBody(IActionContext& c) {
    LogInfo(c, L"Running CheckCmsDatabaseSubsystem");
    const std::wstring enterpriseDir = Argument(c, L"EnterpriseDir");
    std::wstring subsystem = Argument(c, L"DatabaseSubSystem");
    std::wstring fileExt = Argument(c, L"FileExt");
    std::wstring driverPrefix = Argument(c, L"DriverPrefix");
    const std::wstring setProperty = Argument(c, L"SetProperty");

    const struct {
        bool failed;
        const wchar_t* line;
    } checks[] = {
        {enterpriseDir.empty(), L"  enterpriseDir is empty."},
        {!enterpriseDir.empty() && !PocoWrapper::File(enterpriseDir).isDirectory(),
         L"  enterpriseDir is not a directory or does not exist."},
        {subsystem.empty(), L"  databaseSubSystem is empty."},
        {fileExt.empty(), L"  fileExt is empty."},
        {driverPrefix.empty(), L"  driverPrefix is empty."},
        {setProperty.empty(), L"  setProperty is empty."},
    };
    for (const auto& check : checks) {
        if (check.failed) {
            LogError(c, check.line);
            return 1;
        }
    }

    PocoWrapper::toLowerInPlace(subsystem);
    PocoWrapper::toLowerInPlace(fileExt);
    PocoWrapper::toLowerInPlace(driverPrefix);
    std::wstring result = L"0";

    std::vector<std::wstring> names;
    if (PocoWrapper::File(enterpriseDir).list(names)) {
        SubsystemLineMatcher matcher(driverPrefix, subsystem);
        for (const std::wstring& name : names) {
            if (name.find(fileExt) == std::wstring::npos) continue;
            const std::wstring path = enterpriseDir + L"\\" + name;
            LogInfo(c, L"  Reading " + path);
            // An entry that is no readable file (a sub-folder whose name holds the extension)
            // throws here and ends the action with its crash line.
            TextLineReader reader(path);
            bool found = false;
            for (std::string_view line; !found && reader.next(line);) found = matcher.matches(line);
            if (found) {
                LogInfo(c, L"  The checked databaseSubsystem '" + subsystem + L"' is found in " + path);
                result = L"1";
                break;
            }
        }
    }
    if (result == L"0") LogInfo(c, L"  Cannot find '" + subsystem + L"' in all *" + fileExt);
    c.SetProperty(setProperty, result);
    return 0;
}

// ---- CompareVersion ---------------------------------------------------------------------------

/// Checks that every non-empty "."-piece of `version` is a whole int, logging each good piece as
/// "CompareVersion: <listName>[i]: <piece>"; at the first bad one logs the format line naming
/// `argumentName` and answers false.
bool CheckVersionFormat(IActionContext& c, const std::wstring& version, const wchar_t* listName,
                        const wchar_t* argumentName) {
    std::vector<std::wstring> pieces;
    StringUtil::Tokenize(version, pieces, L".");
    for (const std::wstring& piece : pieces) {
        int number = 0;
        if (!TryParseInt(piece, number)) {
            LogInfo(c, std::wstring(L"CompareVersion: [") + argumentName + L"]:" + version +
                           L"is not in the correct format: XX.XX");
            return false;
        }
        LogInfo(c, std::wstring(L"CompareVersion: ") + listName + L"[i]: " + piece);
    }
    return true;
}

std::int32_t CompareVersionBody(IActionContext& c) {
    LogInfo(c, L"Running CompareVersion");
    const std::wstring maxVersion = Argument(c, L"maxVersion");
    const std::wstring minVersion = Argument(c, L"minVersion");
    const std::wstring versionNeedToCompare = Argument(c, L"VersionNeedToCompare");
    std::wstring property = Argument(c, L"Property");
    std::wstring allowedSuffix = Argument(c, L"AllowedSuffix");
    std::wstring version = versionNeedToCompare;

    if (property.empty()) {
        LogWarning(c, L"CompareVersion: [Property] is empty. Result will be write out to [CompareVersionResult].");
        property = L"CompareVersionResult";
    }

    // Without an allowed list a suffix stays part of the version and fails its format check.
    if (!allowedSuffix.empty()) {
        std::vector<std::wstring> pieces;
        StringUtil::Tokenize(versionNeedToCompare, pieces, L"-");
        if (pieces.size() > 1) {
            LogInfo(c, L"CompareVersion: Found suffix in [VersionNeedToCompare]. Checking to see if the suffix is in "
                       L"the allowed list");
            std::wstring suffix = PocoWrapper::toLower(pieces.back());
            version = pieces.front();
            PocoWrapper::toLowerInPlace(allowedSuffix);
            if (allowedSuffix.find(suffix) == std::wstring::npos) {
                LogInfo(c, L"CompareVersion: The version suffix: " + suffix +
                               L"is missing from the allowedSuffix list: " + allowedSuffix);
                c.SetProperty(property, L"0");
                return 0;
            }
        }
    }

    if (!version.empty() && !CheckVersionFormat(c, version, L"inputVersionNumbers", L"versionToCompareNoSuffix"))
        return 1;
    if (!maxVersion.empty() && !CheckVersionFormat(c, maxVersion, L"maxVersionNumbers", L"maxVersion")) return 1;
    if (!minVersion.empty() && !CheckVersionFormat(c, minVersion, L"minVersionNumbers", L"minVersion")) return 1;
    if (maxVersion.empty() && minVersion.empty()) {
        LogInfo(c, L"CompareVersion: ranges are not set");
        return 1;
    }

    const std::wstring range = L"{" + minVersion + L" - " + maxVersion + L"}";
    std::wstring result;
    if (!maxVersion.empty() && CompareDottedVersions(version, maxVersion) == 1) {
        LogInfo(c, L"CompareVersion: versionToCompare: " + version + L" is above max range: " + range);
        result = L"0";
    } else if (!minVersion.empty() && CompareDottedVersions(version, minVersion) == -1) {
        LogInfo(c, L"CompareVersion: versionToCompare: " + version + L" is below min range: " + range);
        result = L"0";
    } else {
        LogInfo(c, L"CompareVersion: versionToCompare: " + version + L" is in range: " + range);
        result = L"1";
    }
    c.SetProperty(property, result);
    return 0;
}

}  // namespace

PLENKO_ACTION CheckCmsDatabaseSubsystem(std::shared_ptr<IActionContext> context) {
    return Guarded(L"CheckCmsDatabaseSubsystem", std::move(context), CheckCmsDatabaseSubsystemBody);
}

PLENKO_ACTION CompareVersion(std::shared_ptr<IActionContext> context) {
    return Guarded(L"CompareVersion", std::move(context), CompareVersionBody);
}
