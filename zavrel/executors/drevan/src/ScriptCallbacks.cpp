// ScriptCallbacks.cpp — the six callbacks a Perl script calls through the bridge, and the
// reading of the marshalled list of a user error's arguments.
#include "ScriptCallbacks.h"

#include <zavrel/executors/drevan/DrevanExport.h>
#include <zavrel/executors/jastro/Jastro.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace drevan {

namespace {

// The innermost action running on this thread; each run links to the one it interrupted.
thread_local RunningScript* innermostRun = nullptr;

// Lets the callbacks accept null for any text the script side passes; it reads as empty.
std::wstring wide(const char* text) { return text != nullptr ? PocoWrapper::toWide(text) : std::wstring(); }

// Marks the run failed and logs why; when the installer log fails too, says so on standard
// error (nothing may leave a callback, and the run's result already reports the failure).
void reportContextFailure(RunningScript* run, const char* callback, const std::string& reason) noexcept {
    // Marking comes before logging, so the run counts as failed even if the log call throws. The
    // run is null when the failure came before a run was found, for instance while logging an
    // unknown handle.
    if (run != nullptr) run->markContextFailed();
    try {
        InstallLog::Error(std::string("Drevan: the action context failed in ") + callback + reason);
    } catch (...) {
        std::fprintf(stderr, "Drevan: the action context failed in %s; the installer log cannot be written\n", callback);
    }
}

// Runs one callback's body with the run its handle names. Failures are logged and mark the run
// failed; nothing is thrown past this frame.
template <typename Result, typename Body>
Result withRun(const char* callback, std::uintptr_t handle, Result fallback, Body&& body) noexcept {
    // Declared outside the try so that the handlers can mark the run that was found.
    RunningScript* run = nullptr;
    try {
        run = RunningScript::find(handle);
        // With an unknown handle there is no run to mark; the log entry and the fallback value are
        // the only effects.
        if (run == nullptr) {
            InstallLog::Error("Drevan: no running action has the context handle " + std::to_string(handle) +
                              " (callback " + callback + ")");
            return fallback;
        }
        return body(*run);
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so its handler must stay first for
        // displayText to be used. Since the function is noexcept, an exception that got past these
        // handlers would end the process.
        reportContextFailure(run, callback, ": " + e.displayText());
    } catch (const std::exception& e) {
        reportContextFailure(run, callback, std::string(": ") + e.what());
    } catch (...) {
        reportContextFailure(run, callback, "");
    }
    return fallback;
}

// Severity words, letter case counting.
std::optional<Severity> severityOf(const std::wstring& word) {
    if (word == L"info") return Severity::Info;
    if (word == L"warning") return Severity::Warning;
    if (word == L"error") return Severity::Error;
    return std::nullopt;
}

// A copy of the value in a buffer the caller frees with std::free; null without memory.
char* copyForCaller(const std::string& value) {
    // One extra byte holds the terminating zero, which the copy includes. The memory must come
    // from malloc because the caller releases it with free, not delete.
    auto* buffer = static_cast<char*>(std::malloc(value.size() + 1));
    if (buffer != nullptr) std::memcpy(buffer, value.c_str(), value.size() + 1);
    return buffer;
}

}  // namespace

// The initializers read context_, not the moved-from parameter, so context_ must be declared
// before the other members. The error handler is the same object seen through its second
// interface, or null if it lacks that one; context_ keeps it alive. The handle is the context's
// address as a number.
RunningScript::RunningScript(std::shared_ptr<IActionContext> context)
    : context_(std::move(context)),
      errorHandler_(dynamic_cast<IUserErrorHandler*>(context_.get())),
      handle_(reinterpret_cast<std::uintptr_t>(context_.get())),
      outer_(innermostRun) {
    innermostRun = this;
}

// Restores the run that was interrupted. This needs runs to be destroyed in reverse order of
// creation and on the thread that made them, as local objects are.
RunningScript::~RunningScript() { innermostRun = outer_; }

RunningScript* RunningScript::find(std::uintptr_t handle) {
    // Searches from the innermost run outwards on this thread only, so a handle used on another
    // thread is not found. If nested runs share a context, they share the handle too, and the
    // innermost one is taken.
    for (RunningScript* run = innermostRun; run != nullptr; run = run->outer_)
        if (run->handle_ == handle) return run;
    return nullptr;
}

// Reads a decimal number that must be followed by a space, and leaves position on that space, not
// after it. A number that runs to the end of the text is an error, so "12" fails and "12 " gives
// 12.
std::optional<std::size_t> unmarshalSizet(std::size_t& position, const std::string& text, ILogger& logger) {
    if (position >= text.size()) {
        logger.LogMessage(Severity::Error, L"unmarshalSizet: curPos past end of string");
        return std::nullopt;
    }
    if (text[position] == ' ') {
        logger.LogMessage(Severity::Error, L"unmarshalSizet: pointing at a space");
        return std::nullopt;
    }
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
    std::size_t value = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c == ' ') return value;
        if (c < '0' || c > '9') {
            logger.LogMessage(Severity::Error, L"unmarshalSizet: expecting a digit, got something else.");
            logger.LogMessage(Severity::Error, L"unmarshalSizet: position - " + std::to_wstring(position));
            logger.LogMessage(Severity::Error, L"unmarshalSizet: string - \"" + PocoWrapper::toWide(text) + L"\"");
            return std::nullopt;
        }
        const auto digit = static_cast<std::size_t>(c - '0');
        // Stops at the largest value instead of wrapping round. Were the largest 255, then 25
        // followed by 5 passes, as (255-5)/10 is 25, and gives 255; 25 followed by 6 exceeds
        // (255-6)/10 = 24 and is capped.
        value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
    }
    logger.LogMessage(Severity::Error, L"unmarshalSizet: curPos past end of string");
    return std::nullopt;
}

