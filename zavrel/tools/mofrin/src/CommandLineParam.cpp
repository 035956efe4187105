// CommandLineParam.cpp — the option table, the parser and the checks before a run.
#include <zavrel/tools/mofrin/CommandLineParam.h>

#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/Utf8.h>

#include <Poco/Exception.h>

namespace {

// Turns name=value arguments into option values and checks them before a run. The constructor
// fills the option table; parseCommandLine looks up each name there, stores the accepted values
// and then adds defaults. Validate needs those stored values: it trims them, has checkPathParam
// replace each required path by its absolute form, and stores the baseline list in one normalized
// form, so that later readers of GetParamValue get the checked paths. validateProductId separately
// compares the parsed description with the package. A failed check writes an error line and
// answers false.
constexpr wchar_t kDescription[] = L"Description to be written soon. :D";

std::wstring lowerUtf8(const std::wstring& text) { return PocoWrapper::toLower(text); }

// A path the library rejects raises a Poco exception; both callers use this inside a try block
// that turns it into error lines and false.
std::wstring absolutePath(const std::wstring& path) {
    PocoWrapper::Path absolute(path);
    absolute.makeAbsolute();
    return absolute.toString();
}

}  // namespace

// The columns are id, name, allowed values and default. Allowed values are one text split at "|";
// an empty text puts no limit on the value. Only logDetail has a default, so a run without
// "action=" leaves that value empty for whoever reads it.
CommandLineParam::CommandLineParam() {
    const struct {
        OEMOptionID id;
        const wchar_t* name;
        const wchar_t* allowed;
        const wchar_t* fallback;
    } table[] = {
        {OEM_ACTION, L"action", L"generate|validate", L""},
        {OEM_XML, L"xml", L"", L""},
        {OEM_PACKAGE_DIR, L"packageDir", L"", L""},
        {OEM_OUTPUT_DIR, L"outputDir", L"", L""},
        {OEM_BASELINE_PATH, L"baselinePath", L"", L""},
        {OEM_LOG_DETAIL, L"logDetail", L"error|warn|info|debug|trace", L"info"},
        {OEM_DEBUG, L"debug", L"", L""},
    };
    for (const auto& row : table)
        options_.push_back(std::make_shared<OEMOption>(OEMOption{row.id, row.name, kDescription, row.allowed, row.fallback}));
}

// Both sides are lowered, so "PACKAGEDIR=..." finds packageDir. An unknown name gives null, which
// the caller must test before using the result.
OEMOptionPtr CommandLineParam::FindOption(const std::wstring& name) const {
    const std::wstring wanted = lowerUtf8(name);
    for (const auto& option : options_)
        if (lowerUtf8(option->name) == wanted) return option;
    return nullptr;
}

// An option never stored and one stored empty look the same here; the path and baseline checks
// treat both as not given.
std::wstring CommandLineParam::GetParamValue(std::int32_t id) const {
    const auto it = values_.find(id);
    return it == values_.end() ? std::wstring() : it->second;
}

std::wstring CommandLineParam::GetParamName(std::int32_t id) const {
    for (const auto& option : options_)
        if (option->id == id) return option->name;
    return L"";
}

// Replaces an existing entry only: an id without one is refused and nothing is added. The parser
// and the path checks use storeValue instead.
bool CommandLineParam::SetParamValue(std::int32_t id, const std::wstring& value) {
    const auto it = values_.find(id);
    if (it == values_.end()) {
        logError(L"CommandLineParam::SetParamValue - OEMOptionID could not be found from the OEMOptionMap.");
        return false;
    }
    it->second = value;
    return true;
}

