// ChildInputTest.cpp — children that read given bytes on their standard input, and captured
// output that leaves the child's standard error out.
#include <platform/Process.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Appends the pieces in the order they arrive and returns once the child has ended. Its exit code
// goes to `exitCode`.
std::string readAll(platform::ChildProcess& child, std::uint32_t& exitCode) {
    std::string output;
    exitCode = platform::readOutputUntilExit(child, [&](std::string_view piece) { output.append(piece); });
    return output;
}

class ChildInputTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
};

TEST_F(ChildInputTest, GivenBytesArriveWholeOnStandardInputThenEndOfFile) {
    struct Case {
        const char* name;
        std::string input;
    };
    std::string large(3 * 1024 * 1024, 'x');  // far beyond a pipe's buffer: the parent never blocks
    // Marks the start of each 4096-byte block with a letter that moves on block by block: offset 0
    // holds `a`, 4096 holds `b`, and after 26 blocks `a` comes again. A lost or swapped block then
    // shows, which plain `x` bytes would hide.
    for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + (i / 4096) % 26);
    // The zero byte case gives its length, 4, because a plain literal would end at the zero byte.
    const Case cases[] = {
        {"secret with blanks, quotes and a line end", "pa ss\"wo\\rd\n"},
        {"zero byte and UTF-8", std::string("a\0\xC3\xA9", 4)},
        {"empty", ""},
        {"three megabytes", large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ChildStartOptions options;
        options.captureOutput = true;
        options.standardInput = c.input;
        // Preset to a value that is not success, so the check below proves that `start` wrote it.
        std::uint32_t error = 99;
        // The echo runs until a read finds end of file, so the child reaches its exit with 4 only
        // if the parent closes the input after the last byte, even when there are no bytes at all.
        auto child = platform::ChildProcess::start(L"zavrel_test_child.exe --echo-stdin --exit=4", options, error);
        ASSERT_EQ(error, 0u);
        std::uint32_t code = 0;
        EXPECT_EQ(readAll(child, code), c.input);
        EXPECT_EQ(code, 4u);
    }
}

TEST_F(ChildInputTest, KeptErrorOutputStaysOutOfTheCapture) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "joined");
        platform::ChildStartOptions options;
        options.captureOutput = true;
        options.keepErrorOutput = keep;
        options.standardInput = "token-input";
        std::uint32_t error = 99;
        // The child acts on its options in order and writes without buffering, so the joined
        // capture has one possible order: the warning, the echoed input, then the dot.
        auto child = platform::ChildProcess::start(L"zavrel_test_child.exe --err=warning! --echo-stdin --out=.", options, error);
        ASSERT_EQ(error, 0u);
        std::uint32_t code = 9;
        EXPECT_EQ(readAll(child, code), keep ? "token-input." : "warning!token-input.");
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace
