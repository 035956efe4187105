// ChildProcesses.cpp — RunRedistProgram: a child with its output captured, logged and searched
// for error blocks.
//
// Invariants:
//  1. The output is kept as bytes and decoded as UTF-8 whole; the log decodes it as it arrives,
//     a character split between reads held until the next one completes it, so no character is
//     ever split or decoded in halves.
//  2. Every line logged here passes through the caller's mask, the child's output included.
//  3. This process's environment is never touched: a variable for the child goes into a copy of
//     the block that only the child gets.
#include <zavrel/windows/ChildProcesses.h>
#include <zavrel/windows/Logging.h>

#include <platform/Environment.h>
#include <platform/Process.h>
#include <platform/Utf8.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

const std::wstring kStartMarker(L"\0*#*_*", 6);
// Output without a line end is logged once this much of it has gathered.
constexpr std::size_t kLogLineLimit = 64 * 1024;
const std::wstring kEndMarker(L"\0*_*#*", 6);

// Hides the caller's mask text in a line: each occurrence becomes "*", or each pair's first text
// its second.
class LineMask {
public:
    LineMask(const wchar_t* maskText, bool pairs) {
        if (maskText == nullptr || *maskText == L'\0') return;
        if (!pairs) {
            pairs_.emplace_back(maskText, L"*");
            return;
        }
        CString list(maskText);
        for (CString find, replacement; GetArg(list, find, L"|");) {
            replacement = CString();
            (void)GetArg(list, replacement, L"|");
            if (!find.IsEmpty()) pairs_.emplace_back(find.str(), replacement.str());
        }
    }
    CString operator()(CString line) const {
        for (const auto& [find, replacement] : pairs_) line.Replace(find, replacement);
        return line;
    }

private:
    std::vector<std::pair<std::wstring, std::wstring>> pairs_;
};

// Splits a block's text into its fields: "|" separates, a backslash keeps the next character.
std::vector<std::wstring> blockFields(std::wstring_view block) {
    std::vector<std::wstring> fields(1);
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (block[i] == L'\\' && i + 1 < block.size()) {
            fields.back() += block[++i];
        } else if (block[i] == L'|') {
            if (fields.size() == 3) break;  // text after a third separator is ignored
            fields.emplace_back();
        } else {
            fields.back() += block[i];
        }
    }
    return fields;
}

void logAt(const std::shared_ptr<ILogger>& logger, Severity severity, const CString& line) {
    if (logger) logger->LogMessage(severity, line.str());
}

// The caller's logger with the mask applied to every line.
class MaskedLogger final : public ILogger {
public:
    MaskedLogger(std::shared_ptr<ILogger> inner, LineMask mask) : inner_(std::move(inner)), mask_(std::move(mask)) {}
    void LogMessage(Severity severity, const std::wstring& message) override {
        if (inner_) inner_->LogMessage(severity, mask_(CString(message)).str());
    }

private:
    std::shared_ptr<ILogger> inner_;
    LineMask mask_;
};

}  // namespace

void ExtractErrorBlocks(std::shared_ptr<ILogger> logger, CString& output, std::vector<CString>& firstFields,
                        std::vector<CString>& messages, std::vector<CString>& localizedMessages) {
    const std::wstring& text = output.str();
    std::wstring kept;
    std::size_t position = 0;
    for (;;) {
        const std::size_t start = text.find(kStartMarker, position);
        if (start == std::wstring::npos) break;
        const std::size_t end = text.find(kEndMarker, start + kStartMarker.size());
        if (end == std::wstring::npos) break;
        // With further start markers before the end, the block begins after the last of them;
        // the earlier ones stay in the output.
        const std::size_t blockStart = text.rfind(kStartMarker, end - kStartMarker.size());
        const std::wstring_view block =
            std::wstring_view(text).substr(blockStart + kStartMarker.size(), end - blockStart - kStartMarker.size());
        kept.append(text, position, blockStart - position);
        const auto fields = blockFields(block);
        if (fields.size() >= 3 && !fields[1].empty() && !fields[2].empty()) {
            firstFields.emplace_back(fields[0]);
            messages.emplace_back(fields[1]);
            localizedMessages.emplace_back(fields[2]);
        } else {
            logAt(logger, Severity::Error,
                  L"Malformed error. Couldn't parse error message or localized message from : " + std::wstring(block) + L" ");
        }
        position = end + kEndMarker.size();
    }
    if (position == 0) return;
    kept.append(text, position);
    output = CString(std::move(kept));
}

