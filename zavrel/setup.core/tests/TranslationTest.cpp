// TranslationTest.cpp — translating texts from a real UI text file.
#include <zavrel/setupcore/Sketto.h>

#include "SkettoTestSupport.h"
#include "TempSystemRoot.h"

#include <platform/Utf8.h>

#include <gtest/gtest.h>

using namespace skettotest;

namespace {

class SkettoTranslation : public testing::Test {
protected:
    void SetUp() override {
        file_ = root_.path() / "drives" / "c" / "texts.uitext.xml";
        testsupport::writeFile(file_, R"(<?xml version="1.0" encoding="utf-8"?>
<uitext><language langcode="en"/><context>
<string id="Greeting" value="Hello #Name#"/><string id="Name" value="World"/>
</context></uitext>)");
        deFile_ = root_.path() / "drives" / "c" / "texts.de.uitext.xml";
        testsupport::writeFile(deFile_, R"(<?xml version="1.0" encoding="utf-8"?>
<uitext><language langcode="de"/><context>
<string id="Greeting" value="Hallo"/>
</context></uitext>)");
    }
    std::wstring path(const std::filesystem::path& p) const { return L"C:\\" + platform::fromUtf8(p.filename().string()); }

    testsupport::TempSystemRoot root_;
    std::filesystem::path file_, deFile_;
};

}  // namespace

TEST_F(SkettoTranslation, MarkersAreTranslatedAndPlainTextStays) {
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // #Greeting# yields "Hello #Name#", whose own marker is translated in turn to World. Ids match
    // in any case, and a doubled ## gives a single #.
    const Case cases[] = {{L"no markers here", L"no markers here"},
                          {L"#Greeting#!", L"Hello World!"},
                          {L"say #greeting#", L"say Hello World"},
                          {L"a ## b", L"a # b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text));
        const ActionRun run = runAction(&TranslateString,
                                  {{L"LangCode", L"en"}, {L"UITextFile", path(file_)}, {L"StringToTranslate", c.text}});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_EQ(run.context->properties[L"TranslatedString"], c.expected);
    }
}

TEST_F(SkettoTranslation, AnUnknownIdOrAMissingFileStillAnswersZero) {
    ActionRun run = runAction(&TranslateString, {{L"LangCode", L"en"}, {L"UITextFile", path(file_)}, {L"StringToTranslate", L"#Nope#"}});
    EXPECT_EQ(run.result, 0);
    // The unknown marker stays in the text with both its # signs.
    EXPECT_EQ(run.context->properties[L"TranslatedString"], L"#Nope#");

    // UITextFile is left out altogether here; the text comes back untranslated and the result is
    // still 0.
    run = runAction(&TranslateString, {{L"LangCode", L"en"}, {L"StringToTranslate", L"#Greeting#"}});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.context->properties[L"TranslatedString"], L"#Greeting#");
}

TEST_F(SkettoTranslation, TwoLanguages) {
    ActionRun run = runAction(&TranslateString, {{L"LangCode", L"de"}, {L"UITextFile", path(deFile_)}, {L"StringToTranslate", L"#Greeting#"}});
    EXPECT_EQ(run.context->properties[L"TranslatedString"], L"Hallo");
    run = runAction(&TranslateString, {{L"LangCode", L"en"}, {L"UITextFile", path(file_)}, {L"StringToTranslate", L"#Greeting#"}});
    EXPECT_EQ(run.context->properties[L"TranslatedString"], L"Hello World");
}

TEST_F(SkettoTranslation, ConditionalTranslationComparesExactly) {
    const std::map<std::wstring, std::wstring> base{{L"LangCode", L"en"}, {L"UITextFile", path(file_)}, {L"StringToTranslate", L"#Name#"}};
    auto arguments = base;
    arguments[L"LHSCondition"] = L"Yes";
    // Yes and yes differ only in case, which is enough for the condition to fail: the action
    // answers 0, sets no property and logs nothing.
    arguments[L"RHSCondition"] = L"yes";
    ActionRun run = runAction(&TranslateStringIfConditionsEqual, arguments);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->properties.empty());
    EXPECT_TRUE(run.context->lines.empty());

    arguments[L"RHSCondition"] = L"Yes";
    run = runAction(&TranslateStringIfConditionsEqual, arguments);
    EXPECT_EQ(run.context->properties[L"TranslatedString"], L"World");
}
