// TestEnvironment.h — helpers shared by the trace library's tests.
#pragma once

#include <tralvo/Debug.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tralvotest {

/// Runs `body` with standard output captured and returns what it wrote.
inline std::string capturedStdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

/// Turns every echo level off for its scope and again afterwards, so switches a test makes
/// do not reach the next test.
class QuietEcho {
public:
    QuietEcho() { Tralvo400::Debug::set_error(false); }
    ~QuietEcho() { Tralvo400::Debug::set_error(false); }
};

}  // namespace tralvotest
