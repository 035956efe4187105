// PemsaText.h — a text as the statistics library takes it (internal).
//
// Control and markup characters are rewritten first (NUL "\0", line feed "\n", carriage
// return "\r", and &quot; &amp; &apos; &lt; &gt;), then the text is converted from UTF-8 to
// NUL-terminated UTF-16 with ICU's "utf-8" converter. Short texts stay in an inner buffer.
#pragma once

#include "PemsaApi.h"

#include <memory>
#include <string>
#include <string_view>

namespace Tralvo400::Pemsa {

class PemsaText {
public:
    static constexpr std::size_t kInnerUnits = 608;

    explicit PemsaText(std::string_view utf8);
    PemsaText(const PemsaText&) = delete;
    PemsaText& operator=(const PemsaText&) = delete;

    const PemsaChar* c_str() const { return heap_ ? heap_.get() : inner_; }
    std::size_t size() const { return size_; }
    bool on_heap() const { return heap_ != nullptr; }

    /// The rewriting alone.
    static std::string escaped(std::string_view utf8);
    /// UTF-16 back to UTF-8 with the same converter; nothing is un-escaped.
    static std::string to_utf8(const PemsaChar* text, std::size_t units);

private:
    PemsaChar inner_[kInnerUnits];
    std::unique_ptr<PemsaChar[]> heap_;
    std::size_t size_ = 0;
};

}  // namespace Tralvo400::Pemsa
