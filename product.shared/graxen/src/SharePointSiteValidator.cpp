// SharePointSiteValidator.cpp — ValidateSelectedSharePointSites: the SharePoint web sites a user
// picked for the portal integration are refused when the two available-site lists disagree, when
// a picked site shares its IIS site with another one, or when the DU's root-site-collection tool
// (copied from the source folder into the target folder and run there once per picked site)
// rejects a site. Messages are UI text ids, joined by blank lines, with the site names between.
//
// Each site reaches the tool as one argument quoted by the Windows rules, so a name with a blank
// or a quote can neither split nor add arguments.
#include <product/graxen/Graxen.h>

#include "SharePointSites.h"
#include "ValidatorFrame.h"

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/runexternal/RunExternal.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/CommandLine.h>

#include <Poco/Exception.h>

#include <map>

namespace graxen {

namespace {

constexpr const wchar_t* kNoRootSiteCollection = L"#ErrorNoRootSiteCollectionOnSelectedSharePointSite#";
constexpr const wchar_t* kSharedBinding = L"#Error_SameIISBindingButDifferentProtocols#";
constexpr const wchar_t* kUnknownError = L"#Error_Unknown#";

struct ExitCodeId {
    std::int32_t code;
    const wchar_t* id;
};
// Codes without a row, such as 6, 7 and 8, fall through to kUnknownError in ErrorIdForExitCode. A
// new tool code needs only a new row here.
constexpr ExitCodeId kExitCodeIds[] = {
    {1, L"#Error_Empty_URI#"},      {2, L"#Error_Not_Well_Format#"},     {3, L"#Error_Invalid_URI#"},
    {4, L"#Error_NoSiteCollection#"}, {5, L"#Error_NoRootSiteCollection#"}, {9, L"#Error_Uncaught_Exception#"},
};

/// The validator's arguments, folders with their trailing "\".
struct SiteArguments {
    // Kept as one text, because ValidateSites both searches it for the names of shared sites and
    // later splits it at blanks for the tool.
    std::wstring selectedSites;
    std::wstring version;
    std::wstring sourceFolder;
    std::wstring targetFolder;
    std::wstring toolName;
    std::wstring sourceConfigName;
    std::wstring targetConfigName;
};

// Checks what PrepareEnvironment is about to rely on and stops at the first failure. The reason
// goes to the log only; the caller shows one common message for all of them.
bool ValidateArguments(const SiteArguments& a) {
    if (a.version != L"2007" && a.version != L"2010" && a.version != L"2013") {
        InstallLog::Error("  sharePointServerVersion must be '2007', '2010' or '2013'");
        return false;
    }
    // The position in this array has a meaning: the first two entries must be directories, the
    // rest files. A new folder test therefore has to go in front, with the limit in the loop
    // raised to match. The folders end in a backslash, so file names can simply be appended.
    const std::pair<std::wstring, std::wstring> tests[] = {
        {a.sourceFolder, L"  srcPatch does not exist:"},
        {a.targetFolder, L"  tgtPath does not exist:"},
        {a.sourceFolder + a.toolName, L"  rootSiteCollectionExe does not exist:"},
        {a.sourceFolder + a.sourceConfigName, L"  srcRootSiteCollectionConfig does not exist:"},
    };
    for (std::size_t i = 0; i < std::size(tests); ++i) {
        const PocoWrapper::File file(tests[i].first);
        if (i < 2 ? !file.isDirectory() : !file.isFile()) {
            InstallLog::Error(tests[i].second + tests[i].first);
            return false;
        }
    }
    return true;
}

// Turns any exception of the copy into false, so that a failed copy leads to the caller's own
// message and not to the plain rejection of Guarded. The Poco handler comes first because only
// there can the exception's text be logged as well.
bool CopyFileLogged(const std::wstring& source, const std::wstring& target) {
    try {
        PocoWrapper::File(source).copyTo(target);
        return true;
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"FAIL - copy file from " + source + L" to " + target);
        FormatExceptionText(e, InstallLogLogger::GetInstallLogLogger(), Severity::Error);
    } catch (...) {
        InstallLog::Error(L"FAIL - copy file from " + source + L" to " + target);
    }
    return false;
}

// The tool is copied for each version, its configuration only for 2013, under the target name.
// ValidateArguments nevertheless requires the source configuration for 2007 and 2010 too.
bool PrepareEnvironment(const SiteArguments& a) {
    if (!CopyFileLogged(a.sourceFolder + a.toolName, a.targetFolder + a.toolName)) return false;
    if (a.version != L"2013") return true;
    return CopyFileLogged(a.sourceFolder + a.sourceConfigName, a.targetFolder + a.targetConfigName);
}

// The tests run from cheap to costly: the empty selection, the two lists, the shared bindings, and
// only then the files and the tool. Nothing is copied to the target folder until the tests on the
// lists have passed.
ValidatorResult ValidateSites(IValidatorContext& c) {
    SiteArguments a;
    a.selectedSites = Argument(c, L"SelectedSharePointSites");
    a.version = Argument(c, L"SharePointServerVersion");
    // Later paths are built by joining folder and file name directly, so both folders need their
    // backslash from here on.
    a.sourceFolder = PathUtil::AddTrailingBackslash(Argument(c, L"SrcPath"));
    a.targetFolder = PathUtil::AddTrailingBackslash(Argument(c, L"TgtPath"));
    a.toolName = Argument(c, L"RootSiteCollectionExe");
    a.sourceConfigName = Argument(c, L"SrcRootSiteCollectionConfig");
    a.targetConfigName = Argument(c, L"TgtRootSiteCollectionConfig");
    InstallLog::Info("Running ValidateSelectedSharePointSites");
    InstallLog::Info(L"  selectedSharePointSites     = " + a.selectedSites);
    InstallLog::Info(L"  sharePointServerVersion     = " + a.version);
    InstallLog::Info(L"  srcPath                     = " + a.sourceFolder);
    InstallLog::Info(L"  tgtPath                     = " + a.targetFolder);
    InstallLog::Info(L"  rootSiteCollectionExe       = " + a.toolName);
    InstallLog::Info(L"  SrcRootSiteCollectionConfig = " + a.sourceConfigName);
    InstallLog::Info(L"  TgtRootSiteCollectionConfig = " + a.targetConfigName);
    const std::wstring availableSites = Argument(c, L"AvailableYoldraVServer");
    const std::wstring availableNumbers = Argument(c, L"AvailableYoldraVServerMetaNum");
    InstallLog::Info(L"  AvailableYoldraVServer         = " + availableSites);
    InstallLog::Info(L"  AvailableYoldraVServerMetaNum  = " + availableNumbers);

    // With nothing picked there is nothing to refuse, and this must come before the list tests: a
    // mismatch of the available lists does not block a user who selected no site.
    if (a.selectedSites.empty()) {
        InstallLog::Info("PASS - selectedSharePointSites is empty");
        return Pass();
    }

    // Sites and numbers are matched by position. SplitAndTrim keeps an empty piece between two
    // blanks, so a gap still takes up its place, while one blank at the end adds none: "1 2 " and
    // "a b" both count two.
    const std::vector<std::wstring> sites = SplitAndTrim(availableSites, L" ");
    const std::vector<std::wstring> numbers = SplitAndTrim(availableNumbers, L" ");
    if (!SameListLength(numbers, sites))
        return Fail(L"Internal Error:\n\n AvailableYoldraVServer and AvailableYoldraVServerMetaNum does not have the same size");

    // Shared sites lead to a rejection only when the selection names one of them. With numbers "1
    // 2 1" and sites "a b c", the shared ones are a and c; picking c gives a message that lists c
    // alone, and picking b lets the validation go on.
    const std::vector<std::wstring> shared = FindSharedBindings(numbers, sites);
    if (!shared.empty()) {
        std::wstring message = std::wstring(kSharedBinding) + L"\n\n";
        bool named = false;
        for (const std::wstring& site : shared) {
            if (a.selectedSites.find(site) == std::wstring::npos) continue;
            message += site + L"\n";
            named = true;
        }
        if (named) return Fail(message);
    }

    // Both failures below give this same message, since neither concerns a particular site; the
    // log holds the detail.
    const std::wstring unusable = std::wstring(kNoRootSiteCollection) + L"\n\n" + kUnknownError;
    if (!ValidateArguments(a)) return Fail(unusable);
    InstallLog::Info("PASS - validateArguments");
    if (!PrepareEnvironment(a)) return Fail(unusable);
    InstallLog::Info("PASS - preparaEnvironment");

    // The heading is prepared in advance and is used only if a site fails; the loop appends one
    // entry per failing site.
    std::wstring message = std::wstring(kNoRootSiteCollection) + L"\n\n";
    bool failed = false;
    // The quotes keep a target folder with blanks in its name together as one program path.
    const std::wstring program = L"\"" + a.targetFolder + a.toolName + L"\"";
    // The loop does not stop at a failure, so the user sees all rejected sites at once. Only the
    // exit code counts; the captured output is not evaluated. Code 4 for site "s1" adds "s1 -
    // #Error_NoSiteCollection#" and a blank line.
    for (const std::wstring& site : SplitAndTrim(a.selectedSites, L" ")) {
        std::wstring output;
        const std::int32_t exitCode =
            run_external_executable(program, platform::quoteCommandLineArgument(site), a.targetFolder, L"", &output);
        if (exitCode == 0) continue;
        message += site + L" - " + ErrorIdForExitCode(exitCode) + L"\n\n";
        failed = true;
    }
    return failed ? Fail(message) : Pass();
}

}  // namespace

