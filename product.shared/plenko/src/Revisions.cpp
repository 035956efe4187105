// Revisions.cpp — depth and operator words, revision fields, patch-level choice and comparison.
#include "Revisions.h"

#include "ActionFrame.h"
#include "Versions.h"

#include <zavrel/core/util/StringUtil.h>

#include <platform/Utf8.h>

#include <array>

namespace plenko {

namespace {

// Turns depth and operator words into values and reads, cuts and compares dotted revisions field
// by field as numbers. Fields are read in two ways: SplitRevision keeps empty pieces and so exact
// positions, while GetRevisionField trims pieces and skips blank ones. Either way a field that
// does not parse ends in Unreadable, whose exception the action wrapper catches and logs.
// RequireTruncatedRevision prepares the operands that CompareRevisionsWithOperator expects. The
// position of a word in this array is its field number, so the order must stay.
constexpr std::array<const wchar_t*, 4> kDepthWords = {L"major", L"minor", L"patch", L"build"};

// A number without a word becomes "#" and the number. This happens when a revision has more fields
// than the four words: surplus field 4 is reported as "#4".
std::wstring FieldName(int n) {
    return n >= 0 && n < static_cast<int>(kDepthWords.size()) ? kDepthWords[n] : L"#" + std::to_wstring(n);
}

[[noreturn]] void Unreadable(const std::wstring& revision, int field) {
    throw UnreadableRevision(L"Cannot read the " + FieldName(field) + L" field of revision '" + revision + L"'.");
}

/// A field of a split revision as a number; `revision` and `n` name it when it cannot be read.
int FieldNumber(const std::wstring& field, const std::wstring& revision, int n) {
    int number = 0;
    if (!TryParseInt(field, number)) Unreadable(revision, n);
    return number;
}

/// "-1" when the level number is the smaller, "1" when it is the greater, "0" when equal.
std::wstring CompareRevisionFields(int installingField, int levelField) {
    // The parameters come installing first, level second, but the sign is seen from the level.
    // Swapping the arguments at a call reverses the answer.
    if (levelField == installingField) return L"0";
    return levelField < installingField ? L"-1" : L"1";
}

}  // namespace

// The base class takes narrow text, so it gets UTF-8; the wide original is kept beside it for the
// log.
UnreadableRevision::UnreadableRevision(const std::wstring& text)
    : std::runtime_error(platform::toUtf8(text)), text_(text) {}

// The result serves as a zero-based field index, so "MINOR" gives 1 and a comparison to that depth
// covers two fields.
std::optional<int> ParseRevisionDepth(const std::wstring& word) {
    const std::wstring lower = PocoWrapper::toLower(word);
    for (std::size_t i = 0; i < kDepthWords.size(); ++i)
        if (lower == kDepthWords[i]) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<CompareOperator> ParseCompareOperator(const std::wstring& word) {
    static const std::pair<const wchar_t*, CompareOperator> kOperators[] = {
        {L"eq", CompareOperator::Eq}, {L"gt", CompareOperator::Gt}, {L"lt", CompareOperator::Lt},
        {L"ge", CompareOperator::Ge}, {L"le", CompareOperator::Le}};
    const std::wstring lower = PocoWrapper::toLower(word);
    for (const auto& [text, op] : kOperators)
        if (lower == text) return op;
    return std::nullopt;
}

// The appended dot closes the last field, so it is found like the others. For "4.1.2" and depth 1
// the second dot is at 3, which gives "4.1"; depth 3 finds no fourth dot and gives an empty
// string.
std::wstring TruncateRevision(const std::wstring& revision, int depth) {
    // The fields up to, not including, the (depth+1)-th dot of the revision with a dot appended.
    const std::wstring dotted = revision + L".";
    std::size_t at = 0;
    for (int dots = 0; dots <= depth; ++dots) {
        at = dotted.find(L'.', dots == 0 ? 0 : at + 1);
        if (at == std::wstring::npos) return std::wstring();
    }
    return dotted.substr(0, at);
}

std::wstring RequireTruncatedRevision(const std::wstring& revision, int depth) {
    const std::vector<std::wstring> fields = SplitRevision(revision);
    // Called for the exception alone: each field up to the depth must exist and parse. After this
    // the cut has exactly depth + 1 fields, the count the comparison demands.
    for (int i = 0; i <= depth; ++i) (void)SplitFieldNumber(fields, revision, i);
    return TruncateRevision(revision, depth);
}

// Has one more field than there are dots, so "4..2" gives "4", "" and "2", and an empty revision
// gives one empty field.
std::vector<std::wstring> SplitRevision(const std::wstring& revision) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t dot; (dot = revision.find(L'.', start)) != std::wstring::npos; start = dot + 1)
        fields.push_back(revision.substr(start, dot - start));
    fields.push_back(revision.substr(start));
    return fields;
}

