// RunExternal.cpp — run_external_executable and ScopedEnvironmentVariable.
//
// Invariants:
//  1. The process environment is only read here; scoped variables live in a per-thread list
//     (newest last) that is applied, in order, to each child's copy of the environment.
//  2. The child's output is kept as bytes and decoded once, whole, when the child has ended: no
//     character is ever split.
#include <zavrel/runexternal/RunExternal.h>

#include <zavrel/shared/InstallLog.h>

#include <platform/CommandLine.h>
#include <platform/Environment.h>
#include <platform/Process.h>
#include <platform/Utf8.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

/// Characters of captured output the Debug line shows at most: below the log's own cap of one
/// message (64 KiB), so that the note of what was left out is never cut off itself.
constexpr std::size_t kLoggedOutputLimit = 60 * 1024;

struct ScopedSetting {
    std::uint64_t id;
    std::wstring name;
    std::wstring value;
};

std::vector<ScopedSetting>& threadSettings() {
    thread_local std::vector<ScopedSetting> settings;
    return settings;
}

std::uint64_t nextSettingId() {
    thread_local std::uint64_t next = 0;
    return ++next;
}

// The variable as this thread's children would get it.
std::optional<std::wstring> childVariable(std::wstring_view name) {
    const auto& settings = threadSettings();
    for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
        if (platform::blockVariable({it->name + L"=" + it->value}, name)) return it->value;
    }
    return platform::getEnvironmentVariable(name);
}

// Hides in `text` every argument that the logged form does not show (and, for NAME=VALUE, its
// value), and the text given on standard input (the secret channel), so that a secret the child
// echoes stays out of the log. With `cut` the text is the head of a longer one: a tail that could
// be the start of a hidden text is hidden too.
std::wstring hideUnloggedArguments(std::wstring text, const std::wstring& arguments, const std::wstring& logged, bool cut,
                                   const std::optional<std::string>& standardInput) {
    std::vector<std::wstring> hidden;
    if (standardInput) {
        // The text as given and without its line ends, as a child may echo it either way.
        const std::wstring input = platform::fromUtf8(*standardInput);
        const std::wstring bare = input.substr(0, input.find_last_not_of(L"\r\n") + 1);
        for (const std::wstring& secret : {input, bare})
            if (!secret.empty()) hidden.push_back(secret);
    }
    if (arguments != logged) {
        for (const std::wstring& argument : platform::splitCommandLine(L"x " + arguments)) {
            if (argument == L"x" || argument.empty() || logged.find(argument) != std::wstring::npos) continue;
            hidden.push_back(argument);
            const auto equals = argument.find(L'=');
            if (equals != std::wstring::npos && equals + 1 < argument.size()) hidden.push_back(argument.substr(equals + 1));
        }
    }
    for (const auto& secret : hidden) {
        for (auto at = text.find(secret); at != std::wstring::npos; at = text.find(secret, at + 8))
            text.replace(at, secret.size(), L"********");
        for (std::size_t length = cut ? std::min(secret.size() - 1, text.size()) : 0; length > 0; --length) {
            if (text.compare(text.size() - length, length, secret, 0, length) == 0) {
                text.replace(text.size() - length, length, L"********");
                break;
            }
        }
    }
    return text;
}

}  // namespace

std::int32_t run_external_executable(const std::wstring& program, const std::wstring& arguments,
                                     const std::wstring& workingFolder, const std::wstring& loggedArguments,
                                     std::wstring* output, const std::optional<std::string>& standardInput) {
    InstallLog::Debug(L"[run_external_executable] cmdLine: " + program + L" " + loggedArguments);
    platform::ChildStartOptions options;
    options.captureOutput = true;
    options.workingFolder = workingFolder;
    options.standardInput = standardInput;
    if (!threadSettings().empty()) {
        int error = 0;
        auto block = platform::environmentBlock(error).value_or(std::vector<std::wstring>{});
        for (const auto& setting : threadSettings()) (void)platform::setBlockVariable(block, setting.name, setting.value);
        options.environment = std::move(block);
    }
    std::uint32_t startError = 0;
    platform::ChildProcess child = platform::ChildProcess::start(program + L" " + arguments, options, startError);
    std::int32_t exitCode = -1;
    if (child.valid()) {
        // The output is kept as bytes while the child runs and decoded once when it has ended, into
        // text reserved at its final size: growing the wide text piece by piece would touch
        // several times as much fresh memory as the output needs.
        std::string bytes;
        exitCode = static_cast<std::int32_t>(platform::readOutputUntilExit(child, [&](std::string_view piece) {
            if (output != nullptr) bytes.append(piece);
        }));
        if (output != nullptr) *output = platform::fromUtf8(bytes);
    } else {
        InstallLog::Debug(L"[run_external_executable] Failed: " + std::to_wstring(startError));
    }
    InstallLog::Debug(L"[run_external_executable] Exit code: " + std::to_wstring(exitCode));
    if (output != nullptr) {
        const bool capped = output->size() > kLoggedOutputLimit;
        std::wstring shown = hideUnloggedArguments(output->substr(0, kLoggedOutputLimit), arguments, loggedArguments, capped,
                                                  standardInput);
        if (capped) shown += L" ... (" + std::to_wstring(output->size() - kLoggedOutputLimit) + L" more characters)";
        InstallLog::Debug(L"[run_external_executable] Produced output: " + shown);
    }
    return exitCode;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const std::string& name, const std::string& value, bool replace)
    : id_(nextSettingId()), name_(name) {
    const std::wstring wideName = platform::fromUtf8(name);
    const std::wstring current = childVariable(wideName).value_or(L"");
    previous_ = name + "=" + platform::toUtf8(current);
    const std::wstring wideValue = platform::fromUtf8(value);
    const std::wstring newValue = replace || current.empty() ? wideValue : wideValue + L";" + current;
    InstallLog::Info("Updating the environment with: " + name + "=" + platform::toUtf8(newValue));
    threadSettings().push_back({id_, wideName, newValue});
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (!restored_) Restore();
}

void ScopedEnvironmentVariable::Restore() {
    if (restored_) return;
    restored_ = true;
    auto& settings = threadSettings();
    settings.erase(std::remove_if(settings.begin(), settings.end(), [this](const ScopedSetting& s) { return s.id == id_; }),
                   settings.end());
    InstallLog::Debug("Restored original environment to : " + previous_);
}
