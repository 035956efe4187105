// DUIDText.h — composing and splitting DU id texts, shared by the four id classes.
//
// An id has a core and up to four further parts, always in the order version, locale,
// object model, revision. The classes differ only in how many parts they have, their name in
// log lines and whether they lower-case their text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace duid_text {

/// Index of each part in a parts array; kCore is always present.
enum Part : std::size_t { kCore = 0, kVersion = 1, kLocale = 2, kObjectModel = 3, kRevision = 4, kPartCount = 5 };

using Parts = std::array<std::wstring, kPartCount>;
using Counts = std::array<std::uint32_t, kPartCount>;

/// What one id class needs from the shared code.
struct IdKind {
    const wchar_t* className;  // "RefID", ... as it appears in log lines
    std::size_t partCount;     // core included: 2 to 5
    bool lowerCase;            // lower-case A to Z of the composed text
};

/// Builds an id from its parts: an empty core gives the empty id (logged); other empty parts
/// are logged and take their defaults. Sets `text` and the counts of every part but the last.
void Compose(const IdKind& kind, Parts parts, std::wstring& text, Counts& counts);

/// Splits `text` (up to `end`) into the parts of `kind`, excluding the revision, at its last
/// dashes, logging a short id. Parts the text does not reach take their defaults; parts it
/// holds but leaves empty stay empty for `RepairParsed`.
void SplitAtDashes(const IdKind& kind, const std::wstring& text, std::size_t end, Parts& parts);

/// After a split: an empty core clears every part; otherwise each empty part is logged as
/// "Empty <part> in <class>: " followed by `textForLog` and takes its default.
void RepairParsed(const IdKind& kind, const std::wstring& textForLog, Parts& parts);

/// The default of a part ("4.0", "core", "nu", "0").
const wchar_t* DefaultOf(Part part);

}  // namespace duid_text