// The text holds the count, then the lengths, then the strings, each part set off by one space. "2
// 3 2 abc de" gives count 2, lengths 3 and 2, then "abc" from position 6 and "de" from position
// 10.
std::shared_ptr<std::list<std::wstring>> unmarshalFromString(const std::string& text, ILogger& logger) {
    auto strings = std::make_shared<std::list<std::wstring>>();
    // A lone "0" has no space after it, so unmarshalSizet would log it as an error; here it is
    // simply the empty list.
    if (text == "0") return strings;
    std::size_t position = 0;
    const auto count = unmarshalSizet(position, text, logger);
    if (!count) return strings;
    // One length per string, each read from the text: the list of lengths never outgrows it,
    // whatever count the text claims.
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < *count; ++i) {
        ++position;
        const auto length = unmarshalSizet(position, text, logger);
        // A bad length discards everything, because without all the lengths the start of the
        // strings is unknown.
        if (!length) return std::make_shared<std::list<std::wstring>>();
        lengths.push_back(*length);
    }
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        ++position;
        // A last string of length 0 has no characters left to point at. For "1 0 " position is 4,
        // the text's size, and the check below would report an error.
        if (lengths[i] == 0 && i + 1 == lengths.size()) {
            strings->emplace_back();
            continue;
        }
        if (position >= text.size()) {
            logger.LogMessage(Severity::Error, L"unmarshalFromString: string lengths point past end of string");
            logger.LogMessage(Severity::Error, L"unmarshalFromString: string to unmarshal: " + PocoWrapper::toWide(text));
            return strings;
        }
        // A length beyond the end is cut to what remains, so "1 9 abc" gives "abc"; this also
        // keeps position from overflowing on a capped length. Lengths count units of the narrow
        // text, so the cut is made before widening.
        const std::size_t taken = std::min(lengths[i], text.size() - position);
        strings->push_back(PocoWrapper::toWide(text.substr(position, taken)));
        position += taken;
    }
    return strings;
}

}  // namespace drevan

using drevan::RunningScript;
using drevan::withRun;

extern "C" {

DREVAN_API void LogMessage(std::uintptr_t handle, const char* severity, const char* text) noexcept {
    withRun("LogMessage", handle, 0, [&](RunningScript& run) {
        const std::wstring word = drevan::wide(severity);
        const auto level = drevan::severityOf(word);
        // An unknown or null severity costs the script no message: the bad word is reported first,
        // then the text itself is logged at Error.
        if (!level) run.context().LogMessage(Severity::Error, L"Unknown severity identifier: " + word);
        run.context().LogMessage(level.value_or(Severity::Error), drevan::wide(text));
        return 0;
    });
}

DREVAN_API char* GetArgument(std::uintptr_t handle, const char* name) noexcept {
    // The cast fixes the result type as char*, which a bare nullptr would not. Null means no
    // value, an unknown handle, a failure or no memory; an empty value is a buffer with just the
    // terminator.
    return withRun("GetArgument", handle, static_cast<char*>(nullptr), [&](RunningScript& run) -> char* {
        const auto value = run.context().GetArgument(drevan::wide(name));
        return value ? drevan::copyForCaller(PocoWrapper::toNarrow(*value)) : nullptr;
    });
}

DREVAN_API void SetProperty(std::uintptr_t handle, const char* name, const char* value) noexcept {
    withRun("SetProperty", handle, 0, [&](RunningScript& run) {
        run.context().SetProperty(drevan::wide(name), drevan::wide(value));
        return 0;
    });
}

DREVAN_API void PercentComplete(std::uintptr_t handle, std::int32_t percent) noexcept {
    withRun("PercentComplete", handle, 0, [&](RunningScript& run) {
        run.context().PercentComplete(percent);
        return 0;
    });
}

DREVAN_API bool IsCanceled(std::uintptr_t handle) noexcept {
    // An unknown handle or a failing context reads as not canceled, so the script goes on; in the
    // second case the run is already marked failed.
    return withRun("IsCanceled", handle, false, [&](RunningScript& run) { return run.context().IsCanceled(); });
}

DREVAN_API void RaiseUserError(std::uintptr_t handle, const char* text, const char* texts, std::int32_t flags) noexcept {
    withRun("RaiseUserError", handle, 0, [&](RunningScript& run) {
        // Unpacked before the handler is checked, so a malformed list is logged in either case.
        // Null is treated as empty text, which logs an error and gives an empty list, unlike "0".
        const auto strings = drevan::unmarshalFromString(texts != nullptr ? texts : "", run.context());
        // A context without the error interface gets the text written to the installer log
        // instead, and the run is not marked failed.
        if (run.errorHandler() == nullptr) {
            InstallLog::Error("Drevan: the action context takes no user errors: " + PocoWrapper::toNarrow(drevan::wide(text)));
            return 0;
        }
        run.errorHandler()->RaiseUserError(drevan::wide(text), strings, flags);
        return 0;
    });
}

}  // extern "C"