unsigned long RunRedistProgram(std::shared_ptr<ILogger> logger, wchar_t* commandLine, int /*unused*/, bool /*hide*/,
                               const wchar_t* workingFolder, unsigned long* exitCode, const wchar_t* maskText,
                               bool maskPairs, CString* output, CString variableName, CString variableValue,
                               bool noWait, std::vector<CString>& firstFields, std::vector<CString>& messages,
                               std::vector<CString>& localizedMessages,
                               const std::vector<std::wstring>* childEnvironment) {
    // Every line goes through the mask; a missing logger becomes one that drops the lines.
    if (!logger || (maskText != nullptr && *maskText != L'\0'))
        logger = std::make_shared<MaskedLogger>(std::move(logger), LineMask(maskText, maskPairs));
    platform::ChildStartOptions options;
    options.captureOutput = !noWait;
    if (workingFolder != nullptr) options.workingFolder = std::wstring(workingFolder);
    const bool setVariable = !variableName.IsEmpty() && !variableValue.IsEmpty();
    if (childEnvironment != nullptr || setVariable) {
        int error = 0;
        auto block = childEnvironment != nullptr ? std::optional(*childEnvironment) : platform::environmentBlock(error);
        if (!block) block.emplace();
        if (setVariable) (void)platform::setBlockVariable(*block, variableName.str(), variableValue.str());
        options.environment = std::move(*block);
    }

    std::uint32_t startError = 0;
    platform::ChildProcess child = platform::ChildProcess::start(commandLine != nullptr ? commandLine : L"", options, startError);
    if (!child.valid()) {
        logAt(logger, Severity::Error, L"RunRedistProgram: failed: " + std::to_wstring(startError));
        return startError;
    }

    std::uint32_t code = static_cast<std::uint32_t>(kStillActive);
    if (noWait) {
        child.detach();
    } else {
        // The output is kept as bytes and decoded once, whole, when the child has ended, into text
        // reserved at its final size (growing a wide text piece by piece touches several times the
        // fresh memory the output needs). For the log each piece is decoded as it arrives, a
        // character split between reads waiting for the next; the log gets whole lines (without
        // their NUL characters), so a text the mask hides is never cut in two by a read.
        std::string bytes;
        std::wstring piece;
        std::wstring unlogged;  // the output after the last line end logged
        platform::Utf8StreamDecoder decoder;
        auto log = [&](std::wstring& text) {
            if (text.find(L'\0') != std::wstring::npos) text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
            if (!text.empty()) logger->LogMessage(Severity::Info, text);
            text.clear();
        };
        auto take = [&](std::string_view received, bool atEnd) {
            if (output != nullptr) bytes.append(received);
            piece.clear();
            decoder.append(piece, received);
            if (atEnd) decoder.finish(piece);
            const std::size_t lastEnd = piece.rfind(L'\n');
            if (lastEnd == std::wstring::npos) {
                unlogged.append(piece);
            } else if (unlogged.empty()) {
                unlogged.assign(piece, lastEnd + 1);
                piece.resize(lastEnd + 1);
                log(piece);
            } else {
                unlogged.append(piece, 0, lastEnd + 1);
                log(unlogged);
                unlogged.assign(piece, lastEnd + 1);
            }
            if (atEnd || unlogged.size() >= kLogLineLimit) log(unlogged);
        };
        code = platform::readOutputUntilExit(child, [&](std::string_view received) { take(received, false); });
        take({}, true);
        firstFields.clear();
        messages.clear();
        localizedMessages.clear();
        if (output != nullptr) {
            *output = CString(platform::fromUtf8(bytes));
            if (!output->IsEmpty()) ExtractErrorBlocks(logger, *output, firstFields, messages, localizedMessages);
        }
    }
    const CString result(L"RunRedistProgram: return value " + std::to_wstring(static_cast<std::int32_t>(code)));
    if (code != 0) LogWarning(logger, result);
    else LogMessage(logger, result);
    if (noWait) return 0;
    if (exitCode != nullptr) *exitCode = code;
    return code;
}

unsigned long RunRedistProgram(std::shared_ptr<ILogger> logger, wchar_t* commandLine, int unused, bool hide,
                               const wchar_t* workingFolder, unsigned long* exitCode, const wchar_t* maskText,
                               bool maskPairs, CString* output, CString variableName, CString variableValue,
                               bool noWait) {
    std::vector<CString> firstFields, messages, localizedMessages;
    return RunRedistProgram(std::move(logger), commandLine, unused, hide, workingFolder, exitCode, maskText, maskPairs,
                            output, std::move(variableName), std::move(variableValue), noWait, firstFields, messages,
                            localizedMessages);
}