bool SameListLength(const std::vector<std::wstring>& metabaseNumbers, const std::vector<std::wstring>& sites) {
    return metabaseNumbers.size() == sites.size();
}

std::vector<std::wstring> FindSharedBindings(const std::vector<std::wstring>& metabaseNumbers,
                                             const std::vector<std::wstring>& sites) {
    // The keys sort as texts, so group "10" comes before group "2". This fixes the order of the
    // sites in the result, and with it their order in the rejection message.
    std::map<std::wstring, std::vector<std::wstring>> byNumber;  // ordered by the numbers' texts
    // Testing both sizes keeps the indexing in range even if the lists differ in length; surplus
    // entries are then ignored.
    for (std::size_t i = 0; i < metabaseNumbers.size() && i < sites.size(); ++i) {
        InstallLog::Info(metabaseNumbers[i] + L" - " + sites[i]);
        byNumber[metabaseNumbers[i]].push_back(sites[i]);
    }
    std::vector<std::wstring> shared;
    // A number that occurs once has a group of one and is left out. For a larger group all its
    // sites are returned, not just the later ones.
    for (const auto& [number, group] : byNumber)
        if (group.size() > 1) shared.insert(shared.end(), group.begin(), group.end());
    return shared;
}

std::wstring ErrorIdForExitCode(std::int32_t exitCode) {
    if (exitCode == 0) return std::wstring();
    // Code 5 gives "#Error_NoRootSiteCollection#"; code 7 matches no row and ends at the unknown
    // error.
    for (const auto& entry : kExitCodeIds)
        if (entry.code == exitCode) return entry.id;
    return kUnknownError;
}

}  // namespace graxen

ValidatorResult ValidateSelectedSharePointSites(std::shared_ptr<IValidatorContext> context) {
    // ValidateSites catches only copy failures itself; other exceptions end in Guarded as a plain
    // rejection without the messages built there.
    return graxen::Guarded("ValidateSelectedSharePointSites", std::move(context), graxen::ValidateSites);
}
