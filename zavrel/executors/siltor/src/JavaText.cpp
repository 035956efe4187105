// JavaText.cpp — text between the engine's wide strings and Java strings.
#include "JavaText.h"

#include <limits>

namespace siltor {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Covers both halves of a pair, high 0xD800-0xDBFF and low 0xDC00-0xDFFF; neither is a valid code
// point alone.
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

std::u16string toUtf16(const std::wstring& text) {
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        // Replacing comes before splitting: it caps c at 0x10FFFF, so the high half computed below
        // cannot run past 0xDBFF.
        if (isSurrogate(c) || c > 0x10FFFF) c = kReplacement;
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600 leaves 0xF600 here: its top bits 0x3D give 0xD83D, its low ten bits 0x200
            // give 0xDE00.
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return units;
}

std::wstring fromUtf16(const char16_t* units, std::size_t count) {
    std::wstring text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t unit = units[i];
        // The bound is tested before the next unit is read, so a high half at the very end is
        // replaced instead of read past.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(isSurrogate(unit) ? kReplacement : unit));
        }
    }
    return text;
}

std::optional<std::wstring> readJavaText(JNIEnv* env, jstring text) {
    if (text == nullptr) return std::wstring();
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) return std::nullopt;
    static_assert(sizeof(jchar) == sizeof(char16_t));
    // The length travels along because a NUL may stand inside the text; the copy must be complete
    // before the characters are released.
    std::wstring result = fromUtf16(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(length));
    env->ReleaseStringChars(text, chars);
    return result;
}

jstring makeJavaText(JNIEnv* env, const std::wstring& text) {
    const std::u16string units = toUtf16(text);
    // Checked on the converted units, since one wide character can become two; the cast to jsize
    // below relies on it.
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) {
        env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "text too long for a Java string");
        return nullptr;
    }
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

}  // namespace siltor
