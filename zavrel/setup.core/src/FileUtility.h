// FileUtility.h — appending a line of text to a file, as the file actions write their texts.
#pragma once

#include <string>

namespace FileUtility {

/// Appends `text` and a carriage return and line feed, as UTF-8, to the file at the Windows
/// path `path` (created when missing). False, with an installer-log error, when the file cannot
/// be opened or the write fails.
[[nodiscard]] bool appendToFile(const std::wstring& path, const std::wstring& text);

}  // namespace FileUtility