bool CommandLineParam::Validate() {
    // Trimming comes first: a value of blanks passes the parser, and here it becomes empty, so
    // that a required path is reported as missing instead of being resolved.
    for (auto& entry : values_) entry.second = StringUtil::Trim(entry.second);
    // The flags mean, in order: a folder is wanted, it must exist, it must be writeable.
    if (!checkPathParam(*this, OEM_XML, false, true, false)) return false;
    if (!checkPathParam(*this, OEM_PACKAGE_DIR, true, true, false)) return false;
    if (!checkPathParam(*this, OEM_OUTPUT_DIR, true, false, true)) return false;

    // Read after checkPathParam, which has stored the absolute form. An absent output folder is
    // accepted, but an existing one with even a single entry is refused.
    const std::wstring output = GetParamValue(OEM_OUTPUT_DIR);
    PocoWrapper::File outputFolder(output);
    std::vector<std::wstring> entries;
    if (outputFolder.isDirectory() && outputFolder.list(entries) && !entries.empty()) {
        logError(L"Directory is not empty : " + output);
        return false;
    }

    const std::wstring baseline = GetParamValue(OEM_BASELINE_PATH);
    if (!baseline.empty()) {
        std::vector<std::wstring> elements;
        StringUtil::Tokenize(baseline, elements, L";");
        std::wstring joined;
        for (auto& element : elements) {
            try {
                // Each element becomes absolute and ends with a backslash. With C:\work as the
                // current folder, "old;D:\base\" is stored as "C:\work\old\;D:\base\".
                element = absolutePath(element);
                if (element.back() != L'\\') element += L'\\';
                PocoWrapper::File folder(element);
                if (!folder.isDirectory()) {
                    logError(L"Baseline path element " + element + L" is not a directory.");
                    return false;
                }
                if (!folder.canRead()) {
                    logError(L"Baseline path element " + element + L" is not readable. Check the file permissions.");
                    return false;
                }
            } catch (const Poco::Exception& e) {
                logError(PocoWrapper::toWide(e.displayText()));
                logError(L"Baseline path element " + element + L" is invalid, please check the value.");
                return false;
            }
            if (!joined.empty()) joined += L";";
            joined += element;
        }
        // Reached only when each element has passed; a bad one leaves the stored list as it was
        // after trimming.
        storeValue(OEM_BASELINE_PATH, joined);
    }
    return true;
}

// Stops at the first bad argument. Values stored before it stay in params, so params must not be
// used after a false answer.
bool parseCommandLine(const std::vector<std::wstring>& arguments, CommandLineParam& params, int count) {
    if (count <= 1) {
        printUsage();
        return false;
    }
    // Index 0 is the program name. The second bound protects against a count larger than the list.
    for (int i = 1; i < count && static_cast<std::size_t>(i) < arguments.size(); ++i) {
        const std::wstring& argument = arguments[static_cast<std::size_t>(i)];
        const std::size_t equals = argument.find(L'=');
        // The split is at the first "=", so a value may contain more of them: "xml=C:\a=b.xml"
        // gives the value "C:\a=b.xml". The forms "xml", "=x" and "xml=" are all refused.
        if (equals == std::wstring::npos || equals == 0 || equals + 1 == argument.size()) {
            logError(L"Invalid parameter format: the parameter, '" + argument + L"', is in wrong format.");
            return false;
        }
        const std::wstring name = argument.substr(0, equals);
        const std::wstring value = argument.substr(equals + 1);
        const OEMOptionPtr option = params.FindOption(name);
        if (!option) {
            logError(L"Invalid parameter name: the parameter name '" + name + L"' is not recognizable.");
            return false;
        }
        if (!option->allowedValues.empty()) {
            std::vector<std::wstring> allowed;
            StringUtil::Tokenize(option->allowedValues, allowed, L"|");
            bool matched = false;
            // Values are compared in exact case, unlike names: "LOGDETAIL=info" is accepted,
            // "logDetail=Info" is not.
            for (const auto& candidate : allowed) matched = matched || candidate == value;
            if (!matched) {
                logError(L"Invalid parameter value: value for '" + option->name + L"' is not recognizable.");
                return false;
            }
        }
        params.storeValue(option->id, value);
    }
    for (const auto& option : params.GetOptions())
        if (!option->defaultValue.empty() && params.GetParamValue(option->id).empty())
            params.storeValue(option->id, option->defaultValue);
    return true;
}

