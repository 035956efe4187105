// FileText.h — reading text files line by line for the file edits.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace tivolt {

/// Decodes one line's bytes: every well-formed UTF-8 sequence becomes its character and every
/// other byte the character of the same value, so UTF-8 text is never encoded twice and no
/// byte of another encoding is lost.
std::wstring decodeLine(std::string_view bytes);

/// The lines of a file; a line ends at a line feed, dropped with a carriage return before it;
/// the last line counts also without a line feed.
class LineReader {
public:
    explicit LineReader(const std::filesystem::path& file);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool opened() const { return file_ != nullptr; }
    /// The next line, or false at the end; throws std::runtime_error when reading fails.
    bool next(std::wstring& line);

private:
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
};

/// The Windows error number for an errno value.
unsigned windowsErrorOf(int error);

}  // namespace tivolt
