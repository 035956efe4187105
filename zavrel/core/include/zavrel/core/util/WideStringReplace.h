// WideStringReplace.h — wide-string forms of POCO's text replacement and character translation.
//
// POCO offers these for 8-bit strings only; the engine and the action libraries need them for
// wide text (line feeds to CR LF pairs, backslashes to slashes and the like). The semantics are
// POCO's: occurrences are replaced left to right without overlap, and text brought in by a
// replacement is never searched again.
#pragma once

#include <string>

namespace PocoWrapper {

/// Replaces every occurrence of `from` at or after `start` by `to`, in place, and returns `str`.
/// `from` must not be empty: an empty one throws Poco::AssertionViolationException and leaves
/// `str` unchanged. A `start` beyond the end changes nothing.
std::wstring& replaceInPlace(std::wstring& str, const std::wstring& from, const std::wstring& to,
                             std::wstring::size_type start = 0);
/// The same with NUL-terminated texts; neither may be null and `from` must not be empty.
std::wstring& replaceInPlace(std::wstring& str, const wchar_t* from, const wchar_t* to,
                             std::wstring::size_type start = 0);

/// A copy of `str` changed as replaceInPlace would change it.
std::wstring replace(const std::wstring& str, const std::wstring& from, const std::wstring& to,
                     std::wstring::size_type start = 0);
std::wstring replace(const std::wstring& str, const wchar_t* from, const wchar_t* to,
                     std::wstring::size_type start = 0);

/// Maps each character of `str` found at position p of `from` to `to[p]`; drops it when `to`
/// is shorter than p + 1; copies every other character.
std::wstring translate(const std::wstring& str, const std::wstring& from, const std::wstring& to);

}  // namespace PocoWrapper
