// OutputCapture.h — test support: what the process writes to its standard output or standard
// error while the object lives, through the file descriptor itself, so output of the C library,
// of iostreams and of child processes that inherit the descriptor is all caught.
#pragma once

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace testsupport {

class OutputCapture {
public:
    enum Stream { StandardOutput = 1, StandardError = 2 };

    /// Starts capturing the stream into a temporary file.
    explicit OutputCapture(Stream stream) : fd_(stream) {
        flushAll();
        file_ = std::tmpfile();
        saved_ = ::dup(fd_);
        if (file_ == nullptr || saved_ < 0 || ::dup2(::fileno(file_), fd_) < 0)
            throw std::runtime_error("OutputCapture: cannot redirect the stream");
    }
    ~OutputCapture() { restore(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    /// Stops capturing and answers everything written meanwhile.
    std::string finish() {
        restore();
        std::string text;
        if (file_ == nullptr) return text;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    static void flushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore() {
        if (saved_ < 0) return;
        flushAll();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

    int fd_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

/// What a call wrote to standard output and to standard error.
struct CapturedConsole {
    std::string out;
    std::string err;
};

/// Runs the call with both standard streams captured.
template <typename Call>
CapturedConsole captureConsole(Call&& call) {
    OutputCapture err(OutputCapture::StandardError);
    OutputCapture out(OutputCapture::StandardOutput);
    call();
    std::string outText = out.finish();
    return {outText, err.finish()};
}

}  // namespace testsupport
