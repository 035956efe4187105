// ActionClassPath.cpp — the class path of a Java action, from its source name and DU folder.
#include "ActionClassPath.h"

#include <platform/HostPath.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

namespace siltor {

// "a.jar:b.jar" gives two pieces, while "C:\x\a.jar" stays whole because its second character is a
// colon. An empty name gives no pieces.
std::vector<std::wstring> splitSourceName(const std::wstring& sourceName) {
    wchar_t separator = L':';
    if (sourceName.find(L';') != std::wstring::npos) separator = L';';
    else if (sourceName.size() >= 2 && sourceName[1] == L':') separator = L';';
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    while (start <= sourceName.size()) {
        std::size_t end = sourceName.find(separator, start);
        // The last piece has no separator after it. Left at npos, end + 1 would wrap to 0 and the
        // loop would start over; set to the size, it moves start past the end and stops the loop.
        if (end == std::wstring::npos) end = sourceName.size();
        if (end > start) pieces.push_back(sourceName.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// A piece that does not parse as a path counts as relative, so it gets the base folder in front.
bool isAbsoluteEntry(const std::wstring& piece) {
    PocoWrapper::Path path;
    return path.tryParse(piece) && path.isAbsolute();
}

std::wstring resolveClassPath(const std::wstring& sourceName, const std::wstring& baseFolder) {
    std::wstring classPath;
    for (const auto& piece : splitSourceName(sourceName)) {
        if (!classPath.empty()) classPath += L';';
        // The join is plain concatenation, so baseFolder must end with its own separator: "C:\du\"
        // and "lib\a.jar" give "C:\du\lib\a.jar".
        classPath += isAbsoluteEntry(piece) ? piece : baseFolder + piece;
    }
    return classPath;
}

bool ClassPathResolver::needsBaseFolder(const std::wstring& sourceName) {
    {
        std::lock_guard guard(lock_);
        if (const auto known = needsBase_.find(sourceName); known != needsBase_.end()) return known->second;
    }
    bool needed = false;
    for (const auto& piece : splitSourceName(sourceName)) needed = needed || !isAbsoluteEntry(piece);
    // The lock is not held while splitting, so two threads may work out the same name; both get
    // the same answer and emplace keeps the first.
    std::lock_guard guard(lock_);
    needsBase_.emplace(sourceName, needed);
    return needed;
}

std::shared_ptr<const ResolvedClassPath> ClassPathResolver::resolve(const std::wstring& sourceName, const std::wstring& baseFolder) {
    // The line break keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // share one key.
    std::wstring key = sourceName;
    key += L'\n';
    key += baseFolder;
    {
        std::lock_guard guard(lock_);
        if (const auto known = resolved_.find(key); known != resolved_.end()) return known->second;
    }
    auto classPath = std::make_shared<ResolvedClassPath>(ResolvedClassPath{resolveClassPath(sourceName, baseFolder), {}});
    bool allFound = true;
    for (const auto& entry : splitSourceName(classPath->windows)) {
        std::filesystem::file_status found;
        const std::filesystem::path host = platform::toHostPath(entry, found);
        // One missing archive keeps the whole result out of the cache, but the loop goes on
        // because the caller still needs each host path.
        allFound = allFound && found.type() != std::filesystem::file_type::none &&
                   found.type() != std::filesystem::file_type::not_found;
        if (!classPath->host.empty()) classPath->host += L':';
        classPath->host += PocoWrapper::toWide(host.string());
    }
    if (allFound) {
        std::lock_guard guard(lock_);
        resolved_.emplace(std::move(key), classPath);
    }
    return classPath;
}

}  // namespace siltor