bool parseCommandLine(const char* const* argv, CommandLineParam& params, int argc) {
    std::vector<std::wstring> arguments;
    // A null entry becomes an empty text to keep the positions in step with argc; after index 0 it
    // then fails the format test.
    for (int i = 0; i < argc; ++i) arguments.push_back(platform::fromUtf8(argv[i] != nullptr ? argv[i] : ""));
    return parseCommandLine(arguments, params, argc);
}

bool checkPathParam(CommandLineParam& params, std::int32_t id, bool folderWanted, bool mustExist, bool mustBeWriteable) {
    std::wstring path = params.GetParamValue(id);
    if (path.empty()) {
        logError(L"Required parameter '" + params.GetParamName(id) + L"' is missing.");
        return false;
    }
    try {
        path = absolutePath(path);
        // Stored before the checks, so the parameter is already absolute even when one of them
        // fails.
        params.storeValue(id, path);
        PocoWrapper::File file(path);
        // An absent path that may be absent ends here, because the type and permission checks
        // below need something on disk.
        if (!mustExist && !file.exists()) return true;
        if (folderWanted && !file.isDirectory()) {
            logError(path + L" is not a directory.");
            return false;
        }
        if (!folderWanted && !file.isFile()) {
            logError(path + L" is not a file.");
            return false;
        }
        if (!file.canRead()) {
            logError(path + L" is not readable. Check the file permissions.");
            return false;
        }
        if (mustBeWriteable && !file.canWrite()) {
            logError(path + L" is not writeable. Check the file permissions.");
            return false;
        }
        return true;
    } catch (const Poco::Exception& e) {
        logError(PocoWrapper::toWide(e.displayText()));
        logError(path + L" is invalid, please check the value.");
        return false;
    }
}

void printUsage() {
    static const wchar_t* const kLines[] = {
        L"Usage:",
        L"For a full product installation package:",
        L"  Mofrin.exe [action=generate|validate]",
        L"                        xml=<customization xml file>",
        L"                        packageDir=<product package directory>",
        L"                        outputDir=<output directory>",
        L"                        [logDetail=error|warn|info|debug|trace]",
        L"For an update installation package:",
        L"  Mofrin.exe [action=generate|validate]",
        L"                        xml=<customization xml file>",
        L"                        packageDir=<patch package directory>",
        L"                        baselinePath=<ancestor of non-customized installer directory>;<ancestor of non-customized installer directory2>;...",
        L"                        outputDir=<output directory>",
        L"                        [logDetail=error|warn|info|debug|trace]",
        L"Example:",
        L"  Mofrin.exe xml=\"C:\\rebranding\\oem.xml\"",
        L"                        packageDir=\"C:\\software\\VormilServer\"",
        L"                        outputDir=\"C:\\software\\OEM-VormilServer\"",
        L"                        logDetail=info",
    };
    for (const wchar_t* line : kLines) consolePrint(line);
}

// The ids must match in exact case. The delta must not be null. An unreadable setup.ini gives an
// empty id, and with the default wait of 30000 ms the four waits between its five attempts can
// hold this call for two minutes.
bool validateProductId(const OemParser::OemDeltaPtr& delta, const std::wstring& packageDir) {
    const std::wstring deltaId = delta->getSourceProductId().w_str();
    const std::wstring iniId = getProductIdFromSetupIni(packageDir);
    if (deltaId != iniId) {
        logError(L"productId " + deltaId + L" doesn't match " + iniId + L" in " + packageDir + L"\\" + L"setup.ini");
        return false;
    }
    std::wstring seed = packageDir;
    // The package folder may come with or without its trailing backslash; the seed is looked up in
    // the root "dunit" folder, not below "langs".
    if (seed.empty() || seed.back() != L'\\') seed += L'\\';
    seed += L"dunit\\" + iniId + L"\\product.seed.xml";
    if (!PocoWrapper::File(seed).exists()) {
        logError(L"product.seed.xml not found at : " + seed);
        return false;
    }
    return true;
}
