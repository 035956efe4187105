// PrerequisiteResults.cpp — prerequisite ids, results, rows and columns of the prerequisite
// pages.
#include "PrerequisiteResults.h"

#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/NumberParser.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Exception.h>

#include <algorithm>

namespace PrerequisiteResults {
namespace {

std::wstring WithoutNumberSigns(std::wstring text) {
    // std::remove only shifts the kept characters forward and returns their new end; erase then
    // cuts the leftover tail, so "#12#" becomes "12".
    text.erase(std::remove(text.begin(), text.end(), L'#'), text.end());
    return text;
}

bool Is(const std::wstring& text, const wchar_t* word) { return PocoWrapper::icompare(text, word) == 0; }

// A decimal UI text, trimmed; `fallback` when it is not a number.
int NumberText(const std::wstring& text, int fallback) {
    // The condition runs first, so `value` is returned only after a successful parse has filled
    // it.
    int value = 0;
    return PocoWrapper::NumberParser::tryParse(StringUtil::Trim(text), value) ? value : fallback;
}

}  // namespace

std::vector<std::wstring> SplitIds(const std::wstring& ids) {
    std::vector<std::wstring> pieces;
    std::size_t from = 0;
    // Each round takes the text between `from` and the next ";" and then steps past it. "a;;b;"
    // gives "a", "" and "b".
    for (std::size_t at = ids.find(L';'); at != std::wstring::npos; at = ids.find(L';', from)) {
        pieces.push_back(StringUtil::Trim(ids.substr(from, at - from)));
        from = at + 1;
    }
    // The length is tested before trimming: "a;" ends with "a", while "a; " adds an empty id from
    // the blank.
    if (from < ids.size()) pieces.push_back(StringUtil::Trim(ids.substr(from)));
    return pieces;
}

// For the id "net" the first property read is "$product$prereq$net$passed". The id goes in
// unchanged, so it must already be trimmed, as SplitIds leaves it.
Result Read(const std::wstring& id, const PropertyReader& property, const UITextLookup& lookUp) {
    const std::wstring prefix = std::wstring(kResultPrefix) + id;
    Result result;
    result.id = id;
    const std::wstring passed = property(prefix + L"$passed");
    const std::wstring type = property(prefix + L"$type");
    const std::wstring description = WithoutNumberSigns(property(prefix + L"$description"));
    // The cleaned text serves both as the lookup id and as the fallback, so plain wording from a
    // package is still shown.
    result.description = TranslationOr(lookUp, description, description);
    result.critical = Is(type, L"error");
    result.passed = Is(passed, L"true");
    // This is not the opposite of `passed`: a critical result that is empty or any other word is
    // neither passed nor blocking.
    result.blocking = result.critical && Is(passed, L"false");
    // A passed prerequisite keeps an empty reason, for which FailureText returns no text.
    if (!result.passed) {
        const std::wstring reason = WithoutNumberSigns(property(prefix + L"$reason"));
        result.reason = TranslationOr(lookUp, reason, reason);
    }
    return result;
}

Table Fill(const std::wstring& ids, bool blockingOnly, const PropertyReader& property, const UITextLookup& lookUp) {
    Table table;
    if (ids.empty()) return table;
    for (const auto& id : SplitIds(ids)) {
        const Result result = Read(id, property, lookUp);
        table.nextBlocked = table.nextBlocked || result.blocking;
        if (blockingOnly && !result.blocking) continue;
        Row row;
        row.description = result.description;
        row.type = lookUp(result.critical ? L"Column_Type_Critical" : L"Column_Type_Optional");
        if (result.passed) {
            row.status = lookUp(L"Column_Status_Succeeded");
            row.icon = StatusIcon::Info;
        } else {
            row.status = lookUp(L"Column_Status_Missing");
            row.icon = result.critical ? StatusIcon::Error : StatusIcon::Warning;
            row.reason = result.reason;
            // The row is not yet appended, so the current size is its index: passed, failed,
            // failed gives 1. Skipped prerequisites don't count, as the index refers to listed
            // rows.
            if (table.firstFailure < 0) table.firstFailure = static_cast<int>(table.rows.size());
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::vector<Column> Columns(const UITextLookup& lookUp) {
    std::vector<Column> columns;
    const int total = NumberText(lookUp(L"Column_Total"), 0);
    // Column ids count from 1, and a total of zero or less gives no columns.
    for (int i = 1; i <= total; ++i) {
        const std::wstring number = std::to_wstring(i);
        columns.push_back({lookUp(L"Column_" + number + L"_Name"), NumberText(lookUp(L"Column_" + number + L"_Width"), 0)});
    }
    return columns;
}

std::wstring FailureText(const std::wstring& reason, const UITextLookup& lookUp) {
    return reason.empty() ? std::wstring() : lookUp(L"Failure_Reason") + L" " + reason;
}

std::vector<IconSource> StatusIconSources(const std::wstring& resourcesDir) {
    const std::wstring folder =
        resourcesDir.empty() ? FileUtil::GetCurrentDir() + L"\\setup.ui.framework\\resources\\" : resourcesDir;
    // The order must match the StatusIcon values, since a row's icon is a position in this list;
    // the resource ids do not ascend in that order.
    const struct {
        const wchar_t* name;
        int resourceId;
    } kIcons[] = {{L"error", 5166}, {L"info", 5167}, {L"warning", 5165}};
    std::vector<IconSource> sources;
    for (const auto& icon : kIcons) {
        std::wstring file = folder + L"\\" + icon.name + L".ico";
        // Stays false when the check throws, so the loop goes on to the next icon.
        bool exists = false;
        try {
            exists = PocoWrapper::File(file).isFile();
        } catch (const Poco::Exception& e) {
            // A folder value that is no path has no icon files: the built-in icon stands in.
            InstallLog::Info(L"Status icon path is not a path: " + file + L" (" + StringUtil::FromUtf8(e.displayText()) + L")");
        }
        // An entry is added even without a file, which keeps the later icons at their positions.
        sources.push_back({exists ? std::move(file) : std::wstring(), icon.resourceId});
    }
    return sources;
}

std::wstring BackButtonKey(const std::wstring& retryValue) {
    // Unlike the result properties, this comparison is case-sensitive: "True" gives "Back_Button".
    return retryValue == L"true" ? L"Retry_Button" : L"Back_Button";
}

}  // namespace PrerequisiteResults
