// Utf8.cpp — UTF-8 <-> wide text conversion.
#include <platform/Utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isScalar(char32_t c) { return c <= 0x10FFFF && !isSurrogate(c); }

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

}  // namespace

std::string toUtf8(std::wstring_view text) {
    // Most texts (log lines, ids, paths) are ASCII throughout: their leading ASCII run is
    // narrowed straight into the sized output, and only what follows goes character by character.
    const std::size_t size = text.size();
    std::string out(size, '\0');
    std::size_t i = 0;
    for (; i < size; ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        if (c >= 0x80) break;
        out[i] = static_cast<char>(c);
    }
    if (i == size) return out;
    out.resize(i);
    for (; i < size; ++i) {
        auto c = static_cast<char32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (!isScalar(c)) c = kReplacement;
        appendUtf8(out, c);
    }
    return out;
}

// The bounds on the second byte of a sequence rule out overlong forms (E0, F0), encoded
// surrogates (ED) and values beyond U+10FFFF (F4) before the sequence is taken in whole, so a
// broken sequence gives one U+FFFD for its valid prefix and the next byte is read afresh.
std::wstring fromUtf8(std::string_view text) {
    std::wstring out;
    appendFromUtf8(out, text);
    return out;
}

std::size_t utf8WholePrefixLength(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

void appendFromUtf8(std::wstring& out, std::string_view text) {
    // At most one character per byte; grow geometrically, so appending piece by piece stays linear.
    if (out.capacity() < out.size() + text.size()) out.reserve(std::max(out.size() + text.size(), 2 * out.capacity()));
    // Characters are gathered in a small block and appended in bulk: the output is written once,
    // and runs of ASCII are widened eight bytes at a time.
    constexpr std::size_t kBlock = 2048;
    wchar_t block[kBlock];
    std::size_t used = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (used + 8 > kBlock) {
            out.append(block, used);
            used = 0;
        }
        if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                for (std::size_t k = 0; k < 8; ++k) block[used + k] = static_cast<wchar_t>(bytes[i + k]);
                used += 8;
                i += 8;
                continue;
            }
        }
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            block[used++] = static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            block[used++] = static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            const unsigned char lowerBound = (k == 0) ? lo : 0x80;
            const unsigned char upperBound = (k == 0) ? hi : 0xBF;
            if (j >= size || bytes[j] < lowerBound || bytes[j] > upperBound) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (bytes[j] & 0x3F);
        }
        block[used++] = static_cast<wchar_t>(ok ? cp : kReplacement);
        i = j;  // a broken sequence: skip its valid prefix, read the offending byte afresh
    }
    out.append(block, used);
}

void Utf8StreamDecoder::append(std::wstring& out, std::string_view bytes) {
    // A held character is completed from the first bytes of the piece. Every cut is made before a
    // byte that starts a sequence (or after a complete one), where a decoder of the whole stream
    // starts afresh too, so the pieces decode exactly as the stream would in one go.
    while (held_ > 0 && !bytes.empty()) {
        char joined[7];
        const std::size_t take = std::min<std::size_t>(bytes.size(), 3);
        std::memcpy(joined, heldBytes_, held_);
        std::memcpy(joined + held_, bytes.data(), take);
        const std::string_view whole(joined, held_ + take);
        const std::size_t complete = utf8WholePrefixLength(whole);
        appendFromUtf8(out, whole.substr(0, complete));
        held_ = whole.size() - complete;
        std::memcpy(heldBytes_, joined + complete, held_);
        bytes.remove_prefix(take);
    }
    if (bytes.empty()) return;
    const std::size_t complete = utf8WholePrefixLength(bytes);
    appendFromUtf8(out, bytes.substr(0, complete));
    held_ = bytes.size() - complete;
    std::memcpy(heldBytes_, bytes.data() + complete, held_);
}

void Utf8StreamDecoder::finish(std::wstring& out) {
    appendFromUtf8(out, std::string_view(heldBytes_, held_));
    held_ = 0;
}

bool isEncodable(std::wstring_view text) {
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c == 0 || !isScalar(c)) return false;
    }
    return true;
}

}  // namespace platform
