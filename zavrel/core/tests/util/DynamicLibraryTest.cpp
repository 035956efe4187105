// DynamicLibraryTest.cpp — binding functions of a real library by name.
#include <zavrel/core/util/DynamicLibrary.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace fs = std::filesystem;

// Keeps each message with its severity in arrival order, so a test can check how many reports came
// in as well as what they said.
class RecordingLogger : public ILogger {
public:
    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }
    std::vector<std::pair<Severity, std::wstring>> lines;
};

class DynamicLibraryTest : public ::testing::Test {
protected:
    // The members below are constructed before this body runs, so the temporary root is already in
    // place when the path is mapped. The copy is named libZavrelTestLibrary.so while the tests ask
    // for ZavrelTestLibrary.dll, so binding also depends on the name being translated.
    DynamicLibraryTest() {
        const fs::path folder = platform::toHostPath(L"C:\\Program Files\\App");
        fs::create_directories(folder);
        fs::copy_file(testprograms::testLibrary(), folder / "libZavrelTestLibrary.so");
    }
    testsupport::TempSystemRoot root;
    // Built from the path of `root`, so it must stay declared after it.
    testsupport::LogCapture log{root.path()};
    const std::wstring libraryPath = L"C:\\Program Files\\App\\ZavrelTestLibrary.dll";
};

TEST_F(DynamicLibraryTest, BindsAnExportedFunctionThatOutlivesTheObject) {
    int (*counter)() = nullptr;
    {
        DynamicLibrary first(libraryPath, L"ZavrelTestCounter");
        DynamicLibrary second(libraryPath, L"ZavrelTestCounter");
        ASSERT_TRUE(first);
        // Two objects for the same library and name must arrive at one address, which shows that
        // they share a single loaded library.
        EXPECT_EQ(first.function().get(), second.function().get());
        counter = first.as<int (*)()>();
        // The count lives in the library, which stays loaded. Another test in this process that
        // called the function earlier would shift the 1 expected here.
        EXPECT_EQ(counter(), 1);
    }
    // Both objects are gone; the library stays loaded, so the function still runs with its state.
    EXPECT_EQ(counter(), 2);
    EXPECT_FALSE(log.contains("Error"));
}

TEST_F(DynamicLibraryTest, FailuresAreLoggedWithNameAndErrorNumber) {
    struct Case {
        const char* name;
        // The third case passes the length 17 (6 letters, the null, 10 letters), because without
        // it the string would end at the null and ask for plain "Zavrel".
        std::wstring library, function;
        std::string line;
    } cases[] = {
        {"missing library", L"C:\\Nowhere\\Missing.dll", L"F",
         "Error: Couldn't load library 'C:\\Nowhere\\Missing.dll'.  Error code: 126"},
        {"missing function", libraryPath, L"NoSuchFunction", "Error: Couldn't get function 'NoSuchFunction'.  Error code: 127"},
        {"name that does not convert", libraryPath, std::wstring(L"Zavrel\0TestAnswer", 17),
         "Error: Couldn't convert function name 'Zavrel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DynamicLibrary library(c.library, c.function);
        EXPECT_FALSE(library);
        EXPECT_EQ(library.function(), nullptr);
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }
}

TEST_F(DynamicLibraryTest, GivenLoggerReceivesTheReportInsteadOfTheLog) {
    auto logger = std::make_shared<RecordingLogger>();
    DynamicLibrary library(libraryPath, L"Missing", logger);
    EXPECT_FALSE(library);
    // Exactly one report is expected, and the assertion also guards the access to the first
    // element below.
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0].first, Severity::Error);
    EXPECT_EQ(logger->lines[0].second, L"Couldn't get function 'Missing'.  Error code: 127");
    EXPECT_FALSE(log.contains("Missing"));
}

}  // namespace
