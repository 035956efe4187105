// JavaText.h — text between the engine's wide strings and Java strings.
//
// Java strings cross as UTF-16 code units (GetStringChars, NewString), never as the JVM's
// modified UTF-8, so NUL characters and characters beyond the basic plane arrive intact.
// `wchar_t` holds one code point; a code point that UTF-16 cannot carry (a lone surrogate,
// beyond U+10FFFF) becomes U+FFFD, and so does a lone surrogate coming from Java.
#pragma once

#include <jni.h>

#include <optional>
#include <string>

namespace siltor {

/// UTF-16 form of a wide text.
std::u16string toUtf16(const std::wstring& text);
/// Wide form of UTF-16 code units.
std::wstring fromUtf16(const char16_t* units, std::size_t count);

/// The text of a Java string; a null string is the empty text. Empty (with a Java exception
/// pending) when the virtual machine cannot hand out the characters.
std::optional<std::wstring> readJavaText(JNIEnv* env, jstring text);
/// A new local Java string; null (with a Java exception pending) when none can be made.
jstring makeJavaText(JNIEnv* env, const std::wstring& text);

}  // namespace siltor
