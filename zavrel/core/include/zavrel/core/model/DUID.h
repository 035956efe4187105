// DUID.h — the common base of the deployment-unit ids and the id module's number functions.
//
// A DU is named at four degrees of precision, each a class of its own deriving from DUID:
//   VersionedID   core "-" version
//   RefID         core "-" version "-" locale
//   ResolvedID    core "-" version "-" locale "-" object model
//   RevisionedID  core "-" version "-" locale "-" object model "," revision
// Missing or empty parts take the defaults "4.0", "core", "nu" and "0".
//
// Invariants of every id:
//   - it is either empty (text "", every count 0) or every part is non-empty and the text is
//     exactly the parts joined by their separators;
//   - the core count is 0 exactly when the id is empty;
//   - VersionedID, RefID and ResolvedID texts hold no upper-case ASCII letter.
//
// Error contract: no id operation throws. Problems are logged at Error and repaired (defaults
// for missing parts; an id without a core becomes the empty id, seen through IsEmpty()).
//
// Ordering and equality agree: both fold A to Z to a to z. Ids sort by text length first, then
// character by character; two ids are equal exactly when neither sorts before the other, so a
// set or map keyed by ids never keeps two ids that compare equal nor merges two that do not.
#pragma once

#include <cstdint>
#include <string>

/// Base of the DU id classes: one id text and the character count of its core part.
/// Not deleted through a base pointer, hence the protected, non-virtual destructor.
class DUID {
public:
    /// The core part; "" for an empty id.
    virtual std::wstring CoreID() const;
    /// A copy of the whole id text.
    virtual std::wstring w_str() const;
    /// True when the id text is empty.
    virtual bool IsEmpty() const;

    /// Reads a base-10 int (leading white space and a sign allowed) from the whole text.
    /// Logs at Error and returns 0 when the text holds no number, holds characters after it,
    /// or names a value outside the 32-bit range.
    static int intFromString(const std::wstring& text);

    /// Compares two decimal int texts: -1, 0 or 1. A text that does not parse counts as 0.
    /// Logs nothing.
    static int CompareNumbers(const std::wstring& a, const std::wstring& b);

protected:
    DUID() = default;
    DUID(const DUID&) = default;
    DUID& operator=(const DUID&) = default;
    DUID(DUID&&) noexcept = default;
    DUID& operator=(DUID&&) noexcept = default;
    ~DUID() = default;

    /// The text from `offset` to its end; "" for an empty id.
    std::wstring PartFrom(std::size_t offset) const;
    /// `count` characters of the text from `offset`; "" for an empty id.
    std::wstring PartAt(std::size_t offset, std::size_t count) const;

    std::wstring text_;
    std::uint32_t coreCount_ = 0;
};

namespace duid_order {
/// The id ordering: shorter texts first; equal lengths compare character by character after
/// folding A to Z, as unsigned values.
bool Less(const std::wstring& a, const std::wstring& b) noexcept;
/// Equal in that ordering: the same length and the same characters after folding A to Z.
bool Equal(const std::wstring& a, const std::wstring& b) noexcept;
}  // namespace duid_order

/// Compares two dotted revision texts part by part as numbers: -1, 0 or 1. "1.10" is above
/// "1.9", "2" equals "2.0"; an empty part counts as 0, a part that does not parse counts as 0
/// after its log line.
int CompareRevisions(const std::wstring& a, const std::wstring& b);
