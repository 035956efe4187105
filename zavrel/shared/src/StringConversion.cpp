// StringConversion.cpp — UTF-8 <-> wide text conversion and extended-length path forms.
#include <zavrel/shared/StringConversion.h>

#include <platform/Utf8.h>

#include <Poco/Path.h>
#include <Poco/String.h>

#include <cstring>
#include <cwchar>

namespace PocoWrapper {

// The conversion is the platform layer's, one implementation for every layer; these forms
// stop at the first NUL, as the installer's buffers do.

std::shared_ptr<char[]> toUtf8Buffer(const wchar_t* text) {
    // Null stays null, while empty text gives a buffer holding just the terminator, so callers can
    // tell the two apart.
    if (text == nullptr) return nullptr;
    std::string narrow = platform::toUtf8(std::wstring_view(text));
    std::shared_ptr<char[]> buffer(new char[narrow.size() + 1]);
    // The extra byte copies the terminator along with the text.
    std::memcpy(buffer.get(), narrow.c_str(), narrow.size() + 1);
    return buffer;
}

std::shared_ptr<wchar_t[]> toWideBuffer(const char* text) {
    if (text == nullptr) return nullptr;
    std::wstring wide = platform::fromUtf8(std::string_view(text));
    std::shared_ptr<wchar_t[]> buffer(new wchar_t[wide.size() + 1]);
    // Counts wide characters, not bytes, so no sizeof factor belongs here.
    std::wmemcpy(buffer.get(), wide.c_str(), wide.size() + 1);
    return buffer;
}

std::string toNarrow(const std::wstring& text) {
    // Going through c_str() is what cuts the text: L"ab\0cd" held in a wstring gives "ab". Passing
    // the string itself would convert all five characters.
    return platform::toUtf8(std::wstring_view(text.c_str()));
}

std::wstring toWide(const std::string& text) {
    return platform::fromUtf8(std::string_view(text.c_str()));
}

namespace {

// POCO parses the '?' of \\?\C:\a as the node name, so comparing the node with this detects an
// extended-length path.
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
    // Relative paths get no prefix, but still pass through POCO's parsing and writing, so a/b
    // comes back as a\b.
    if (parsed.isAbsolute()) {
        const std::string node = parsed.getNode();
        if (!node.empty()) {
            // For \\srv\share\x the node "srv" becomes "?\UNC\srv", written as
            // \\?\UNC\srv\share\x. A node that is already "?" is left alone, so converting twice
            // adds no second prefix.
            if (node != kExtendedNode) parsed.setNode(kUncNodePrefix + node);
        } else if (!parsed.getDevice().empty()) {
            // POCO writes the node in place of the drive.
            parsed.setNode(std::string(kExtendedNode) + "\\" + parsed.getDevice() + ":");
        } else {
            // A rooted path with neither server nor drive.
            parsed.setNode(kExtendedNode);
        }
    }
    return parsed.toString(Poco::Path::PATH_WINDOWS);
}

std::string fromExtendedLengthPath(const std::string& path) {
    Poco::Path parsed(path, Poco::Path::PATH_WINDOWS);
    if (parsed.isAbsolute() && parsed.getNode() == kExtendedNode) {
        const std::string text = parsed.toString(Poco::Path::PATH_WINDOWS);
        // The depth test asks for a folder after "UNC", which is the server name.
        if (parsed.depth() > 1 && Poco::icompare(parsed.directory(0), std::string(kUncDirectory)) == 0) {
            std::string ordinary = text;
            const std::size_t at = findIgnoringCase(ordinary, kUncNodePrefix);
            // Erasing "?\UNC\" from \\?\UNC\srv\share\x keeps the two leading backslashes and
            // leaves \\srv\share\x.
            if (at != std::string::npos) ordinary.erase(at, std::char_traits<char>::length(kUncNodePrefix));
            parsed.parse(ordinary, Poco::Path::PATH_WINDOWS);
        } else {
            const std::size_t at = text.find(kExtendedPrefix);
            const std::string ordinary =
                at == std::string::npos ? text : text.substr(at + std::char_traits<char>::length(kExtendedPrefix));
            // Parsed afresh because "C:" was only a folder name below the node "?"; from C:\a it
            // is read as the drive.
            parsed.parse(ordinary, Poco::Path::PATH_WINDOWS);
        }
    }
    return parsed.toString(Poco::Path::PATH_WINDOWS);
}

// The wide forms go through UTF-8, so they too end at the first NUL.
std::wstring toExtendedLengthPath(const std::wstring& path) { return toWide(toExtendedLengthPath(toNarrow(path))); }

std::wstring fromExtendedLengthPath(const std::wstring& path) { return toWide(fromExtendedLengthPath(toNarrow(path))); }

}  // namespace PocoWrapper
