// NorsaValidators.cpp — ValidateNorsaName and ValidateNorsaInCMS: the name of the suite's server
// agent, by its syntax and against the names the central management server (CMS) already holds.
//
// The CMS is asked by the lookup archive "Pextra.jar" of the DU's actions folder, run by the Java
// runtime of the installation: "-jar <archive> -cms <CMS name>"; it prints "Returned: " followed
// by the registered names, separated by ";". The CMS name stands on the command line as exactly
// one argument, whatever it holds.
//
// A lookup that could not answer (the tool did not start, ended with a non-zero code, or printed
// no marker) rejects the name with the severity "warn": the user learns that the name was not
// checked and may go on, where a pass would have said the CMS does not hold it.
#include <product/graxen/Graxen.h>

#include "JavaTool.h"
#include "ValidatorFrame.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/runexternal/RunExternal.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/CommandLine.h>

using namespace graxen;

namespace {

const std::wstring kLookupArchive = L"Pextra.jar";
const std::wstring kListMarker = L"Returned: ";
const std::wstring kJavaRuntimeDUFolder = L"$du$tp.sun.jre.dudir.rt-1.6.0-core-64$dir-required";

/// The message of a rejection because the CMS could not be asked.
const std::wstring kLookupFailedMessage =
    L"The server agent names registered in the CMS could not be read, so the name could not be checked against them.";

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

/// Blanks, tabs and line ends around a name are the lookup's layout, never part of the name.
std::wstring TrimName(const std::wstring& name) {
    const wchar_t* const layout = L" \t\r\n";
    const auto first = name.find_first_not_of(layout);
    if (first == std::wstring::npos) return {};
    return name.substr(first, name.find_last_not_of(layout) - first + 1);
}

ValidatorResult LookupFailed(const std::wstring& why) {
    InstallLog::Warn(L"The CMS's server agent names could not be read (" + why + L"); the name is not accepted unchecked.");
    ValidatorResult result = Fail(kLookupFailedMessage);
    result.severity = L"warn";
    return result;
}

}  // namespace

ValidatorResult ValidateNorsaName(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateNorsaName", std::move(context), [](IValidatorContext& c) {
        const std::wstring name = Argument(c, L"NorsaName");
        InstallLog::Info(L"Running validate_NorsaName");
        InstallLog::Info(L" NorsaName = " + name);
        for (std::size_t at = 0; at < name.size(); ++at) {
            const bool allowed = IsAsciiLetter(name[at]) || (at > 0 && IsAsciiDigit(name[at]));
            if (!allowed) return Fail();
        }
        return Pass();
    });
}

ValidatorResult ValidateNorsaInCMS(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateNorsaInCMS", std::move(context), [](IValidatorContext& c) {
        InstallLog::Info(L"Running validate_NorsainCMSCheck");
        const std::wstring cmsName = Argument(c, L"CMSName");
        const std::wstring proposed = Argument(c, L"NorsaName");
        const std::wstring javaFolder = JavaFolder(c, kJavaRuntimeDUFolder);

        const std::wstring arguments = L"-jar " + platform::quoteCommandLineArgument(ActionsArchive(c, kLookupArchive)) +
                                       L" -cms " + platform::quoteCommandLineArgument(cmsName);
        std::wstring output;
        const std::int32_t exitCode = run_external_executable(JavaProgram(javaFolder), arguments,
                                                              Argument(c, L"$ui.binary.dir"), arguments, &output);
        if (exitCode != 0) return LookupFailed(L"the lookup tool's exit code is " + std::to_wstring(exitCode));
        const std::size_t marker = output.find(kListMarker);
        if (marker == std::wstring::npos) return LookupFailed(L"the lookup tool printed no \"" + kListMarker + L"\"");

        // Everything after the marker is the list; only layout after it (a line end) means none.
        // A single name of one letter is a name, so the length of the rest decides nothing.
        const std::wstring list = output.substr(marker + kListMarker.size());
        if (TrimName(list).empty()) return Pass();

        InstallLog::Info(L"Working with Norsas: " + list);
        std::vector<std::wstring> listed;
        StringUtil::Tokenize(list, listed, L";");
        const std::wstring wanted = TrimName(proposed);
        for (const std::wstring& entry : listed) {
            const std::wstring name = TrimName(entry);
            if (name.empty()) continue;
            InstallLog::Info(L"comparing: " + name + L" and " + wanted);
            if (name == wanted) {
                InstallLog::Info(L"Found a matching Norsa name in the CMS: " + name);
                return Fail();
            }
        }
        return Pass();
    });
}
