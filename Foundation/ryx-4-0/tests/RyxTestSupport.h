// RyxTestSupport.h — helpers of the cryptographic module's tests: hex texts, and running the
// openssl tool or the start-up probe as child processes.
#pragma once

#include <gtest/gtest.h>

#include <ryx/Exception.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ryxtest {

using Bytes = std::vector<unsigned char>;

inline Bytes fromHex(std::string_view hex) {
    Bytes out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return c - 'A' + 10;
    };
    std::string clean;
    for (char c : hex)
        if (c != ' ' && c != '\n') clean += c;
    for (std::size_t i = 0; i + 1 < clean.size(); i += 2)
        out.push_back(static_cast<unsigned char>(nibble(clean[i]) * 16 + nibble(clean[i + 1])));
    return out;
}

inline std::string toHex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

/// Runs a shell command and returns its standard output (the command's texts are the test's
/// own, never outside input).
inline std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

/// A call that must raise UsageError with exactly this text.
struct UsageCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

inline void expectUsageErrors(const std::vector<UsageCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const Ryx400::UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace ryxtest
