// TextLineReader.h — reads a text file of any size line by line, in fixed chunks.
//
// Error contract: the constructor and `next` throw std::runtime_error, whose text names the
// file and the system's reason, when the file cannot be opened, is not a regular file (a
// folder, FIFO or device is refused, never read) or a read fails. A line is defined only
// while `next` answered true and until the next call.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plenko {

class TextLineReader {
public:
    /// Opens the file at the Windows path `windowsPath`.
    explicit TextLineReader(const std::wstring& windowsPath);

    /// The next line without its line feed and without one carriage return before it; a last
    /// line without a line feed counts. False at the end of the file.
    [[nodiscard]] bool next(std::string_view& line);

private:
    bool fill();

    std::wstring path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::vector<char> chunk_;
    std::string_view rest_;   // the unread part of the chunk
    std::string pending_;     // a line that runs over the end of a chunk
    bool atEnd_ = false;
};

}  // namespace plenko
