// ActionClassPath.h — the class path of a Java action, from its source name and DU folder.
#pragma once

#include <string>
#include <vector>

namespace siltor {

/// The pieces of a source name: cut at ";" when it holds one, otherwise at ":" unless its
/// second character is ":" (a drive letter, so the name is one path); empty pieces dropped.
std::vector<std::wstring> splitSourceName(const std::wstring& sourceName);

/// True when a piece is an absolute Windows path (a drive, rooted or network path).
bool isAbsoluteEntry(const std::wstring& piece);

/// The class path in Windows form: each piece of `sourceName`, absolute ones as they are and
/// relative ones prefixed with `baseFolder`, joined with ";" in order.
std::wstring resolveClassPath(const std::wstring& sourceName, const std::wstring& baseFolder);

}  // namespace siltor
