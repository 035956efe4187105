// MsiLogMessageTest.cpp — the message object, the library loader and the Windows Installer
// queries of the helper library.
#include <zavrel/windows/MsiLogMessage.h>
#include <zavrel/windows/MsiQueries.h>

#include "TivoltTestSupport.h"

#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <fstream>

using tivolttest::RecordingLogger;

// The first %s in the format is replaced by the message. Without one, the message is appended to
// the format, and a null format leaves the message alone.
TEST(MsiLogMessage, FormatsAreTextWithOneMessagePlace) {
    struct Case {
        const wchar_t* format;  // null: none
        const wchar_t* text;
        const wchar_t* line;
    };
    // Only one place is filled, so a second %s stays in the line as plain text. Directives inside
    // the message are not expanded either, which keeps arbitrary text from reading arguments that
    // were never passed.
    const Case cases[] = {
        {L"[SetupPipeAndReader] ", L"started", L"[SetupPipeAndReader] started"},
        {L"", L"alone", L"alone"},
        {nullptr, L"alone", L"alone"},
        {L"<%s> done", L"x", L"<x> done"},
        // A UI text with printf directives stays text; so does the message.
        {L"100% of %d %n ", L"%s %x", L"100% of %d %n %s %x"},
        {L"a %s b %s c", L"M", L"a M b %s c"},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the expected line identifies the one that fails.
        SCOPED_TRACE(testing::Message() << std::wstring(c.line));
        auto logger = std::make_shared<RecordingLogger>();
        CMsiLogMessage message(logger, c.format);
        message.Log(c.text);
        ASSERT_EQ(logger->lines.size(), 1u);
        EXPECT_EQ(logger->lines[0].first, Severity::Info);
        EXPECT_EQ(logger->lines[0].second, c.line);
    }
}