std::wstring GetRevisionField(const std::wstring& revision, int n) {
    std::vector<std::wstring> pieces;
    StringUtil::Tokenize(revision, pieces, L".");
    int index = 0;
    for (const std::wstring& piece : pieces) {
        const std::wstring trimmed = PocoWrapper::trim(piece);
        if (trimmed.empty()) continue;
        // The index advances on non-blank pieces alone, so field 1 of "4. .2" is "2", where
        // SplitRevision would have a blank there.
        if (index++ == n) return trimmed;
    }
    return std::wstring();
}

int SplitFieldNumber(const std::vector<std::wstring>& fields, const std::wstring& revision, int n) {
    // Checked before indexing, so a missing field is reported by name instead of reading past the
    // vector.
    if (n < 0 || n >= static_cast<int>(fields.size())) Unreadable(revision, n);
    return FieldNumber(fields[n], revision, n);
}

int RevisionFieldNumber(const std::wstring& revision, int n) {
    return FieldNumber(GetRevisionField(revision, n), revision, n);
}

bool CompareRevisionsWithOperator(IActionContext& context, const std::wstring& productRevision,
                                  const std::wstring& duRevision, int fields, CompareOperator op) {
    LogInfo(context, L"    compare product(" + productRevision + L") with du(" + duRevision + L") ");
    const std::vector<std::wstring> product = SplitRevision(productRevision);
    const std::vector<std::wstring> du = SplitRevision(duRevision);
    for (const auto* side : {&product, &du}) {
        const std::wstring& text = side == &product ? productRevision : duRevision;
        // Both sides need exactly `fields` fields. The smaller count names the first missing or
        // first surplus one: "4.1" checked for 3 fields reports field 2, the patch.
        if (static_cast<int>(side->size()) != fields) Unreadable(text, std::min(fields, static_cast<int>(side->size())));
    }
    int result = 0;
    // The first difference decides and later fields are not parsed. Because numbers are compared,
    // 4.10 ranks above 4.9.
    for (int i = 0; i < fields && result == 0; ++i) {
        const int p = FieldNumber(product[i], productRevision, i);
        const int d = FieldNumber(du[i], duRevision, i);
        result = p == d ? 0 : (p < d ? -1 : 1);
    }
    switch (op) {
        case CompareOperator::Eq: return result == 0;
        case CompareOperator::Gt: return result == 1;
        case CompareOperator::Lt: return result == -1;
        case CompareOperator::Ge: return result >= 0;
        case CompareOperator::Le: return result <= 0;
    }
    return false;
}

std::wstring SelectPatchLevel(const std::wstring& productRevision, const std::wstring& familyRevision) {
    // When both are empty the result is empty too, which callers read as not installed.
    if (productRevision.empty()) return familyRevision;
    if (GetRevisionField(familyRevision, kPatch).empty()) return productRevision;
    // All three numbers are read before the choice, so a product patch that is not a number throws
    // even where the minor alone would pick the family.
    const int familyPatch = RevisionFieldNumber(familyRevision, kPatch);
    const int productPatch = RevisionFieldNumber(productRevision, kPatch);
    const int productMinor = RevisionFieldNumber(productRevision, kMinor);
    if (productMinor > 0) return familyRevision;
    if (productPatch == 0) return productRevision;
    // Here the family wins from patch 1 upwards: product 4.0.1 beats family 4.0.0 but loses to
    // 4.0.1. A product at 4.0.0 is kept whatever the family's patch, and one at 4.0.2 gives way to
    // it.
    if (productPatch == 1) return familyPatch < 1 ? productRevision : familyRevision;
    return familyRevision;
}

std::wstring CompareRevisionLevels(const std::wstring& level, const std::wstring& installingRevision) {
    // An empty answer means not comparable and differs from "0"; DetectPatchOrSPOnHigherRevision
    // turns it into false.
    if (GetRevisionField(level, kMajor).empty() || GetRevisionField(installingRevision, kMajor).empty())
        return std::wstring();
    std::wstring c = CompareRevisionFields(RevisionFieldNumber(installingRevision, kMajor),
                                           RevisionFieldNumber(level, kMajor));
    for (int field = kMinor; c == L"0" && field <= kBuild; ++field) {
        // A field that either side lacks ends the walk with the fields so far equal, so 4.1
        // against 4.1.3 gives "0".
        if (GetRevisionField(level, field).empty() || GetRevisionField(installingRevision, field).empty()) break;
        c = CompareRevisionFields(RevisionFieldNumber(installingRevision, field), RevisionFieldNumber(level, field));
    }
    return c;
}

}  // namespace plenko
