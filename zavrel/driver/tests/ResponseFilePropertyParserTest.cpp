// ResponseFilePropertyParserTest.cpp — name=value files read into a bank, and missing files.
#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/SetupPathUtil.h>

#include <zavrel/core/properties/IPropertyBank.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

TEST(ResponseFilePropertyParserTest, ReadsAssignmentsLaterLinesWinning) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives/c/media/setup.ini",
                           "[Startup]\r\nPRODUCT=a-4.0-core-nu\r\n=nameless\nSKIPCACHING=1\nproduct=b=c\nno assignment");
    const std::wstring path = GetSetupIniPath(L"C:\\media\\");
    EXPECT_EQ(path, L"C:\\media\\setup.ini");
    ResponseFilePropertyParser parser(path);
    parser.Parse();
    const auto bank = parser.GetPropertyBank();
    EXPECT_EQ(bank->getValue(L"PRODUCT"), L"b=c");
    EXPECT_EQ(bank->getValue(L"SKIPCACHING"), L"1");
    EXPECT_EQ(bank->getValue(L"no assignment"), L"");
}

TEST(ResponseFilePropertyParserTest, MissingFileThrows) {
    testsupport::TempSystemRoot root;
    EXPECT_THROW(ResponseFilePropertyParser(L"C:\\media\\setup.ini"), FileNotFoundException);
}
