/*
 * Converts text between UTF-8 and the UTF-16 of the outside library, using one ICU converter per
 * thread that is reset before each conversion. Text going out is escaped first, then placed in the
 * object's inner buffer or, when too long, on the heap. The way back does not undo the escaping,
 * and a failed conversion yields empty text in both directions.
 */
#include "PemsaText.h"

#include <unicode/ucnv.h>

#include <memory>

namespace Tralvo400::Pemsa {

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

/// One converter per thread: an ICU converter keeps state and may not be shared.
UConverter* converter() {
    // Opened on the thread's first use. A failed open is remembered as null and not retried.
    thread_local std::unique_ptr<UConverter, ConverterClose> conv = [] {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open("utf-8", &status);
        return std::unique_ptr<UConverter, ConverterClose>(U_SUCCESS(status) ? c : nullptr);
    }();
    return conv.get();
}

}  // namespace

// Works in one pass, so an ampersand it writes is not escaped again: a<b becomes a&lt;b. Escaping
// the result a second time would change it.
std::string PemsaText::escaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '\0': out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

PemsaText::PemsaText(std::string_view utf8) {
    const std::string text = escaped(utf8);
    inner_[0] = 0;
    UConverter* conv = converter();
    if (conv == nullptr || text.size() > 0x3FFFFFFF) return;
    ucnv_reset(conv);
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(text.size());
    int32_t units = ucnv_toUChars(conv, reinterpret_cast<UChar*>(inner_), static_cast<int32_t>(kInnerUnits),
                                  text.data(), length, &status);
    // Text that exactly fills the inner buffer gives only the warning, but lacks its closing zero,
    // so it moves to the heap too.
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
        heap_ = std::make_unique<PemsaChar[]>(static_cast<std::size_t>(units) + 1);
        // ICU calls return at once when handed a failure status, so it must be cleared before the
        // retry.
        status = U_ZERO_ERROR;
        ucnv_reset(conv);
        units = ucnv_toUChars(conv, reinterpret_cast<UChar*>(heap_.get()), units + 1, text.data(), length, &status);
    }
    if (U_FAILURE(status)) {
        heap_.reset();
        inner_[0] = 0;
        return;
    }
    size_ = static_cast<std::size_t>(units);
}

std::string PemsaText::to_utf8(const PemsaChar* text, std::size_t units) {
    UConverter* conv = converter();
    // A unit needs at most 3 bytes, so the limit keeps the byte count at 1610612733 or less,
    // within int32_t.
    if (conv == nullptr || text == nullptr || units == 0 || units > 0x1FFFFFFF) return {};
    ucnv_reset(conv);
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(units);
    const int32_t bytes = ucnv_fromUChars(conv, nullptr, 0, reinterpret_cast<const UChar*>(text), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    status = U_ZERO_ERROR;
    ucnv_reset(conv);
    ucnv_fromUChars(conv, out.data(), bytes, reinterpret_cast<const UChar*>(text), length, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    return out;
}

}  // namespace Tralvo400::Pemsa
