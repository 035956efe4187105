// Revisions.h — the revision helpers of the revision and patch-level checks: the depth and
// operator words, truncation and fields of revisions, the choice of a product's patch level and
// the field-by-field comparison of a level with an installing revision.
//
// Revision fields are compared as numbers (10 is above 3). A field that is needed but missing
// or not a decimal number is never read as "" or 0: the helper throws UnreadableRevision, whose
// text names the field and the revision, and the action ends with that text and result 1.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plenko {

/// A revision field that a check needs is missing or not a decimal number.
class UnreadableRevision : public std::runtime_error {
public:
    explicit UnreadableRevision(const std::wstring& text);
    /// "Cannot read the <field> field of revision '<revision>'."
    const std::wstring& text() const { return text_; }

private:
    std::wstring text_;
};

/// Field positions of a revision major.minor.patch.build.
enum RevisionDepth : int { kMajor = 0, kMinor = 1, kPatch = 2, kBuild = 3 };
/// The operators; each reads as product revision OPERATOR installed DU revision.
enum class CompareOperator { Eq, Gt, Lt, Ge, Le };

/// "major", "minor", "patch", "build" after lower-casing; nothing for any other text.
std::optional<int> ParseRevisionDepth(const std::wstring& word);
/// "eq", "gt", "lt", "ge", "le" after lower-casing; nothing for any other text.
std::optional<CompareOperator> ParseCompareOperator(const std::wstring& word);

/// The first depth+1 fields of the revision joined by "."; empty when it has fewer.
std::wstring TruncateRevision(const std::wstring& revision, int depth);
/// TruncateRevision, for a revision whose first depth+1 fields must all be decimal numbers;
/// throws UnreadableRevision, naming the revision as given, at the first that is missing or not.
std::wstring RequireTruncatedRevision(const std::wstring& revision, int depth);
/// The revision cut at every "."; empty fields kept, a revision without "." is one field.
std::vector<std::wstring> SplitRevision(const std::wstring& revision);
/// Field n (from 0) among the non-empty, blank-trimmed "."-pieces; empty when there is none.
std::wstring GetRevisionField(const std::wstring& revision, int n);
/// Field n of a revision already split by SplitRevision, as a number; throws UnreadableRevision,
/// naming `revision`, when there is no field n or it is not a whole decimal number.
int SplitFieldNumber(const std::vector<std::wstring>& fields, const std::wstring& revision, int n);
/// Field n of the revision as a number; throws UnreadableRevision when it is missing or is not
/// a whole decimal number.
int RevisionFieldNumber(const std::wstring& revision, int n);
/// Logs "    compare product(<p>) with du(<d>) " and answers whether the two revisions, each
/// of exactly `fields` fields, stand in the operator's relation, comparing field by field as
/// numbers. Throws UnreadableRevision for a revision with another number of fields (an empty
/// one included) or a field that is not a decimal number.
bool CompareRevisionsWithOperator(IActionContext& context, const std::wstring& productRevision,
                                  const std::wstring& duRevision, int fields, CompareOperator op);
/// The installed patch level of a product from the installed revisions of its product DU and of
/// its product family DU (either may be empty).
std::wstring SelectPatchLevel(const std::wstring& productRevision, const std::wstring& familyRevision);
/// The patch level against the installing revision, field by field while equal and present in
/// both: "-1" (level below), "0", "1", or empty when either has no major field.
std::wstring CompareRevisionLevels(const std::wstring& level, const std::wstring& installingRevision);

}  // namespace plenko
