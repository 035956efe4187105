// HostPath.cpp — Linux: Windows path texts to host paths under the system root and back.
#include <platform/HostPath.h>
#include <platform/SystemRoot.h>

#include <algorithm>
#include <cwctype>

namespace platform {
namespace {

std::string utf8Of(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool startsWithInsensitive(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a == '/') a = '\\';
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
    }
    return true;
}

std::string withSlashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace

std::filesystem::path toHostPath(std::string_view path) {
    const std::filesystem::path root = systemRoot();
    bool forcedUnc = false;
    if (startsWithInsensitive(path, "\\\\?\\UNC\\")) {
        path.remove_prefix(8);
        forcedUnc = true;
    } else if (startsWithInsensitive(path, "\\\\?\\")) {
        path.remove_prefix(4);
    }
    if (forcedUnc || (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))) {
        if (!forcedUnc) path.remove_prefix(2);
        return root / "unc" / withSlashes(path);
    }
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        std::string drive(1, static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))));
        std::string_view rest = path.substr(2);
        while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
        return root / "drives" / drive / withSlashes(rest);
    }
    if (!path.empty() && isSeparator(path[0])) {
        std::string_view rest = path;
        while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
        return root / "drives" / "c" / withSlashes(rest);
    }
    return std::filesystem::path(withSlashes(path));
}

std::filesystem::path toHostPath(std::wstring_view windowsPath) { return toHostPath(std::string_view(utf8Of(windowsPath))); }

std::wstring toWindowsPath(const std::filesystem::path& hostPath) {
    auto widen = [](const std::string& s) {
        std::wstring out;
        // Host names are UTF-8; decode the common case byte-wise through the platform's locale-free path.
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            unsigned char b = static_cast<unsigned char>(s[i]);
            char32_t cp = b;
            int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            if (extra) cp = b & (0x3F >> extra);
            ++i;
            for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
            out.push_back(static_cast<wchar_t>(cp));
        }
        std::replace(out.begin(), out.end(), L'/', L'\\');
        return out;
    };
    if (hostPath.is_relative()) return widen(hostPath.generic_string());
    const std::filesystem::path root = systemRoot().lexically_normal();
    const std::filesystem::path normal = hostPath.lexically_normal();
    const std::filesystem::path relToRoot = normal.lexically_relative(root);
    if (!relToRoot.empty() && *relToRoot.begin() != "..") {
        auto it = relToRoot.begin();
        const std::string top = it->string();
        ++it;
        if (top == "drives" && it != relToRoot.end()) {
            std::wstring drive = widen(it->string());
            ++it;
            std::filesystem::path rest;
            for (; it != relToRoot.end(); ++it) rest /= *it;
            std::wstring out(1, static_cast<wchar_t>(std::towupper(drive.empty() ? L'C' : drive[0])));
            out += L":\\";
            out += widen(rest.generic_string());
            return out;
        }
        if (top == "unc") {
            std::filesystem::path rest;
            for (; it != relToRoot.end(); ++it) rest /= *it;
            return L"\\\\" + widen(rest.generic_string());
        }
    }
    return widen(normal.generic_string());
}

}  // namespace platform
