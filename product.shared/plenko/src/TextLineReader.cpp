// TextLineReader.cpp — chunked line reading of a regular file named by a Windows path.
#include "TextLineReader.h"

#include <platform/HostPath.h>
#include <platform/RegularFile.h>
#include <platform/SystemMessages.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include <stdexcept>

namespace plenko {

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

[[noreturn]] void Fail(const std::wstring& what, const std::wstring& path, std::uint32_t code) {
    throw std::runtime_error(platform::toUtf8(what + L" " + path + L": " + platform::systemMessage(code)));
}

std::string_view WithoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

TextLineReader::TextLineReader(const std::wstring& windowsPath) : path_(windowsPath), file_(nullptr, &std::fclose) {
    // Only a regular file is read: a folder opens on Linux (Windows refuses it), and a FIFO or
    // device would block the reader or never end.
    platform::OpenRegularFile regular;
    if (const std::uint32_t code = regular.open(platform::toHostPath(windowsPath)); code != platform::kErrorSuccess)
        Fail(L"Cannot open file", path_, code);
    file_.reset(std::fopen(regular.stablePath().c_str(), "rb"));
    if (!file_) Fail(L"Cannot open file", path_, platform::kErrorAccessDenied);
    chunk_.resize(kChunkBytes);
}

bool TextLineReader::fill() {
    const std::size_t got = std::fread(chunk_.data(), 1, chunk_.size(), file_.get());
    if (got == 0) {
        if (std::ferror(file_.get())) Fail(L"Cannot read file", path_, platform::kErrorInvalidData);
        atEnd_ = true;
        return false;
    }
    rest_ = std::string_view(chunk_.data(), got);
    return true;
}

bool TextLineReader::next(std::string_view& line) {
    pending_.clear();
    bool spanning = false;  // part of the line is in pending_
    while (true) {
        if (rest_.empty() && (atEnd_ || !fill())) {
            if (!spanning) return false;
            line = WithoutCarriageReturn(pending_);
            return true;
        }
        const std::size_t end = rest_.find('\n');
        if (end != std::string_view::npos) {
            if (!spanning) {
                line = WithoutCarriageReturn(rest_.substr(0, end));
            } else {
                pending_.append(rest_.substr(0, end));
                line = WithoutCarriageReturn(pending_);
            }
            rest_.remove_prefix(end + 1);
            return true;
        }
        // The line goes on in the next chunk: keep what is here before the chunk is refilled.
        pending_.append(rest_);
        rest_ = {};
        spanning = true;
    }
}

}  // namespace plenko
