// QuorlinCheckValidator.cpp — ValidateQuorlinCheck: a logon to the CMS with the page's name,
// port, user, password and authentication method, tried by the Java logon tool "quorlin.jar".
//
// The tool's command line holds the archive, "<host>:<port>", the user, "-" and the method, each
// value quoted as exactly one argument. The "-" stands where the password belongs: the tool reads
// the password from its standard input, to its end (UTF-8, no line end added). So the password
// is never on a command line, where any user of the machine could read it from the process list,
// and never in the log, whose command line shows "********" in its place.
#include <product/graxenostriq/GraxenOstriq.h>

#include "JavaTool.h"
#include "ValidatorFrame.h"

#include <zavrel/runexternal/RunExternal.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/CommandLine.h>
#include <platform/Utf8.h>

using namespace graxen;

namespace {

const std::wstring kLogonArchive = L"quorlin.jar";
const std::wstring kSharedJavaRuntimeDUFolder = L"$du$shared.tp.ostriq.sun.jre.dudir.rt-core-64$dir-required";
const std::wstring kPasswordMask = L"********";
/// What stands in the password's place on the real command line: "read it from standard input".
const std::wstring kPasswordFromInput = L"-";

}  // namespace

ValidatorResult ValidateQuorlinCheck(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateQuorlinCheck", std::move(context), [](IValidatorContext& c) {
        InstallLog::Info(L"Running validate_QuorlinCheck");
        const std::wstring host = Argument(c, L"CMSName");
        const std::wstring port = Argument(c, L"CMSPort");
        const std::wstring user = Argument(c, L"CMSUsername");
        const std::wstring password = Argument(c, L"CMSPassword");
        std::wstring method = Argument(c, L"CMSAuth");
        if (EqualsIgnoreCase(method, L"native")) method = L"secNative";

        const std::wstring archive = ActionsArchive(c, kLogonArchive);
        const std::wstring program = JavaProgram(JavaFolder(c, kSharedJavaRuntimeDUFolder));
        const auto commandLine = [&](const std::wstring& passwordPlace) {
            return L"-jar " + platform::quoteCommandLineArgument(archive) + L" " +
                   platform::quoteCommandLineArgument(host + L":" + port) + L" " + platform::quoteCommandLineArgument(user) +
                   L" " + passwordPlace + L" " + platform::quoteCommandLineArgument(method);
        };
        const std::int32_t exitCode = run_external_executable(program, commandLine(kPasswordFromInput),
                                                              Argument(c, L"$ui.binary.dir"), commandLine(kPasswordMask),
                                                              nullptr, platform::toUtf8(password));
        return Verdict(exitCode == 0);
    });
}
