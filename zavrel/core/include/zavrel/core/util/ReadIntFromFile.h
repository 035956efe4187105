// ReadIntFromFile.h — reading a number that a small text file starts with (engine version
// files).
#pragma once

#include <cstdint>
#include <string>

/// Reads the decimal integer that the file at the Windows path `path` starts with (leading
/// white space and line ends skipped, an optional sign, then digits; whatever follows is
/// ignored) into `value`. False, with `value` unchanged, when nothing exists there, the entry
/// is no regular file or cannot be opened, no digits come first, the file is empty or the
/// number does not fit a signed 32-bit integer. Logs nothing; the callers do.
[[nodiscard]] bool ReadIntFromFile(const std::wstring& path, std::int32_t& value);
