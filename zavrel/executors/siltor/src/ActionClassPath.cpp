// ActionClassPath.cpp — the class path of a Java action, from its source name and DU folder.
#include "ActionClassPath.h"

#include <zavrel/shared/Path.h>

namespace siltor {

std::vector<std::wstring> splitSourceName(const std::wstring& sourceName) {
    wchar_t separator = L':';
    if (sourceName.find(L';') != std::wstring::npos) separator = L';';
    else if (sourceName.size() >= 2 && sourceName[1] == L':') separator = L';';
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    while (start <= sourceName.size()) {
        std::size_t end = sourceName.find(separator, start);
        if (end == std::wstring::npos) end = sourceName.size();
        if (end > start) pieces.push_back(sourceName.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool isAbsoluteEntry(const std::wstring& piece) {
    PocoWrapper::Path path;
    return path.tryParse(piece) && path.isAbsolute();
}

std::wstring resolveClassPath(const std::wstring& sourceName, const std::wstring& baseFolder) {
    std::wstring classPath;
    for (const auto& piece : splitSourceName(sourceName)) {
        if (!classPath.empty()) classPath += L';';
        classPath += isAbsoluteEntry(piece) ? piece : baseFolder + piece;
    }
    return classPath;
}

}  // namespace siltor
