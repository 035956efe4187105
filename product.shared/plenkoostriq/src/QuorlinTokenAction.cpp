// QuorlinTokenAction.cpp — GetQuorlinToken: runs the Java logon tool with the server, the user,
// the authentication type, the token's lifetime and its number of logons, and stores the token it
// prints in the property named by `SetProperty`.
//
// Secrets: the password is handed to the tool on its standard input (UTF-8, to end of file; "-"
// stands in its place among the arguments), so it appears on no command line that the process
// list shows and in no environment; the token is read from the tool's standard output alone (its
// standard error stays the engine's, so a runtime warning never becomes part of a token). The log
// shows neither: the password line and the token line are fixed masks, and the command line is
// not logged.
#include <product/plenkoostriq/PlenkoOstriq.h>

#include "ActionFrame.h"

#include <zavrel/shared/File.h>

#include <platform/CommandLine.h>
#include <platform/Process.h>
#include <platform/Utf8.h>

#include <Poco/NumberParser.h>

#include <exception>
#include <string>
#include <vector>

namespace {

using plenko::Argument;
constexpr auto Info = plenko::LogInfo;
constexpr auto Warning = plenko::LogWarning;
constexpr auto Error = plenko::LogError;

/// A Java program path names a runnable file: the file itself, or the host program that the
/// platform's program mapping runs for a name ending in ".exe".
bool IsProgramFile(const std::wstring& path) {
    return PocoWrapper::File(path).isFile() || platform::programFileExists(path);
}

bool IsUnsignedNumber(const std::wstring& text) {
    unsigned int value = 0;
    return Poco::NumberParser::tryParseUnsigned(platform::toUtf8(text), value);
}

/// Removes one line end from the end of the tool's output: CR LF, LF or CR.
void RemoveTrailingLineEnd(std::string& text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    else if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

struct TokenRequest {
    std::wstring javaExe, jarFile, cmsName, cmsPort, cmsUser, cmsPassword, cmsAuthentication, expireInMinute,
        numberOfLogon, setProperty;
};

/// The first unusable argument logs its error and answers false; then the defaults.
bool CheckAndComplete(IActionContext& c, TokenRequest& r) {
    const auto missing = [&](const std::wstring& value, const wchar_t* error) {
        if (!value.empty()) return false;
        Error(c, error);
        return true;
    };
    if (missing(r.javaExe, L"  javaExe is empty.")) return false;
    if (!IsProgramFile(r.javaExe)) {
        Error(c, L"  javaExe is not a file or does not exist.");
        return false;
    }
    if (missing(r.jarFile, L"  jarFile is empty.")) return false;
    if (!PocoWrapper::File(r.jarFile).isFile()) {
        Error(c, L"  jarFile is not a file or does not exist.");
        return false;
    }
    if (missing(r.cmsName, L"  cMSName is empty.") || missing(r.cmsPort, L"  cMSPort is empty.") ||
        missing(r.cmsPassword, L"  cMSPassword is empty.") || missing(r.setProperty, L"  setProperty is empty."))
        return false;

    if (r.cmsUser.empty()) {
        r.cmsUser = L"Administrator";
        Info(c, L"  cMSUser is empty, set it to 'Administrator'.");
    }
    if (r.cmsAuthentication.empty()) {
        r.cmsAuthentication = L"secNative";
        Info(c, L"  cMSAuthentication is empty, set it to 'secNative'.");
    }
    const auto number = [&](std::wstring& value, const wchar_t* fallback, const wchar_t* emptyLine, const wchar_t* invalidLine) {
        if (value.empty()) {
            value = fallback;
            Info(c, emptyLine);
        } else if (!IsUnsignedNumber(value)) {
            value = fallback;
            Warning(c, invalidLine);
        }
    };
    number(r.expireInMinute, L"30", L"  expireInMinute is empty, set it to 30.", L"  expireInMinute is invalid, set it back to default 30.");
    number(r.numberOfLogon, L"1", L"  numberOfLogon is empty, set it to 1.", L"  numberOfLogon is invalid, set it back to default 1.");
    return true;
}

std::int32_t Run(IActionContext& c) {
    Info(c, L"Running GetQuorlinToken");
    TokenRequest r{Argument(c, L"JavaExe"),      Argument(c, L"JarFile"),           Argument(c, L"CMSName"),
                   Argument(c, L"CMSPort"),      Argument(c, L"CMSUser"),           Argument(c, L"CMSPassword"),
                   Argument(c, L"CMSAuthentication"), Argument(c, L"ExpireInMinute"), Argument(c, L"NumberOfLogon"),
                   Argument(c, L"SetProperty")};
    Info(c, L"  javaExe             = " + r.javaExe);
    Info(c, L"  jarFile             = " + r.jarFile);
    Info(c, L"  cMSName             = " + r.cmsName);
    Info(c, L"  cMSPort             = " + r.cmsPort);
    Info(c, L"  cMSUser             = " + r.cmsUser);
    Info(c, L"  cMSPassword         = **********");
    Info(c, L"  cMSAuthentication   = " + r.cmsAuthentication);
    Info(c, L"  expireInMinute      = " + r.expireInMinute);
    Info(c, L"  numberOfLogon       = " + r.numberOfLogon);
    Info(c, L"  setProperty         = " + r.setProperty);
    if (!CheckAndComplete(c, r)) return 1;

    // Each value is exactly one argument of the child; "-" is the password's place.
    std::wstring commandLine = L"\"" + r.javaExe + L"\" -jar";
    const auto add = [&commandLine](const std::wstring& value) {
        commandLine += L" " + platform::quoteCommandLineArgument(value);
    };
    add(r.jarFile);
    add(r.cmsName + L":" + r.cmsPort);
    add(r.cmsUser);
    commandLine += L" -";
    add(r.cmsAuthentication);
    add(r.expireInMinute);
    add(r.numberOfLogon);

    Info(c, L"Running the command with arguments");
    platform::ChildStartOptions options;
    options.captureOutput = true;
    options.keepErrorOutput = true;
    options.standardInput = platform::toUtf8(r.cmsPassword);
    std::uint32_t startError = 0;
    platform::ChildProcess child = platform::ChildProcess::start(commandLine, options, startError);
    if (!child.valid())
        throw std::runtime_error("the logon program could not be started (error " + std::to_string(startError) + ")");
    std::string output;
    const auto exitCode = static_cast<std::int32_t>(
        platform::readOutputUntilExit(child, [&](std::string_view piece) { output.append(piece); }));
    RemoveTrailingLineEnd(output);
    std::wstring token = platform::fromUtf8(output);
    Info(c, L"  QuorlinToken = [********]");
    if (exitCode != 0) {
        Error(c, L"The process returns an error code (" + std::to_wstring(exitCode) + L")");
        token.clear();
    }
    c.SetProperty(r.setProperty, token);
    return 0;
}

}  // namespace

std::int32_t GetQuorlinToken(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"GetQuorlinToken", std::move(context), Run);
}
