// UtfEngine.h — the library's one UTF engine: UTF-8, UTF-16 and UTF-32 in every direction,
// strict or lenient. Lenient mode passes surrogate values through (encoded surrogates decode to
// their unit, unpaired units encode as themselves) and writes four bytes up to 0x1FFFFF.
#pragma once

#include <cstdint>

namespace utfengine {

enum Result { Ok = 0, SourceExhausted = 1, TargetExhausted = 2, SourceIllegal = 3 };

Result utf8ToUtf16(const uint8_t*& src, const uint8_t* srcEnd, char16_t*& dst, char16_t* dstEnd, bool lenient);
Result utf16ToUtf8(const char16_t*& src, const char16_t* srcEnd, uint8_t*& dst, uint8_t* dstEnd, bool lenient);
Result utf8ToUtf32(const uint8_t*& src, const uint8_t* srcEnd, uint32_t*& dst, uint32_t* dstEnd, bool lenient);
Result utf32ToUtf8(const uint32_t*& src, const uint32_t* srcEnd, uint8_t*& dst, uint8_t* dstEnd, bool lenient);
Result utf16ToUtf32(const char16_t*& src, const char16_t* srcEnd, uint32_t*& dst, uint32_t* dstEnd, bool lenient);
Result utf32ToUtf16(const uint32_t*& src, const uint32_t* srcEnd, char16_t*& dst, char16_t* dstEnd, bool lenient);

} // namespace utfengine
