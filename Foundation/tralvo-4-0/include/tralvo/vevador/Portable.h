// Portable.h — files, folders and the environment as the trace library reaches them.
//
// Paths are Windows path texts; they reach the host through the platform's path mapping, so
// "C:\logs" is a folder below the emulated machine's root. Environment names compare without
// regard to letter case, and USERPROFILE, USERNAME and COMPUTERNAME are always defined.
//
// Error contract: file and folder operations answer false on any failure and print nothing;
// nothing here throws.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace VEVador400::Portable {

/// Removes a file; true when it was removed.
[[nodiscard]] TRALVO_API bool unlink(const std::string& path);
/// Creates one folder level; true when it was created.
[[nodiscard]] TRALVO_API bool mkdir(const std::string& path);
/// Copies a file; an existing target is left as it is and the copy fails.
[[nodiscard]] TRALVO_API bool copy_file(const std::string& from, const std::string& to);
/// True when the file can be opened for reading.
[[nodiscard]] TRALVO_API bool exists_file(const std::string& path);
/// The entry names of a folder, "." and ".." included; empty when the folder cannot be read.
TRALVO_API std::vector<std::string> list_files(const std::string& directory);

/// When the variable is set (possibly to the empty text), assigns its value to `value`;
/// returns `value` either way.
TRALVO_API std::string& getenv(const std::string& name, std::string& value);
/// The variable's value when set, else `defaultValue`.
TRALVO_API std::string getenv(const std::string& name, const char* defaultValue);

/// The process id.
TRALVO_API int getpid();
/// The C library's bounded formatted print.
TRALVO_API int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args);

}  // namespace VEVador400::Portable
