// StringConversion.h — UTF-8 and wide text conversion, extended-length path forms.
//
// Invalid input never gives a silently empty text: an ill-formed sequence becomes U+FFFD.
// Conversion stops at the first NUL character, as the installer's buffers do.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <memory>
#include <string>

namespace PocoWrapper {

/// UTF-8 form of a NUL-terminated wide text, with its terminating NUL; null for a null input.
MORVANE_API std::shared_ptr<char[]> toUtf8Buffer(const wchar_t* text);
/// Wide form of a NUL-terminated UTF-8 text, with its terminating NUL; null for a null input.
MORVANE_API std::shared_ptr<wchar_t[]> toWideBuffer(const char* text);

/// UTF-8 form of a wide text (up to its first NUL).
MORVANE_API std::string toNarrow(const std::wstring& text);
/// Wide form of a UTF-8 text (up to its first NUL).
MORVANE_API std::wstring toWide(const std::string& text);

/// Paths are parsed and rebuilt in Windows style (POCO's normalisation, backslashes); a path
/// POCO cannot parse throws Poco::PathSyntaxException.
/// "C:\a" -> "\\?\C:\a", "\\srv\share" -> "\\?\UNC\srv\share", "\a" -> "\\?\a"; relative paths and
/// extended-length paths unchanged.
MORVANE_API std::string toExtendedLengthPath(const std::string& path);
MORVANE_API std::wstring toExtendedLengthPath(const std::wstring& path);
/// The ordinary form of an extended-length path ("\\?\UNC\" recognised in any letter case);
/// other paths unchanged.
MORVANE_API std::string fromExtendedLengthPath(const std::string& path);
MORVANE_API std::wstring fromExtendedLengthPath(const std::wstring& path);

}  // namespace PocoWrapper