TEST(MsiLogMessage, ErrorsResultsAndAKeptFormat) {
    auto logger = std::make_shared<RecordingLogger>();
    CMsiLogMessage message(logger, L"[P] ");
    message.LogError(L"open", 5);
    // The code is printed as a signed 32-bit number: 0x80070005 is 2147942405, which less
    // 4294967296 gives -2147024891. LogHResult prints the same value for the same bits.
    message.LogError(L"big", 0x80070005u);
    message.LogHResult(L"call", 0);
    message.LogHResult(L"call", -2147024891);
    // The two-argument form replaces the format for good, so the next call with text alone gives
    // {again} and no longer uses [P].
    message.Log(L"{%s}", L"kept");
    message.Log(L"again");
    const std::vector<std::wstring> expected{L"[P] open [Error: 5]",         L"[P] big [Error: -2147024891]",
                                             L"[P] call [Success: 0]",       L"[P] call [Failure: -2147024891]",
                                             L"{kept}",                      L"{again}"};
    ASSERT_EQ(logger->lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(logger->lines[i].second, expected[i]);

    CMsiLogMessage silent(nullptr, L"x");
    silent.Log(L"nothing");  // no logger, no line, no crash
    // The copy takes over the current format, not the one given at construction, and writes to the
    // same logger.
    CMsiLogMessage copy = message;
    copy.Log(L"copied");
    EXPECT_EQ(logger->lines.back().second, L"{copied}");
}

TEST(LibraryInterop, LoadsOnlyFromTheCallersFolderOrAFullPath) {
    testsupport::TempSystemRoot root;
    auto logger = std::make_shared<RecordingLogger>();
    CLibraryInterop interop(logger, nullptr);
    // With no library set, the lookup returns null and logs the reason, so callers have to check
    // the pointer before they call through it.
    EXPECT_EQ(interop.GetFunction(L"ZavrelTestAnswer"), nullptr);
    EXPECT_EQ(logger->lines.back().second, L"[CLibraryInterop] cannot load function -- there is no DLL to load from");

    // Beside the caller (the test program's folder).
    ASSERT_TRUE(interop.SetFile(L"ZavrelTestLibrary.dll"));
    EXPECT_EQ(logger->lines.back().second, L"[CLibraryInterop] loaded DLL 'ZavrelTestLibrary.dll'");
    // The cast must match the real signature of the export, because the compiler cannot check it.
    auto answer = reinterpret_cast<int (*)()>(interop.GetFunction(L"ZavrelTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A missing export gives null but leaves the library loaded, so other lookups can go on.
    EXPECT_EQ(interop.GetFunction(L"NoSuchExport"), nullptr);
    EXPECT_EQ(logger->lines.back().second, L"[CLibraryInterop] failed to find DLL function 'NoSuchExport'");
    EXPECT_TRUE(interop.IsLoaded());

    // A copy holds its own reference.
    {
        // The copy is destroyed at the end of this block. If it shared one reference with the
        // original, the library could be unloaded here and the lookup after the block would fail.
        CLibraryInterop copy(interop);
        EXPECT_NE(copy.GetFunction(L"ZavrelTestAnswer"), nullptr);
    }
    EXPECT_NE(interop.GetFunction(L"ZavrelTestAnswer"), nullptr);

    // A library that only the host's search order would find is not loaded.
    EXPECT_FALSE(interop.SetFile(L"libm.so.6"));
    EXPECT_EQ(logger->lines.back().second, L"[CLibraryInterop] failed to load DLL 'libm.so.6'");
    EXPECT_FALSE(interop.IsLoaded());

    // A full Windows path is loaded as given.
    const auto folder = root.path() / "drives" / "c" / "libs";
    std::filesystem::create_directories(folder);
    // The file on disk is called libZavrelTestLibrary.so although the request below asks for
    // ZavrelTestLibrary.dll: the loader maps the Windows name to the host's form.
    std::filesystem::copy_file(testprograms::testLibrary(), folder / "libZavrelTestLibrary.so");
    ASSERT_TRUE(interop.SetFile(L"C:\\libs\\ZavrelTestLibrary.dll"));
    const auto lines = logger->lines.size();
    // Null unloads the current library and returns false without logging, which the saved line
    // count proves.
    EXPECT_FALSE(interop.SetFile(nullptr));
    EXPECT_FALSE(interop.IsLoaded());
    EXPECT_EQ(logger->lines.size(), lines);
}

TEST(MsiQueries, ProductInfoAndFileVersions) {
    testsupport::TempSystemRoot root;
    const auto drive = root.path() / "drives" / "c";
    testsupport::buildMsiWithFiles(drive / "p.msi", {"{31111111-2222-3333-4444-555555555555}",
                                                     "{0F0F0F0F-0000-4000-8000-0000000000F3}", "3.1.4", "A Rather Long Product Name",
                                                     {{"", "tool.exe", "x"}}});
    // The queries below read what this installation records, and INSTALLDIR creates the folder
    // C:\T that the version files are later written to.
    ASSERT_EQ(platform::msiInstallProduct(L"C:\\p.msi", L"INSTALLDIR=C:\\T"), 0u);
    // The old text shows that a query replaces what the output string held before.
    CString value = L"old";
    EXPECT_EQ(myMsiGetProductInfo(L"{31111111-2222-3333-4444-555555555555}", L"ProductName", value), 0u);
    EXPECT_EQ(value.str(), L"A Rather Long Product Name");
    EXPECT_EQ(myMsiGetProductInfo(L"{31111111-2222-3333-4444-555555555555}", L"VersionString", value), 0u);
    EXPECT_EQ(value.str(), L"3.1.4");
    // This product code differs from the installed one in its first digit. The result 1605 is the
    // Windows Installer code for an unknown product, and the output is cleared so that no earlier
    // answer remains.
    EXPECT_EQ(myMsiGetProductInfo(L"{41111111-2222-3333-4444-555555555555}", L"ProductName", value), 1605u);
    EXPECT_TRUE(value.IsEmpty());

    // The version comes from a text file beside the program with .version added to its name. The
    // line end is not part of the result.
    std::ofstream(drive / "T" / "tool.exe.version") << "7.0.1.2\n";
    CString version = L"old";
    EXPECT_EQ(myMsiGetFileVersion(L"C:\\T\\tool.exe", version), 0u);
    EXPECT_EQ(version.str(), L"7.0.1.2");
    std::ofstream(drive / "T" / "plain.txt") << "x";
    // A file that exists but has no version gives 1006, while a missing file gives 2, so callers
    // can tell the two apart.
    EXPECT_EQ(myMsiGetFileVersion(L"C:\\T\\plain.txt", version), 1006u);
    EXPECT_TRUE(version.IsEmpty());
    EXPECT_EQ(myMsiGetFileVersion(L"C:\\T\\none.txt", version), 2u);
}
