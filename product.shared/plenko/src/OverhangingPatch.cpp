// OverhangingPatch.cpp — DetectOverhangingPatch: does the installed patch carry fixes newer than
// those forward-fitted into the service pack being installed? Decided from the installed patch
// level, the installing product's revision and the forward-fit data file shipped with it, and
// answered in `OverhangingPatch` ("true"/"false").
//
// Data file grammar, one rule per line (read as UTF-8, line by line, however large):
//   line     := [ splevel ":" { level } ] [ "#" comment ]      blanks around the parts ignored
//   splevel  := digits "." digits "." digits                    the installing service pack
//   level    := digits "." digits "." digits "." digits         installed SP level + highest
//                                                               contained patch number
// Levels in a list are separated by blanks or tabs. The first level, in file order, that
// belongs to the installed SP level decides.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"
#include "TextLineReader.h"
#include "Versions.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>

#include <platform/Utf8.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

using namespace plenko;

namespace {

const wchar_t* const kOutput = L"OverhangingPatch";

/// The installed state the data lines are read against.
struct Levels {
    std::wstring installedSPLevel;     // x.y.z of the installed patch level
    std::wstring installedPatch;       // w of the installed patch level
    std::wstring installingSPLevel;    // x.y.z of the installing revision
};

/// Reads one data line (comment cut, trimmed, not empty). Sets `matched` when the line is about
/// the installing SP level; answers the action's result when one of its levels decides.
std::optional<std::int32_t> ReadDataLine(IActionContext& c, const std::wstring& text, const Levels& levels,
                                         bool& matched) {
    const std::size_t colon = text.find(L':');
    if (colon == std::wstring::npos) {
        LogError(c, L"Skipping invalid data line.  No colon found.");
        return std::nullopt;
    }
    const std::wstring spLevel = PocoWrapper::trim(text.substr(0, colon));
    if (!IsDottedLevel(spLevel, 3)) {
        LogError(c, L"Current line has invalid level before colon.  Expecting level of form: x.y.z");
        return std::nullopt;
    }
    if (spLevel != levels.installingSPLevel) return std::nullopt;
    LogInfo(c, L"Using line for check.");
    matched = true;
    if (colon + 1 == text.size()) return std::nullopt;

    std::vector<std::wstring> pieces;
    StringUtil::Tokenize(PocoWrapper::trim(text.substr(colon + 1)), pieces, L" \t");
    for (const std::wstring& raw : pieces) {
        const std::wstring level = PocoWrapper::trim(raw);
        if (!IsDottedLevel(level, 4)) {
            LogError(c, L"Current level string is invalid.  Expecting level of form: x.y.z.w");
            LogError(c, L"Level: " + level);
            continue;
        }
        if (!level.starts_with(levels.installedSPLevel + L".")) continue;
        LogInfo(c, L"Checking against forward fit level: " + level);
        const std::wstring containedText = level.substr(level.rfind(L'.') + 1);
        int contained = 0;
        int installed = 0;
        if (!TryParseInt(containedText, contained)) {
            LogInfo(c, L"Could not parse int: " + containedText);
            return 1;
        }
        if (!TryParseInt(levels.installedPatch, installed)) {
            LogInfo(c, L"Could not parse int: " + levels.installedPatch);
            return 1;
        }
        c.SetProperty(kOutput, StringUtil::BoolToString(installed > contained));
        return 0;
    }
    return std::nullopt;
}

std::int32_t DetectOverhangingPatchBody(IActionContext& c) {
    const std::wstring dataFile = Argument(c, L"ForwardFitDataFile");
    const std::wstring currentLevel = Argument(c, L"CurrentPatchLevel");
    const std::wstring productId = Argument(c, L"$product.id");
    c.SetProperty(kOutput, L"false");
    if (currentLevel.empty()) return 0;  // nothing installed: a first install

    if (!IsDottedLevel(currentLevel, 4)) {
        LogError(c, L"Current patch level property has invalid dotted revision: " + currentLevel);
        LogError(c, L"Expecting dotted revision of the form: x.y.z.w");
        return 1;
    }
    LogInfo(c, L"Current patch level: " + currentLevel);
    const std::size_t lastDot = currentLevel.rfind(L'.');
    Levels levels{currentLevel.substr(0, lastDot), currentLevel.substr(lastDot + 1), {}};

    const std::size_t comma = productId.find(L',');
    if (comma == std::wstring::npos || comma + 1 == productId.size()) {
        LogError(c, L"Current product DU id has no revision: " + productId);
        return 1;
    }
    const std::wstring installing = PocoWrapper::trim(productId.substr(comma + 1));
    if (!IsDottedLevel(installing, 4)) {
        LogError(c, L"Current product DU id has invalid dotted revision: " + productId);
        return 1;
    }
    levels.installingSPLevel = installing.substr(0, installing.rfind(L'.'));
    LogInfo(c, L"SP level of installing product: " + levels.installingSPLevel);

    if (levels.installedSPLevel == levels.installingSPLevel) {
        LogInfo(c, L"The installed product SP level matches the installing product SP level.");
        LogInfo(c, L"We don't need to detect overhanging patches.");
        c.SetProperty(kOutput, L"false");
        return 0;
    }
    if (!PocoWrapper::File(dataFile).exists()) {
        LogError(c, L"Missing data file: " + dataFile);
        return 1;
    }

    bool matched = false;
    try {
        TextLineReader reader(dataFile);
        for (std::string_view bytes; reader.next(bytes);) {
            const std::wstring line = platform::fromUtf8(bytes);
            std::wstring text = PocoWrapper::trim(line);
            if (const std::size_t hash = text.find(L'#'); hash != std::wstring::npos)
                text = PocoWrapper::trim(text.substr(0, hash));
            if (text.empty()) continue;
            LogInfo(c, L"Processing line: " + line);
            if (const auto result = ReadDataLine(c, text, levels, matched)) return *result;
        }
    } catch (const std::exception& e) {
        LogError(c, L"Error reading data file: " + dataFile);
        LogError(c, platform::fromUtf8(e.what()));
        return 1;
    }

    c.SetProperty(kOutput, L"true");
    if (matched) {
        LogInfo(c, L"No corresponding level found in any matching SP level line.  Assuming overhang.");
        return 0;
    }
    LogError(c, L"No matching SP level line found in data file.");
    LogError(c, L"Setting overhang to true anyways so that someone remembers to add the line.");
    return 1;
}

}  // namespace

PLENKO_ACTION DetectOverhangingPatch(std::shared_ptr<IActionContext> context) {
    return Guarded(L"DetectOverhangingPatch", std::move(context), DetectOverhangingPatchBody);
}
