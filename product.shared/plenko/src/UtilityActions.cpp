// UtilityActions.cpp — the small tests and preparations of the product sequences: a file of a
// minimum size, the order of the setup languages, a text inside another, a running program, the
// server-agent name of a machine, and a pause.
//
// A program counts as running when a live process has that file as its executable (the process
// list of the platform); the pause runs on the platform's wait clock, so a test can let it pass
// without waiting.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>

#include <platform/RunningPrograms.h>
#include <platform/Utf8.h>
#include <platform/Services.h>

#include <Poco/NumberParser.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace plenko {
namespace {

// Runs small checks and preparations for a setup sequence, each as a body that reads its arguments
// from the action context and logs its steps. The exported functions at the end hand their own
// name, the context and the matching body to Guarded. Answers travel back through properties set
// on the context; the returned number is 1 only where a body refuses a missing argument, so a "no"
// or "false" still returns 0. The bodies share no state and need no order among themselves.
constexpr const wchar_t* kDefaultNorsaName = L"NorsaName";
constexpr std::uint32_t kDefaultSleepMs = 5000;

// Answers "yes" only for a file strictly larger than MinFileSize: with 100, a file of 100 bytes
// gives "no" and one of 101 gives "yes". Without a minimum the bound is 0, so an empty file gives
// "no".
std::int32_t CheckFile(IActionContext& c) {
    LogInfo(c, L"Running CheckFileExist");
    const std::wstring fileName = Argument(c, L"FileName");
    std::wstring minFileSize = Argument(c, L"MinFileSize");
    const std::wstring propertyName = Argument(c, L"SetProperty");
    LogInfo(c, L"  FileName     = " + fileName);
    LogInfo(c, L"  MinFileSize  = " + minFileSize);
    LogInfo(c, L"  SetProperty  = " + propertyName);
    // Without a file name the property stays unwritten and the action still succeeds, so a later
    // step sees the value it had before. This test comes first, so 0 is also the result when
    // SetProperty is empty as well.
    if (fileName.empty()) {
        LogInfo(c, L"  FileName is empty.");
        return 0;
    }
    if (propertyName.empty()) {
        LogError(c, L"  SetProperty is empty.");
        return 1;
    }
    if (minFileSize.empty()) {
        LogInfo(c, L"  MinFileSize is empty, set its value to 0.");
        minFileSize = L"0";
    }
    Poco::UInt64 required = 0;
    // Text that does not parse is not refused but counts as 0, just like an empty MinFileSize:
    // "abc" lets a file of one byte pass.
    if (!Poco::NumberParser::tryParseUnsigned64(platform::toUtf8(minFileSize), required)) required = 0;
    LogInfo(c, L"  requiredFileSize is " + std::to_wstring(required));

    const PocoWrapper::File file(fileName);
    if (!file.isFile()) {
        LogInfo(c, L"Set to 'no' because the file is not found");
        c.SetProperty(propertyName, L"no");
        return 0;
    }
    // The size is asked for only once isFile has said yes, and is made unsigned so that it
    // compares with the required size without mixing signs.
    const auto detected = static_cast<Poco::UInt64>(file.getSize());
    LogInfo(c, L"  detectedFileSize is " + std::to_wstring(detected));
    if (detected > required) {
        LogInfo(c, L"Set to 'yes' because it is a file and its size is > MinFileSize");
        c.SetProperty(propertyName, L"yes");
    } else {
        LogInfo(c, L"Set to 'no' because the detected file size < MinFileSize");
        c.SetProperty(propertyName, L"no");
    }
    return 0;
}

// Builds the new order in two passes: first the prioritized languages that are available, in
// priority order, then the available ones not yet in the result, in their own order. For
// "en;de;fr" with priority "fr;ja" the first pass gives "fr;" and the second adds "en;de;", so the
// property gets "fr;en;de".
std::int32_t SortLanguages(IActionContext& c) {
    LogInfo(c, L"Sorting Available Languages (highest to lowest): ");
    const std::wstring available = Argument(c, L"$available.ui.langs");
    const std::wstring prioritized = Argument(c, L"PrioritizedLanguage");
    const std::wstring propertyName = Argument(c, L"WriteProperty");
    if (prioritized.empty()) {
        LogInfo(c, L"No Prioritized Language Specified.");
        c.SetProperty(propertyName, available);
        return 0;
    }
    // Matching is by substring of the lower-cased texts, so "en" takes "en_US" along with it.
    const std::wstring availableLower = PocoWrapper::toLower(available);
    std::wstring sorted;
    for (const std::wstring& language : SemicolonList(prioritized)) {
        if (availableLower.find(PocoWrapper::toLower(language)) != std::wstring::npos) sorted += language + L";";
    }
    for (const std::wstring& language : SemicolonList(available)) {
        // The result is lower-cased anew in each round because it grows inside the loop; a
        // language that stands twice in the available list is therefore added once.
        if (PocoWrapper::toLower(sorted).find(PocoWrapper::toLower(language)) == std::wstring::npos)
            sorted += language + L";";
    }
    // Each entry was added with a ";" behind it, so the last one is cut off. The test is needed
    // because pop_back on an empty string is undefined.
    if (!sorted.empty()) sorted.pop_back();
    LogInfo(c, L"Sorted Available Languages: " + sorted);
    c.SetProperty(propertyName, sorted);
    return 0;
}

std::int32_t ContainsSubstring(IActionContext& c) {
    const std::wstring text = Argument(c, L"String");
    const std::wstring substring = Argument(c, L"Substring");
    const std::wstring propertyName = Argument(c, L"WriteProperty");
    // The search respects case, unlike the language matching above, and an empty Substring is
    // found in any text, which gives "true".
    if (text.find(substring) != std::wstring::npos) {
        LogInfo(c, L"CheckIfContainSubstring -  \n[String]: " + text + L"\n[Contains Substring]: " + substring + L"\n");
        c.SetProperty(propertyName, L"true");
    } else {
        LogInfo(c, L"CheckIfContainSubstring - \n[String]: " + text + L"\n[Does Not Contains Substring]: " + substring +
                       L"\n");
        c.SetProperty(propertyName, L"false");
    }
    return 0;
}

std::int32_t ProcessRunning(IActionContext& c) {
    LogInfo(c, L"Running IsProcessRunning");
    // Written before the checks, so each early return leaves "false" and not a value from an
    // earlier run; only a hit in the process list turns it into "true".
    c.SetProperty(L"Property", L"false");
    const std::wstring executable = Argument(c, L"Executable");
    if (executable.empty()) {
        LogError(c, L"Executable argument can not be empty");
        return 1;
    }
    // A Windows program name ending in ".exe" also names the host program without the
    // extension, as the platform starts it.
    const bool exeName = executable.size() > 4 && PocoWrapper::toLower(executable.substr(executable.size() - 4)) == L".exe";
    // For "tool.exe" either that path or a file "tool" is enough. exeName is tested first because
    // it guarantees more than four characters, without which size() - 4 would wrap around. A
    // missing file is only a warning and leaves "false".
    if (!PocoWrapper::File(executable).exists() &&
        !(exeName && PocoWrapper::File(executable.substr(0, executable.size() - 4)).isFile())) {
        LogWarning(c, L"Executable file doesn't exist : " + executable);
        return 0;
    }
    if (platform::isProgramRunning(executable)) c.SetProperty(L"Property", L"true");
    return 0;
}

// Drops what stands before the first ASCII letter, then each "-", "." and "_" from the rest:
// "01-web_srv.lab2" becomes "websrvlab2". Digits stay once a letter has opened the name.
std::int32_t NorsaName(IActionContext& c) {
    const std::wstring machineName = Argument(c, L"MachineName");
    const std::wstring propertyId = Argument(c, L"PropertyId");
    const auto isLetter = [](wchar_t ch) { return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z'); };
    std::size_t first = 0;
    while (first < machineName.size() && !isLetter(machineName[first])) ++first;
    std::wstring name;
    // Reached by a name without an ASCII letter, such as "10-20", and by an empty one, where both
    // sides are 0.
    if (first == machineName.size()) {
        name = kDefaultNorsaName;
        LogInfo(c, std::wstring(L"host name cannot be converted to valid Norsa name. Using default ") + kDefaultNorsaName);
    } else {
        for (std::size_t at = first; at < machineName.size(); ++at) {
            const wchar_t ch = machineName[at];
            if (ch != L'-' && ch != L'.' && ch != L'_') name += ch;
        }
    }
    c.SetProperty(propertyId, name);
    return 0;
}

std::int32_t Sleep(IActionContext& c) {
    const std::wstring seconds = Argument(c, L"Seconds");
    // A pause that reads as no time, as negative time, or as more milliseconds than a signed
    // 32-bit count holds is taken as the invalid argument it is.
    const std::int64_t count = LeadingNumber(seconds);
    std::uint32_t ms = 0;
    // The bound is tested before multiplying: 2147483647 / 1000 is 2147483, so 2147483 seconds
    // become 2147483000 ms, while 2147484 leaves ms at 0.
    if (count > 0 && count <= std::numeric_limits<std::int32_t>::max() / 1000) ms = static_cast<std::uint32_t>(count * 1000);
    // Here 0 marks an unusable argument. That is no failure: the default pause is taken and the
    // action returns 0.
    if (ms == 0) {
        LogInfo(c, L"Invalid argument so let's sleep for 5 seconds.");
        ms = kDefaultSleepMs;
    } else {
        LogInfo(c, L"Going to sleep for " + seconds + L" seconds.");
    }
    LogInfo(c, L"SLEEP");
    platform::services::waitClock().sleepMs(ms);
    LogInfo(c, L"WAKE UP");
    return 0;
}

}  // namespace
}  // namespace plenko

// Each entry passes its own name on as text, while the body has a separate name inside the plenko
// namespace.
PLENKO_ACTION CheckFileExist(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"CheckFileExist", std::move(context), plenko::CheckFile);
}
PLENKO_ACTION SortAvailableSetupLanguages(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"SortAvailableSetupLanguages", std::move(context), plenko::SortLanguages);
}
PLENKO_ACTION CheckIfContainSubstring(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"CheckIfContainSubstring", std::move(context), plenko::ContainsSubstring);
}
PLENKO_ACTION IsProcessRunning(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"IsProcessRunning", std::move(context), plenko::ProcessRunning);
}
PLENKO_ACTION SetNorsaName(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"SetNorsaName", std::move(context), plenko::NorsaName);
}
PLENKO_ACTION SleepCommand(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"SleepCommand", std::move(context), plenko::Sleep);
}
