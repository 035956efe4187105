// StartupTest.cpp — start-up of the module in fresh processes, and the message forms of kit
// failures.
#include "RyxTestSupport.h"
#include "TestPrograms.h"

#include "Kit.h"

#include <ryx/Exception.h>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <regex>

namespace {

using namespace ryxtest;

// Runs the start-up probe with the given provider name and, when `loaderVariable`, with
// Ryx40_USE_RSA_DLL_LOADER present (empty).
std::string probe(const std::string& provider, bool loaderVariable, const std::string& operation = "random") {
    std::string command = "env -u Ryx40_USE_RSA_DLL_LOADER -u OPENSSL_MODULES";
    if (loaderVariable) command += " Ryx40_USE_RSA_DLL_LOADER=";
    if (!provider.empty()) command += " RYX_TEST_KIT_PROVIDER=" + provider;
    command += " '" + (testprograms::buildFolder() / "ryx_startup_probe").string() + "' " + operation + " 2>&1";
    return runCommand(command);
}

TEST(StartupTest, TheShippedProviderStartsAndServes) {
    EXPECT_NO_THROW(Ryx400::kit::checkInitialization());
    EXPECT_EQ(probe("", false, "digest"), "ok\n");
}

TEST(StartupTest, AMissingProviderLoadsTheLibraryButEveryOperationRaisesFIPSError) {
    for (const char* operation : {"random", "digest"}) {
        SCOPED_TRACE(operation);
        const std::string out = probe("ryx-no-such-provider", false, operation);
        // OpenSSL's reason for the failed load, then the kit code in brackets; no location.
        EXPECT_TRUE(std::regex_match(out, std::regex("FIPSError: [a-z][a-z ]+ \\(10001\\)\n"))) << out;
    }
}

TEST(StartupTest, ProvidersAreSoughtInTheLibrarysFolderUnlessTheLoaderVariableIsPresent) {
    // The legacy provider lies in OpenSSL's own module folder, not beside the library: found
    // only when the variable (even empty) leaves the search path alone.
    EXPECT_NE(probe("legacy", false).rfind("FIPSError: ", 0), std::string::npos);
    EXPECT_EQ(probe("legacy", true), "ok\n");
}

TEST(KitResultTest, EmptyQueueAndNoDetailsGiveCodeAndLocationOnly) {
    ERR_clear_error();
    try {
        Ryx400::kit::checkKitResult(10001, nullptr, Ryx400::kit::Location{".\\cipher", 42});
        FAIL();
    } catch (const Ryx400::UnexpectedError& e) {
        EXPECT_STREQ(e.what(), "Unexpected RSA error: 10001 (.\\cipher,42)");
    }
}

TEST(KitResultTest, DetailsThenQueueTextThenLocationAndTheQueueIsEmptiedAfterwards) {
    ERR_clear_error();
    // A real failure on the queue: a cipher OpenSSL does not know.
    EXPECT_EQ(EVP_CIPHER_fetch(nullptr, "NO-SUCH-CIPHER", nullptr), nullptr);
    Ryx400::kit::ContextDetails details;
    details.reason = "bad key";
    try {
        Ryx400::kit::checkKitResult(Ryx400::kit::kitResult(0), &details, Ryx400::kit::Location{".\\ryx", 7});
        FAIL();
    } catch (const Ryx400::UnexpectedError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Unexpected RSA error: 10010 (Crypto Context Info - Reason: bad key) ||", 0), 0u) << text;
        EXPECT_NE(text.find(" lib: digital envelope routines"), std::string::npos) << text;
        EXPECT_NE(text.find("NO-SUCH-CIPHER"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 12), "|| (.\\ryx,7)") << text;
    }
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(KitResultTest, OutOfMemoryIsTheStandardException) {
    EXPECT_THROW(Ryx400::kit::checkKitResult(Ryx400::kit::kOutOfMemory, nullptr, RYX_HERE(".\\ryx")), std::bad_alloc);
}

}  // namespace
