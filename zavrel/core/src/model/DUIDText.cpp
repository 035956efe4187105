// DUIDText.cpp — composing and splitting DU id texts.
#include "DUIDText.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>

#include <utility>

namespace duid_text {
namespace {

constexpr std::array<const wchar_t*, kPartCount> kDefaults{L"", L"4.0", L"core", L"nu", L"0"};
constexpr std::array<const wchar_t*, kPartCount> kPartNames{L"coreID", L"version", L"locale", L"object model",
                                                             L"revision"};

std::wstring ClassText(const IdKind& kind) { return kind.className; }

// Splits `text` (up to `end`) into the dashed parts of `kind` at its last dashes, logging a
// short id. Parts the text does not reach take their defaults; parts it holds but leaves
// empty stay empty for RepairParsed.
void SplitAtDashes(const IdKind& kind, const std::wstring& text, std::size_t end, Parts& parts) {
    const std::size_t dashedParts = (kind.partCount > kRevision ? kRevision : kind.partCount) - 1;
    // Dash positions right to left; each search only after the previous one found a dash that
    // is not at position 0.
    std::array<std::size_t, 3> dashes{};
    std::size_t found = 0;
    std::size_t searchEnd = end;
    while (found < dashedParts && searchEnd > 0) {
        const auto dash = text.rfind(L'-', searchEnd - 1);
        if (dash == std::wstring::npos) break;
        dashes[found++] = dash;
        if (dash == 0) break;
        searchEnd = dash;
    }
    if (found < dashedParts) {
        InstallLog::Error(L"Short du id no longer supported for " + ClassText(kind) + L": " + text);
    }

    parts[kCore] = text.substr(0, found == 0 ? end : dashes[found - 1]);
    for (std::size_t i = 1; i <= dashedParts; ++i) {
        if (i > found) {
            parts[i] = kDefaults[i];
            continue;
        }
        // Part i runs from the dash found (found - i)-th from the right to the next dash or end.
        const std::size_t start = dashes[found - i] + 1;
        const std::size_t stop = (found - i == 0) ? end : dashes[found - i - 1];
        parts[i] = text.substr(start, stop - start);
    }
}

// After a split: an empty core clears every part; otherwise each empty part is logged as
// "Empty <part> in <class>: " followed by `textForLog` and takes its default.
void RepairParsed(const IdKind& kind, const std::wstring& textForLog, Parts& parts) {
    if (parts[kCore].empty()) {
        for (auto& part : parts) part.clear();
        return;
    }
    for (std::size_t i = kVersion; i < kind.partCount; ++i) {
        if (parts[i].empty()) {
            InstallLog::Error(L"Empty " + std::wstring(kPartNames[i]) + L" in " + ClassText(kind) + L": " + textForLog);
            parts[i] = kDefaults[i];
        }
    }
}

}  // namespace

void Compose(const IdKind& kind, Parts&& parts, std::wstring& text, Counts& counts) {
    counts.fill(0);
    text.clear();
    if (parts[kCore].empty()) {
        InstallLog::Error(ClassText(kind) + L": empty coreID");
        return;
    }
    for (std::size_t i = kVersion; i < kind.partCount; ++i) {
        if (parts[i].empty()) {
            InstallLog::Error(ClassText(kind) + L": empty " + kPartNames[i]);
            parts[i] = kDefaults[i];
        }
    }
    std::size_t length = kind.partCount - 1;  // one separator between each two parts
    for (std::size_t i = 0; i < kind.partCount; ++i) length += parts[i].size();
    text.reserve(length);
    for (std::size_t i = 0; i < kind.partCount; ++i) {
        if (i > 0) text += (i == kRevision) ? L',' : L'-';
        text += parts[i];
        counts[i] = static_cast<std::uint32_t>(parts[i].size());
    }
    if (kind.lowerCase) StringUtil::ToLowerAsciiInPlace(text);
}

void Parse(const IdKind& kind, const std::wstring& text, std::wstring& idText, Counts& counts) {
    Parts parts;
    if (kind.partCount <= kRevision) {
        SplitAtDashes(kind, text, text.size(), parts);
        RepairParsed(kind, text, parts);
    } else {
        // A text without a revision is read as if it ended in ",": the revision is then empty
        // and logged with that comma, which shows in the log which form was read.
        std::wstring copy = text;
        std::size_t comma = copy.rfind(L',');
        if (comma == std::wstring::npos && !copy.empty()) {
            copy += L',';
            comma = copy.size() - 1;
        }
        SplitAtDashes(kind, copy, comma == std::wstring::npos ? 0 : comma, parts);
        parts[kRevision] = (comma == std::wstring::npos) ? std::wstring() : copy.substr(comma + 1);
        RepairParsed(kind, copy, parts);
    }
    Compose(kind, std::move(parts), idText, counts);
}

}  // namespace duid_text
