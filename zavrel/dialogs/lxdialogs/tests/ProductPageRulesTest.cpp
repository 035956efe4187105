// ProductPageRulesTest.cpp — the rules the product pages share in both builds: what the folder
// field becomes, which language may name a privacy statement, and the extended-length paths.
#include "InstallFolderText.h"
#include "PrivacyStatement.h"

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(ProductPageRulesTest, FolderFieldBecomesTheStoredFolder) {
    // Both functions get the same field text. The first rebuilds the path from its pieces; the
    // second trims the ends and adds a backslash unless a separator of either kind is already
    // there.
    const struct {
        const wchar_t* field;
        const wchar_t* normalised;      // the wizard page
        const wchar_t* withSeparator;   // the modal page
    } cases[] = {
        {L" C:/Program Files//App ", L"C:\\Program Files\\App\\", L"C:/Program Files//App\\"},
        {L"C:\\ Tally \\ bin\\", L"C:\\Tally\\bin\\", L"C:\\ Tally \\ bin\\"},
        {L"D:\\Tally/", L"D:\\Tally\\", L"D:\\Tally/"},
        {L"\\\\srv\\share\\Tally", L"\\\\srv\\share\\Tally\\", L"\\\\srv\\share\\Tally\\"},
        {L"//srv/share", L"\\\\srv\\share\\", L"//srv/share\\"},
        {L"\\Tally", L"\\Tally\\", L"\\Tally\\"},
        {L"E:\\Programme\\Größe", L"E:\\Programme\\Größe\\", L"E:\\Programme\\Größe\\"},
        {L"", L"", L""},
        {L" \t ", L"", L""},
        {L"\\ / \\", L"", L"\\ / \\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.field));
        EXPECT_EQ(lxdialogs::NormalisedInstallFolder(c.field), c.normalised);
        // Inner slashes and blanks survive here: "D:\Tally/" is unchanged because it already ends
        // in a separator, and blank text stays empty instead of becoming a lone backslash.
        EXPECT_EQ(lxdialogs::InstallFolderWithSeparator(c.field), c.withSeparator);
    }
}

TEST(ProductPageRulesTest, OnlyAPlainCodeNamesAStatementFile) {
    // Letters, digits, a hyphen and an underscore are accepted.
    for (const wchar_t* code : {L"en", L"de", L"pt-BR", L"zh_TW", L"x1"})
        EXPECT_TRUE(lxdialogs::IsPlainLanguageCode(code)) << platform::toUtf8(code);
    // Each value fails for its own reason: empty text, separators, a dot, a blank, a colon, or a
    // letter outside ASCII.
    for (const wchar_t* code : {L"", L"..\\x", L"de/..", L"en rtf", L"d\u00e9", L"en.rtf", L"C:"})
        EXPECT_FALSE(lxdialogs::IsPlainLanguageCode(code)) << platform::toUtf8(code);
}

TEST(ProductPageRulesTest, StatementPathIsInExtendedLengthForm) {
    EXPECT_EQ(lxdialogs::ExtendedLengthPath(L"C:\\pkg\\res\\WebUpdate\\", L"ISUSMsg_en.rtf"),
              L"\\\\?\\C:\\pkg\\res\\WebUpdate\\ISUSMsg_en.rtf");
    // A share loses its leading pair of backslashes to the UNC form; putting the drive prefix in
    // front of the pair would give a different path.
    EXPECT_EQ(lxdialogs::ExtendedLengthPath(L"\\\\srv\\share\\WebUpdate\\", L"ISUSMsg_de.rtf"),
              L"\\\\?\\UNC\\srv\\share\\WebUpdate\\ISUSMsg_de.rtf");
}

// A statement is read whole, whatever its size; every path tried is logged.
TEST(ProductPageRulesTest, LargeStatementIsReadWholeAndEachPathTriedIsLogged) {
    // The root comes first because the log capture uses its path, and it is destroyed last.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log(root.path());
    std::string rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < 400000) rtf += "Dies ist die Datenschutzerkl\\'e4rung. ";
    // The closing brace is the last character, so a read that stops early fails the comparison
    // below.
    rtf += "}";
    testsupport::writeFile(platform::toHostPath(L"C:\\pkg\\WebUpdate\\ISUSMsg_en.rtf"), rtf);
    // Asks for German while only the English file exists, so one call tries both paths and `path`
    // names the one that was read.
    const auto text = lxdialogs::ReadPrivacyStatement(L"C:\\pkg\\", L"de");
    ASSERT_TRUE(text.rtf.has_value());
    EXPECT_EQ(*text.rtf, rtf);
    EXPECT_EQ(text.path, L"\\\\?\\C:\\pkg\\WebUpdate\\ISUSMsg_en.rtf");
    EXPECT_TRUE(log.contains("Privacy statement: \\\\?\\C:\\pkg\\WebUpdate\\ISUSMsg_de.rtf"));
    EXPECT_TRUE(log.contains("Privacy statement: \\\\?\\C:\\pkg\\WebUpdate\\ISUSMsg_en.rtf"));
}

}  // namespace
