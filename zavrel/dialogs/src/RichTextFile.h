// RichTextFile.h — an RTF file as a rich edit with a text limit takes it in: streamed from the
// file in pieces, kept as RTF, and cut where its text reaches the limit.
//
// The limit counts the characters of the shown text, as the control's own limit does: a plain
// character, a hexadecimal escape (\'e9), a Unicode escape (\u233, whose fallback characters
// are skipped), a control symbol that stands for a character (\~, \-, \_, \\, \{, \}) and a
// control word that stands for one (\par, \tab, \line, \emdash, ...) each count one; control
// words, line breaks of the file and destinations that are not shown (\fonttbl, \colortbl,
// \stylesheet, \info, \pict, "{\*...}" groups, ...) count nothing. The words are the platform's
// RTF vocabulary (platform/RtfWords.h), which the renderer shows the text by, so the count is the
// length of the text shown. The RTF is cut before the first character past the limit and the
// groups then open are closed, so the kept RTF stays well formed. Every character takes at least
// one byte of the file, so a file no longer than the characters still allowed is kept whole
// without being scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frollin {

/// The RTF of the file at `hostPath`, cut after `maxCharacters` characters of text; nothing when
/// the file cannot be opened or is no regular file (a FIFO or device is never read).
[[nodiscard]] std::optional<std::string> ReadRichTextFile(const std::filesystem::path& hostPath,
                                                          std::size_t maxCharacters);

/// Follows RTF piece by piece and tells where its text passes a limit (see the file's head).
class RtfTextLimit {
public:
    explicit RtfTextLimit(std::size_t maxCharacters);

    /// Scans the next piece; false once a character past the limit was met (the pieces after it
    /// need not be read).
    bool feed(std::string_view piece);
    /// The input has ended: a control word still being read ends with it (a document cut short
    /// right after a word). False when that word is a character past the limit, as feed().
    bool finish();
    /// True once a character past the limit was met.
    bool reached() const { return reached_; }
    /// Where the RTF is cut, in bytes from the start of everything fed: the start of the first
    /// character past the limit. Meaningful once reached().
    std::uint64_t cutOffset() const { return cutOffset_; }
    /// The closing braces of the groups open at the cut.
    std::string closing() const { return std::string(cutDepth_, '}'); }
    /// Characters of text counted so far.
    std::size_t characters() const { return characters_; }
    /// Characters still allowed.
    std::size_t remaining() const { return limit_ - characters_; }

private:
    enum class State : std::uint8_t { Text, Backslash, Word, Parameter, Hex1, Hex2 };
    struct Group {
        bool hidden = false;  // a destination that is not shown
        int unicodeSkip = 1;  // \ucN: fallback characters after each \uN
    };

    // One character of text that began at `unitBegin` (bytes from the start of the input);
    // false when it does not fit (the cut is then set there).
    bool countCharacter(std::uint64_t unitBegin);
    // The control word in word_ (with parameter_) has ended.
    bool endWord();

    std::size_t limit_;
    std::size_t characters_ = 0;
    bool reached_ = false;
    std::uint64_t cutOffset_ = 0;
    std::size_t cutDepth_ = 0;
    State state_ = State::Text;
    std::vector<Group> groups_{Group{}};
    std::string word_;
    std::string parameter_;
    std::uint64_t unitBegin_ = 0;    // where the control word or escape being read began
    std::uint64_t fed_ = 0;          // bytes fed before the current piece
    int fallbackLeft_ = 0;           // fallback characters of a \uN still to skip
    std::uint64_t binaryLeft_ = 0;   // bytes of a \binN still to skip
};

}  // namespace frollin
