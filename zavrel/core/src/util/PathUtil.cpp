// PathUtil.cpp — backslash and slash forms of path texts.
#include <zavrel/core/util/PathUtil.h>

#include <zavrel/shared/InstallerConstants.h>

#include <zavrel/core/util/StringUtil.h>

#include <vector>

namespace PathUtil {


bool EndsWithBackslash(const std::wstring& path) { return !path.empty() && path.back() == L'\\'; }

// An empty path stays empty, because a lone backslash would turn it into a root.
std::wstring AddTrailingBackslash(const std::wstring& path) {
    if (path.empty() || EndsWithBackslash(path)) return path;
    return path + L'\\';
}

std::wstring JoinPath(const std::wstring& root, const std::wstring& rest) {
    if (root.empty()) return rest;
    std::wstring::size_type end = root.size();
    while (end > 0 && root[end - 1] == L'\\') --end;
    std::wstring::size_type start = 0;
    while (start < rest.size() && rest[start] == L'\\') ++start;
    return root.substr(0, end) + L'\\' + rest.substr(start);
}

std::wstring GetManifestPath(const std::wstring& installRoot) {
    return JoinPath(installRoot, InstallerConstants::InstallDataFolderName + L"\\" + InstallerConstants::ManifestFileName);
}


std::wstring NormalizeSlashes(const std::wstring& path) {
    std::wstring slashed = path;
    for (auto& c : slashed) {
        if (c == L'\\') c = L'/';
    }
    std::vector<std::wstring> segments;
    StringUtil::Tokenize(slashed, segments, L"/");
    // Without segments the text is empty or all slashes, and the search below would return npos as
    // the slash count.
    if (segments.empty()) return slashed;

    const std::size_t leadingSlashes = slashed.find_first_not_of(L'/');
    std::wstring result(leadingSlashes, L'/');
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) result += L'/';
        result += StringUtil::Trim(segments[i]);
    }
    return result;
}

}  // namespace PathUtil
