// RichTextFile.cpp — streaming an RTF file into a rich edit with a text limit.
#include "RichTextFile.h"

#include <platform/RegularFile.h>
#include <platform/RtfWords.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace frollin {

namespace {

using namespace std::string_view_literals;

// The pieces of a file whose size is not known.
constexpr std::size_t kPieceBytes = 64 * 1024;
// Longer words and parameters are not RTF; they are kept short so a broken file costs nothing.
constexpr std::size_t kMaxWordLength = 32;
constexpr std::size_t kMaxParameterLength = 10;

enum class WordKind : std::uint8_t { Other, Unicode, UnicodeSkip, Binary, Hidden, Character };

// What a control word does to the text. The destinations and character words are the platform's
// RTF vocabulary, which the renderer shows the text by: what is counted here is what is shown.
WordKind Classify(std::string_view word) {
    if (platform::rtfCharacterWord(word)) return WordKind::Character;
    if (word == "u"sv) return WordKind::Unicode;
    if (word == "uc"sv) return WordKind::UnicodeSkip;
    if (word == "bin"sv) return WordKind::Binary;
    if (platform::isHiddenRtfDestination(word)) return WordKind::Hidden;
    return WordKind::Other;
}

// Bytes that are plain text: everything but the three RTF specials and the control characters
// (of which only the tab is text; line breaks of the file are not).
constexpr std::array<bool, 256> MakePlainTable() {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 256; ++b) plain[static_cast<std::size_t>(b)] = true;
    plain['\\'] = plain['{'] = plain['}'] = false;
    plain['\t'] = true;
    return plain;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

// The end of the run of plain bytes starting at `at`: a licence is mostly plain text, so the run
// is searched sixteen bytes at a time where the processor allows it.
std::size_t PlainRunEnd(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
    const char* const data = text.data();
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i blank = _mm_set1_epi8(' ');
    while (at + 16 <= text.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        // Bytes below the blank (unsigned) are control characters.
        const __m128i atMostBlank = _mm_cmpeq_epi8(_mm_max_epu8(bytes, blank), blank);
        const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, blank), atMostBlank);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, open)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, close), control));
        const int mask = _mm_movemask_epi8(special);
        if (mask == 0) {
            at += 16;
            continue;
        }
        at += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        if (data[at] != '\t') return at;
        ++at;  // a tab is text
    }
#endif
    while (at < text.size() && kPlain[static_cast<unsigned char>(text[at])]) ++at;
    return at;
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

long ParameterValue(const std::string& parameter, long fallback) {
    if (parameter.empty() || parameter == "-") return fallback;
    return std::stol(parameter);  // at most kMaxParameterLength characters: never out of range
}

}  // namespace

RtfTextLimit::RtfTextLimit(std::size_t maxCharacters) : limit_(maxCharacters) {}

bool RtfTextLimit::countCharacter(std::uint64_t unitBegin) {
    if (groups_.back().hidden) return true;
    if (fallbackLeft_ > 0) {
        --fallbackLeft_;
        return true;
    }
    if (characters_ == limit_) {
        reached_ = true;
        cutOffset_ = unitBegin;
        cutDepth_ = groups_.size() - 1;
        return false;
    }
    ++characters_;
    return true;
}

bool RtfTextLimit::endWord() {
    // The parameter is read only by the words that use it: most words of a document are
    // formatting words (\f0, \fs20, \sa200) whose number changes no text.
    switch (Classify(word_)) {
        case WordKind::Unicode:
            if (parameter_.empty()) break;  // "\u" without its number stands for nothing
            fallbackLeft_ = 0;  // the Unicode character itself counts, its fallback does not
            if (!countCharacter(unitBegin_)) return false;
            if (!groups_.back().hidden) fallbackLeft_ = groups_.back().unicodeSkip;
            break;
        case WordKind::UnicodeSkip:
            if (parameter_.empty()) break;
            groups_.back().unicodeSkip = static_cast<int>(
                std::clamp(ParameterValue(parameter_, 0), 0L, static_cast<long>(platform::kMaxRtfUnicodeFallback)));
            break;
        case WordKind::Binary: {
            const long length = ParameterValue(parameter_, 0);
            binaryLeft_ = length > 0 ? static_cast<std::uint64_t>(length) : 0;
            break;
        }
        case WordKind::Hidden:
            groups_.back().hidden = true;
            break;
        case WordKind::Character:
            return countCharacter(unitBegin_);
        case WordKind::Other:
            break;
    }
    return true;
}

bool RtfTextLimit::finish() {
    if (reached_) return false;
    if (state_ != State::Word && state_ != State::Parameter) return true;
    state_ = State::Text;
    return endWord();
}

