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
    /// The whole id text, without a copy; valid while the id lives and is not changed.
    const std::wstring& text() const noexcept { return text_; }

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

/// A to Z folded to a to z; every other character as its unsigned value.
constexpr std::uint32_t Fold(wchar_t c) noexcept {
    const auto value = static_cast<std::uint32_t>(c);
    return (value >= L'A' && value <= L'Z') ? value + (L'a' - L'A') : value;
}

/// The id ordering: shorter texts first; equal lengths compare character by character after
/// folding A to Z, as unsigned values. Inline: it is the comparator of every id set and map.
inline bool Less(const std::wstring& a, const std::wstring& b) noexcept {
    if (a.size() != b.size()) return a.size() < b.size();
    const wchar_t* pa = a.data();
    const wchar_t* pb = b.data();
    for (std::size_t i = 0, n = a.size(); i < n; ++i) {
        if (pa[i] == pb[i]) continue;
        const auto ca = Fold(pa[i]);
        const auto cb = Fold(pb[i]);
        if (ca != cb) return ca < cb;
    }
    return false;
}

/// Equal in that ordering: the same length and the same characters after folding A to Z.
inline bool Equal(const std::wstring& a, const std::wstring& b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0, n = a.size(); i < n; ++i) {
        if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

}  // namespace duid_order

/// Compares two dotted revision texts part by part as numbers: -1, 0 or 1. "1.10" is above
/// "1.9", "2" equals "2.0"; an empty part counts as 0, a part that does not parse counts as 0
/// after its log line.
int CompareRevisions(const std::wstring& a, const std::wstring& b);

/// True when `revision` is what CompareRevisions compares in full: decimal numbers of at most
/// nine digits each, separated by single dots ("4.0.1.5", "7"). Any other text ("banana",
/// "4..1", "1.x", "-1") would compare as if its odd parts were 0.
bool IsDottedRevision(const std::wstring& revision);
