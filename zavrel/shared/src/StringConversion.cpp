// StringConversion.cpp — UTF-8 <-> wide text conversion and extended-length path forms.
#include <zavrel/shared/StringConversion.h>

#include <Poco/Path.h>
#include <Poco/String.h>

#include <cstring>
#include <cwchar>

namespace PocoWrapper {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Wide characters are code points (wchar_t is 32-bit here). A lone surrogate half or a value
// beyond U+10FFFF cannot be written as UTF-8 and becomes U+FFFD. A high/low surrogate pair
// (as UTF-16 text carried in a wide string would hold) is joined into one code point.
std::string narrowOf(const wchar_t* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            char32_t low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (isSurrogate(c) || c > 0x10FFFF) c = kReplacement;
        appendUtf8(out, c);
    }
    return out;
}

// Decodes UTF-8; each maximal ill-formed subsequence becomes one U+FFFD.
std::wstring wideOf(const char* text, std::size_t length) {
    std::wstring out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) { extra = 1; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2; cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3; cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            unsigned char lowerBound = (k == 0) ? lo : 0x80;
            unsigned char upperBound = (k == 0) ? hi : 0xBF;
            if (j >= length || s[j] < lowerBound || s[j] > upperBound) { ok = false; break; }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            i = j;  // skip the valid prefix of the broken sequence
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i = j;
    }
    return out;
}

}  // namespace

std::shared_ptr<char[]> toUtf8Buffer(const wchar_t* text) {
    if (text == nullptr) return nullptr;
    std::string narrow = narrowOf(text, std::wcslen(text));
    std::shared_ptr<char[]> buffer(new char[narrow.size() + 1]);
    std::memcpy(buffer.get(), narrow.c_str(), narrow.size() + 1);
    return buffer;
}

std::shared_ptr<wchar_t[]> toWideBuffer(const char* text) {
    if (text == nullptr) return nullptr;
    std::wstring wide = wideOf(text, std::strlen(text));
    std::shared_ptr<wchar_t[]> buffer(new wchar_t[wide.size() + 1]);
    std::wmemcpy(buffer.get(), wide.c_str(), wide.size() + 1);
    return buffer;
}

std::string toNarrow(const std::wstring& text) {
    return narrowOf(text.c_str(), std::wcslen(text.c_str()));
}

std::wstring toWide(const std::string& text) {
    return wideOf(text.c_str(), std::strlen(text.c_str()));
}

namespace {

constexpr const char* kExtendedNode = "?";
constexpr const char* kUncDirectory = "UNC";
constexpr const char* kUncNodePrefix = "?\\UNC\\";
constexpr const char* kExtendedPrefix = "\\\\?\\";

// Windows treats the "UNC" of an extended-length path without regard to case.
std::size_t findIgnoringCase(const std::string& text, const std::string& what) {
    if (what.size() > text.size()) return std::string::npos;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        if (Poco::icompare(text, i, what.size(), what) == 0) return i;
    }
    return std::string::npos;
}

}  // namespace

std::string toExtendedLengthPath(const std::string& path) {
    Poco::Path parsed(path, Poco::Path::PATH_WINDOWS);
    if (parsed.isAbsolute()) {
        const std::string node = parsed.getNode();
        if (!node.empty()) {
            if (node != kExtendedNode) parsed.setNode(kUncNodePrefix + node);
        } else if (!parsed.getDevice().empty()) {
            // POCO writes the node in place of the drive.
            parsed.setNode(std::string(kExtendedNode) + "\\" + parsed.getDevice() + ":");
        } else {
            parsed.setNode(kExtendedNode);
        }
    }
    return parsed.toString(Poco::Path::PATH_WINDOWS);
}

std::string fromExtendedLengthPath(const std::string& path) {
    Poco::Path parsed(path, Poco::Path::PATH_WINDOWS);
    if (parsed.isAbsolute() && parsed.getNode() == kExtendedNode) {
        const std::string text = parsed.toString(Poco::Path::PATH_WINDOWS);
        if (parsed.depth() > 1 && Poco::icompare(parsed.directory(0), std::string(kUncDirectory)) == 0) {
            std::string ordinary = text;
            const std::size_t at = findIgnoringCase(ordinary, kUncNodePrefix);
            if (at != std::string::npos) ordinary.erase(at, std::char_traits<char>::length(kUncNodePrefix));
            parsed.parse(ordinary, Poco::Path::PATH_WINDOWS);
        } else {
            const std::size_t at = text.find(kExtendedPrefix);
            const std::string ordinary =
                at == std::string::npos ? text : text.substr(at + std::char_traits<char>::length(kExtendedPrefix));
            parsed.parse(ordinary, Poco::Path::PATH_WINDOWS);
        }
    }
    return parsed.toString(Poco::Path::PATH_WINDOWS);
}

std::wstring toExtendedLengthPath(const std::wstring& path) { return toWide(toExtendedLengthPath(toNarrow(path))); }

std::wstring fromExtendedLengthPath(const std::wstring& path) { return toWide(fromExtendedLengthPath(toNarrow(path))); }

}  // namespace PocoWrapper