bool RtfTextLimit::feed(std::string_view piece) {
    if (reached_) return false;
    const std::size_t size = piece.size();
    std::size_t i = 0;
    while (i < size) {
        if (binaryLeft_ > 0) {
            const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(binaryLeft_, size - i));
            binaryLeft_ -= skip;
            i += skip;
            continue;
        }
        const auto c = static_cast<unsigned char>(piece[i]);
        const std::uint64_t at = fed_ + i;
        switch (state_) {
            case State::Text: {
                if (c == '\\') {
                    state_ = State::Backslash;
                    unitBegin_ = at;
                    ++i;
                } else if (c == '{') {
                    groups_.push_back(groups_.back());
                    ++i;
                } else if (c == '}') {
                    if (groups_.size() > 1) groups_.pop_back();
                    fallbackLeft_ = 0;  // a fallback never reaches past the end of its group
                    ++i;
                } else if (!kPlain[c]) {
                    ++i;  // a line break of the file or another control character: no text
                } else {
                    // A run of plain characters, counted at once.
                    const std::size_t end = PlainRunEnd(piece, i + 1);
                    std::size_t start = i;
                    i = end;
                    if (groups_.back().hidden) break;
                    if (fallbackLeft_ > 0) {
                        const std::size_t skip = std::min<std::size_t>(end - start, static_cast<std::size_t>(fallbackLeft_));
                        fallbackLeft_ -= static_cast<int>(skip);
                        start += skip;
                    }
                    const std::size_t run = end - start;
                    if (run > remaining()) {
                        reached_ = true;
                        cutOffset_ = fed_ + start + remaining();
                        cutDepth_ = groups_.size() - 1;
                        characters_ = limit_;
                        return false;
                    }
                    characters_ += run;
                }
                break;
            }
            case State::Backslash:
                ++i;
                if (IsLetter(c)) {
                    word_.assign(1, static_cast<char>(c));
                    parameter_.clear();
                    state_ = State::Word;
                } else if (c == '\'') {
                    state_ = State::Hex1;
                } else {
                    state_ = State::Text;
                    if (c == '*') {
                        groups_.back().hidden = true;
                    } else if (c == '\\' || c == '{' || c == '}' || c == '~' || c == '-' || c == '_' || c == '\r' ||
                               c == '\n') {
                        // An escaped special, a non-breaking space or hyphen, an optional
                        // hyphen, or a backslash before a line break (a paragraph).
                        if (!countCharacter(unitBegin_)) return false;
                    }
                }
                break;
            case State::Word:
                if (IsLetter(c)) {
                    if (word_.size() < kMaxWordLength) word_.push_back(static_cast<char>(c));
                    ++i;
                } else if (IsDigit(c) || c == '-') {
                    parameter_.assign(1, static_cast<char>(c));
                    state_ = State::Parameter;
                    ++i;
                } else {
                    if (c == ' ') ++i;  // the delimiter belongs to the word
                    state_ = State::Text;
                    if (!endWord()) return false;
                }
                break;
            case State::Parameter:
                if (IsDigit(c)) {
                    if (parameter_.size() < kMaxParameterLength) parameter_.push_back(static_cast<char>(c));
                    ++i;
                } else {
                    if (c == ' ') ++i;
                    state_ = State::Text;
                    if (!endWord()) return false;
                }
                break;
            case State::Hex1:
                ++i;
                state_ = State::Hex2;
                break;
            case State::Hex2:
                ++i;
                state_ = State::Text;
                if (!countCharacter(unitBegin_)) return false;
                break;
        }
    }
    fed_ += size;
    return true;
}

std::optional<std::string> ReadRichTextFile(const std::filesystem::path& hostPath, std::size_t maxCharacters) {
    platform::OpenRegularFile file;
    if (file.open(hostPath) != platform::kErrorSuccess) return std::nullopt;
    std::ifstream in(file.stablePath(), std::ios::binary);
    if (!in) return std::nullopt;
    // The size as the open file tells it; a file that changes meanwhile is still read correctly.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    const bool error = end < 0 || !in;
    if (error) in.clear();
    const auto size = static_cast<std::uintmax_t>(error ? 0 : end);

    // The file is taken in as few reads as its size allows (one more byte shows a file that grew
    // meanwhile); a much longer file is cut long before its end, so pieces stay bounded.
    const std::size_t pieceBytes =
        error ? kPieceBytes
              : std::max(kPieceBytes, static_cast<std::size_t>(std::min<std::uintmax_t>(size, maxCharacters * 4)) + 1);
    std::string rtf;
    rtf.reserve(pieceBytes);
    RtfTextLimit limit(maxCharacters);
    // Bytes up to `scanned` went through the limit. Past it, as long as the bytes read but not
    // scanned are no more than the characters still allowed, no cut can fall among them.
    std::size_t scanned = 0;
    std::size_t unscannedAllowance = error || size > maxCharacters ? 0 : maxCharacters;
    const auto cutAtLimit = [&] {
        rtf.resize(static_cast<std::size_t>(limit.cutOffset()));
        rtf += limit.closing();
        return std::move(rtf);
    };
    for (;;) {
        const std::size_t at = rtf.size();
        rtf.resize(at + pieceBytes);
        in.read(rtf.data() + at, static_cast<std::streamsize>(pieceBytes));
        const auto got = static_cast<std::size_t>(in.gcount());
        rtf.resize(at + got);
        if (in.bad()) return std::nullopt;
        if (rtf.size() - scanned > unscannedAllowance) {
            if (!limit.feed(std::string_view(rtf).substr(scanned))) return cutAtLimit();
            scanned = rtf.size();
            // What is left of the file cannot hold more characters than its bytes.
            unscannedAllowance =
                !error && size >= scanned && size - scanned <= limit.remaining() ? limit.remaining() : 0;
        }
        if (got < pieceBytes) break;  // the end of the file
    }
    // A file that ends inside a control word (cut short) has that word end with it.
    if (scanned == rtf.size() && !limit.finish()) return cutAtLimit();
    return rtf;
}

}  // namespace frollin
