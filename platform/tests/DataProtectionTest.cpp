/*
 * Seals values with platform::protectData and opens them with unprotectData, using one key file
 * per user below a temporary system root. The scoped ZAVREL_OS_USER_NAME decides whose key is
 * used, so each test sets it before calling either function. Sealed values must open for the user
 * who made them and fail for another user, for altered bytes and for a wrong length.
 */
#include <platform/DataProtection.h>

#include <gtest/gtest.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    std::filesystem::path keyOf(const std::string& user) const {
        return root.path() / "ProgramData" / "Zavrel" / "DataProtection" / (user + ".key");
    }
};

TEST_F(DataProtectionTest, RoundTripsForTheSameUserAndMakesAPrivateKeyOnce) {
    testsupport::ScopedEnvironmentVariable user("ZAVREL_OS_USER_NAME", "alice");
    for (const std::string& plain : {std::string(), std::string("s3cr\xC3\xA9t"), std::string(5000, '\0')}) {
        SCOPED_TRACE(plain.size());
        std::string sealed, opened = "stale";
        ASSERT_TRUE(platform::protectData(plain, sealed));
        // Sealing adds 29 bytes whatever the length: the empty value gives 29, the 5000 NUL bytes
        // give 5029.
        EXPECT_EQ(sealed.size(), plain.size() + 29u);
        // find() with an empty string matches at position 0, so the check would fail for the empty
        // value.
        if (!plain.empty()) {
            EXPECT_EQ(sealed.find(plain), std::string::npos);
        }
        ASSERT_TRUE(platform::unprotectData(sealed, opened));
        EXPECT_EQ(opened, plain);
    }
    struct stat info {};
    ASSERT_EQ(::stat(keyOf("alice").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // Two protections of one value differ (fresh nonce each time).
    std::string a, b;
    ASSERT_TRUE(platform::protectData("x", a));
    ASSERT_TRUE(platform::protectData("x", b));
    EXPECT_NE(a, b);
}

TEST_F(DataProtectionTest, AnotherUsersKeyOrAChangedByteDoesNotOpen) {
    std::string sealed;
    {
        testsupport::ScopedEnvironmentVariable user("ZAVREL_OS_USER_NAME", "alice");
        ASSERT_TRUE(platform::protectData("password", sealed));
    }
    {
        testsupport::ScopedEnvironmentVariable user("ZAVREL_OS_USER_NAME", "bob");
        std::string opened = "stale";
        EXPECT_FALSE(platform::unprotectData(sealed, opened));
        // A failed call must clear the output, so "stale" may not survive.
        EXPECT_TRUE(opened.empty());
    }
    testsupport::ScopedEnvironmentVariable user("ZAVREL_OS_USER_NAME", "alice");
    // "password" seals to 8 + 29 = 37 bytes, and one flipped bit in any of them must be noticed.
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        std::string changed = sealed;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        std::string opened;
        EXPECT_FALSE(platform::unprotectData(changed, opened)) << "byte " << at;
    }
    std::string opened;
    // 20 bytes are fewer than even an empty value seals to.
    EXPECT_FALSE(platform::unprotectData(sealed.substr(0, 20), opened));
    EXPECT_FALSE(platform::unprotectData(sealed + "x", opened));
}

TEST_F(DataProtectionTest, AUserNameThatWouldLeaveTheKeyFolderHasNoKey) {
    for (const char* name : {"..", "a/b"}) {
        SCOPED_TRACE(name);
        testsupport::ScopedEnvironmentVariable user("ZAVREL_OS_USER_NAME", name);
        std::string sealed;
        EXPECT_FALSE(platform::protectData("v", sealed));
    }
}

}  // namespace
