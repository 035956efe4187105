// CommandRunnerActions.cpp — a sequence's command line run and its outcome turned into
// properties: the return code, the captured output, or a value mapped from the return code.
//
// The command line is split by the Windows rules and its program started directly, never
// through a command interpreter, so property text resolved into `CmdLine` stays the arguments
// it is and cannot add a command. Every line the runners write shows the context's hidden
// property values as "********" (the command line, each argument, the captured output).
//
// A command that cannot be run is a failure with a line saying why: an empty `CmdLine`, a
// program that cannot be started, a `ValuesSet` with fewer values than `ReturnCodesSet` has
// codes. The command's own non-zero code is an answer like any other.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"

#include <zavrel/core/action/ISecretValues.h>

#include <platform/CommandLine.h>
#include <platform/Process.h>
#include <platform/Utf8.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace plenko {
namespace {

constexpr const wchar_t* kHidden = L"********";
constexpr const wchar_t* kSetProperty = L"[RunCommandAndSetProperty] ";

// The context's lines with its hidden values masked.
class MaskedLog {
public:
    explicit MaskedLog(IActionContext& context) : context_(context) {
        if (auto* declared = dynamic_cast<ISecretValues*>(&context)) {
            const auto values = declared->GetSecretValues();  // longest first
            if (values) secrets_ = *values;
        }
    }
    std::wstring masked(std::wstring text) const {
        for (const std::wstring& secret : secrets_) {
            if (secret.empty()) continue;
            for (std::size_t at = text.find(secret); at != std::wstring::npos; at = text.find(secret, at + 8))
                text.replace(at, secret.size(), kHidden);
        }
        return text;
    }
    void info(const std::wstring& text) const { context_.LogMessage(Severity::Info, masked(text)); }
    void warning(const std::wstring& text) const { context_.LogMessage(Severity::Warning, masked(text)); }
    void error(const std::wstring& text) const { context_.LogMessage(Severity::Error, masked(text)); }

private:
    IActionContext& context_;
    std::vector<std::wstring> secrets_;
};

// What became of a run: no value when the command could not be run (the reason is logged).
struct Outcome {
    std::optional<std::int32_t> code;
    std::wstring output;
};

// Reads CmdLine, logs it and its pieces, starts the program and waits for it. With `capture`
// the child's standard output and error arrive in one text, in the order written.
Outcome Run(IActionContext& c, const MaskedLog& log, bool capture) {
    const std::wstring commandLine = Argument(c, L"CmdLine");
    log.info((capture ? L"Command-line: " : L"Executing command: ") + commandLine);
    const std::vector<std::wstring> pieces = platform::splitCommandLine(commandLine);
    if (pieces.empty() || pieces.front().empty()) {
        log.error(L"Cannot make system call.");
        log.error(L"CmdLine names no program to run.");
        return {};
    }
    // The pieces shown are those of the masked line: a hidden value with a blank in it, unquoted,
    // is split in two by the rules, and no piece of it alone would be recognised as hidden.
    const std::vector<std::wstring> shown = platform::splitCommandLine(log.masked(commandLine));
    const std::wstring program = shown.empty() ? std::wstring(kHidden) : shown.front();
    log.info(L"COMMAND: " + program);
    for (std::size_t i = 1; i < shown.size(); ++i) log.info(L"ARG: " + shown[i]);

    platform::ChildStartOptions options;
    options.captureOutput = capture;
    std::uint32_t error = 0;
    if (capture) log.info(L"About to launch");
    platform::ChildProcess child = platform::ChildProcess::start(commandLine, options, error);
    if (!child.valid()) {
        log.error(L"Cannot make system call.");
        log.error(L"The program could not be started: " + program + L" (Windows error " + std::to_wstring(error) +
                  L")");
        return {};
    }
    Outcome outcome;
    std::uint32_t exitCode = 0;
    if (capture) {
        log.info(L"Done launch");
        std::string bytes;
        exitCode = platform::readOutputUntilExit(child, [&bytes](std::string_view piece) { bytes.append(piece); });
        outcome.output = platform::fromUtf8(bytes);
        log.info(L"OUTPUT:" + outcome.output);
    } else {
        exitCode = child.wait();
    }
    outcome.code = static_cast<std::int32_t>(exitCode);
    return outcome;
}

std::int32_t WriteReturnCode(IActionContext& c, std::int32_t code) {
    const std::wstring text = std::to_wstring(code);
    const std::wstring propertyName = Argument(c, L"WriteProperty");
    LogInfo(c, L"Command returned error code: " + text);
    c.SetProperty(propertyName, text);
    return 0;
}

std::int32_t SetReturnCode(IActionContext& c) {
    const MaskedLog log(c);
    const Outcome outcome = Run(c, log, false);
    if (!outcome.code) return 1;
    return WriteReturnCode(c, *outcome.code);
}

std::int32_t CaptureOutput(IActionContext& c) {
    const MaskedLog log(c);
    const Outcome outcome = Run(c, log, true);
    if (!outcome.code) return 1;
    c.SetProperty(L"RunCommandOutput", outcome.output);
    return WriteReturnCode(c, *outcome.code);
}

// A ";" list cut at every ";", each piece trimmed of spaces; pieces between two ";" stay even
// when empty, the rest after the last ";" only when it is not empty.
std::vector<std::wstring> SplitAndTrim(const std::wstring& list) {
    const auto trimmed = [](std::wstring_view piece) {
        const std::size_t first = piece.find_first_not_of(L' ');
        if (first == std::wstring_view::npos) return std::wstring();
        return std::wstring(piece.substr(first, piece.find_last_not_of(L' ') - first + 1));
    };
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    for (std::size_t at = list.find(L';'); at != std::wstring::npos; at = list.find(L';', start)) {
        pieces.push_back(trimmed(std::wstring_view(list).substr(start, at - start)));
        start = at + 1;
    }
    if (start < list.size()) pieces.push_back(trimmed(std::wstring_view(list).substr(start)));
    return pieces;
}

// The leading decimal integer of a code entry, as a stream reads it; none when it has none.
std::optional<std::int32_t> CodeOf(const std::wstring& entry) {
    std::wistringstream in(entry);
    std::int32_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

std::int32_t SetMappedProperty(IActionContext& c) {
    const MaskedLog log(c);
    const std::wstring propertyName = Argument(c, L"WriteProperty");
    const std::wstring fallback = Argument(c, L"Default");
    log.info(kSetProperty + std::wstring(L"wProperty = ") + propertyName);
    log.info(kSetProperty + std::wstring(L"wDefault  = ") + fallback);
    const std::wstring codesText = Argument(c, L"ReturnCodesSet");
    const std::wstring valuesText = Argument(c, L"ValuesSet");
    const std::vector<std::wstring> codes = SplitAndTrim(codesText);
    const std::vector<std::wstring> values = SplitAndTrim(valuesText);
    // A table whose codes outnumber its values cannot map every code: it is refused before the
    // command runs, with the property at its default.
    if (values.size() < codes.size()) {
        log.error(kSetProperty + std::wstring(L"ValuesSet has ") + std::to_wstring(values.size()) +
                  L" values for the " + std::to_wstring(codes.size()) + L" codes of ReturnCodesSet: " + valuesText);
        c.SetProperty(propertyName, fallback);
        return 1;
    }

    const Outcome outcome = Run(c, log, false);
    if (!outcome.code) {
        log.info(kSetProperty + std::wstring(L"runCommand() fails"));
        c.SetProperty(propertyName, fallback);
        return 1;
    }
    log.info(kSetProperty + std::wstring(L"wReturnCodesSet  = ") + codesText);
    log.info(kSetProperty + std::wstring(L"wValuesSet       = ") + valuesText);
    std::wstring value = fallback;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        log.info(kSetProperty + std::wstring(L"i = ") + codes[i]);
        const auto code = CodeOf(codes[i]);
        if (!code) {
            log.warning(kSetProperty + std::wstring(L"not a return code, skipped: ") + codes[i]);
            continue;
        }
        if (*code == *outcome.code) {
            value = values[i];
            break;
        }
    }
    c.SetProperty(propertyName, value);
    return 0;
}

}  // namespace
}  // namespace plenko

PLENKO_ACTION RunCommandAndSetReturnCode(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"RunCommandAndSetReturnCode", std::move(context), plenko::SetReturnCode);
}
PLENKO_ACTION RunCommandAndCaptureOutput(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"RunCommandAndCaptureOutput", std::move(context), plenko::CaptureOutput);
}
PLENKO_ACTION RunCommandAndSetProperty(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"RunCommandAndSetProperty", std::move(context), plenko::SetMappedProperty);
}
