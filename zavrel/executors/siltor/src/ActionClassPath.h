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

#include <memory>
#include <mutex>
#include <unordered_map>

namespace siltor {

/// A class path in both forms: the Windows text for messages, the host paths for Java.
struct ResolvedClassPath {
    std::wstring windows;  ///< entries joined with ";"
    std::wstring host;     ///< host paths joined with ":"
};

/// Resolves source names and maps class paths to the host, remembering what it worked out: a
/// source name's pieces are a function of its text; a host mapping is kept only when every
/// archive existed when it was mapped, so an archive created later is still found by a fresh
/// mapping. Safe to use from several threads.
class ClassPathResolver {
public:
    /// True when a piece of the source name is relative, so the DU folder is needed.
    bool needsBaseFolder(const std::wstring& sourceName);
    /// The class path of a source name against a base folder (see resolveClassPath).
    std::shared_ptr<const ResolvedClassPath> resolve(const std::wstring& sourceName, const std::wstring& baseFolder);

private:
    std::mutex lock_;
    std::unordered_map<std::wstring, bool> needsBase_;
    std::unordered_map<std::wstring, std::shared_ptr<const ResolvedClassPath>> resolved_;
};

}  // namespace siltor
