// SystemRootTest.cpp — where the emulated machine lives.
#include <platform/SystemRoot.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Checks that systemRoot reads the environment anew on every call, with a folder under HOME as the
// fallback when its variable is empty or unset.
TEST(SystemRoot, FollowsTheVariableOnEveryCallAndFallsBackToTheUsersDataFolder) {
    testsupport::TempSystemRoot root;
    EXPECT_EQ(platform::systemRoot(), root.path());

    // Kept as a copy, since setenv may invalidate the pointer that getenv returned.
    const std::string saved = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", "/home/someone", 1);
    setenv(platform::kSystemRootVariable, "", 1);
    EXPECT_EQ(platform::systemRoot(), std::filesystem::path("/home/someone/.local/share/zavrel/system"));
    unsetenv(platform::kSystemRootVariable);
    EXPECT_EQ(platform::systemRoot(), std::filesystem::path("/home/someone/.local/share/zavrel/system"));
    setenv("HOME", saved.c_str(), 1);
}
