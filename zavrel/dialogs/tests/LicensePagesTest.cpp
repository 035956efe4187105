// LicensePagesTest.cpp — the licence agreement pages and the RTF text limit behind them: the
// agreement read from the package's resources by the setup language (real RTF files up to and
// past the limit), the "Missing file: " text, accept and decline gating Next, and nothing
// written.
#include "PageTestSupport.h"

#include "LicensePages.h"
#include "RichTextFile.h"

#include <platform/HostPath.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using pagetest::PageMachine;
using P = DlgLicense;

constexpr wchar_t kResources[] = L"C:\\pkg\\resources\\";
constexpr wchar_t kLanguageProperty[] = L"setup.core.prime-4.0-core$SetupUILanguage";

// The control of that id on the page, or null.
const platform::ui::ControlState* Find(const platform::ui::WindowState& state, int id) {
    for (const auto& control : state.controls)
        if (control.id == id) return &control;
    return nullptr;
}

// An RTF document with a font and colour table and a generator destination (none of which is
// text) whose text is `paragraphs` lines of `line`, each ended by \par: the text has
// paragraphs * (line characters + 1) characters.
std::string MakeRtf(const std::string& line, std::size_t paragraphs) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}"
                      "{\\colortbl ;\\red0\\green0\\blue0;}{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\\pard\\f0\\fs16 ";
    for (std::size_t i = 0; i < paragraphs; ++i) rtf += line + "\\par\r\n";
    return rtf + "}";
}

// The characters of text of an RTF document, counted the way the limit counts them.
std::size_t TextCharacters(const std::string& rtf) {
    frollin::RtfTextLimit counter(rtf.size());
    EXPECT_TRUE(counter.feed(rtf));
    return counter.characters();
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// ---------------------------------------------------------------------------------------------

struct LimitCase {
    const char* name;
    const char* rtf;
    std::size_t limit;
    const char* kept;  // the RTF as the box keeps it
};

// What counts as text, and where the cut falls, fed whole and one byte at a time.
TEST(RtfTextLimitTest, CountsTheShownTextAndCutsBeforeTheFirstCharacterPastTheLimit) {
    const LimitCase cases[] = {
        {"plain text under the limit", R"({\rtf1 abc})", 3, R"({\rtf1 abc})"},
        {"plain text cut", R"({\rtf1 abcdef})", 3, R"({\rtf1 abc})"},
        {"tables and destinations are no text", R"({\rtf1{\fonttbl{\f0 Arial;}}{\*\generator x;}ab})", 2,
         R"({\rtf1{\fonttbl{\f0 Arial;}}{\*\generator x;}ab})"},
        {"a paragraph is one character", R"({\rtf1 ab\par cd})", 3, R"({\rtf1 ab\par })"},
        {"a hexadecimal escape is one character", R"({\rtf1 caf\'e9 ok})", 4, R"({\rtf1 caf\'e9})"},
        {"a cut before an escape", R"({\rtf1 caf\'e9 ok})", 3, R"({\rtf1 caf})"},
        {"a Unicode escape counts, its fallback does not", R"({\rtf1\uc1 \u8364?x})", 1, R"({\rtf1\uc1 \u8364?})"},
        {"two fallback characters with uc2", R"({\rtf1\uc2 \u8364 EUx})", 2, R"({\rtf1\uc2 \u8364 EUx})"},
        {"escaped specials are characters", R"({\rtf1 a\{b\}c\\d})", 4, R"({\rtf1 a\{b\}})"},
        {"open groups are closed at the cut", R"({\rtf1{\b bold {\i both}} after})", 6, R"({\rtf1{\b bold {\i b}}})"},
        {"line breaks of the file are no text", "{\\rtf1 ab\r\ncd}", 4, "{\\rtf1 ab\r\ncd}"},
        {"binary data is skipped", R"({\rtf1{\pict\bin3 a}b}x})", 1, R"({\rtf1{\pict\bin3 a}b}x})"},
        {"a zero limit keeps the header", R"({\rtf1\ansi abc})", 0, R"({\rtf1\ansi })"},
        {"a long run with a tab, cut inside", "{\\rtf1 abcdefghijklmnopqrst\tuvwxyzABCDEFGHIJKLMNOP}", 30,
         "{\\rtf1 abcdefghijklmnopqrst\tuvwxyzABC}"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rtf = c.rtf;
        for (const bool byteWise : {false, true}) {
            SCOPED_TRACE(byteWise ? "one byte at a time" : "whole");
            frollin::RtfTextLimit limit(c.limit);
            bool fits = true;
            if (byteWise) {
                for (std::size_t i = 0; i < rtf.size() && fits; ++i) fits = limit.feed(std::string_view(rtf).substr(i, 1));
            } else {
                fits = limit.feed(rtf);
            }
            const std::string kept = fits ? rtf : rtf.substr(0, limit.cutOffset()) + limit.closing();
            EXPECT_EQ(kept, c.kept);
            EXPECT_EQ(fits, rtf == c.kept);
        }
    }
}

class RichTextFileTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    fs::path file = root.path() / "license.rtf";
};

// Real licence files: one of exactly the limit is kept byte for byte, one character more is cut
// to the limit and stays well formed; non-ASCII text written as escapes counts one per letter.
TEST_F(RichTextFileTest, FilesUpToTheLimitAreKeptWholeLongerOnesAreCutAtIt) {
    const std::string line(99, 'x');  // 100 characters with its \par
    const std::string exact = MakeRtf(line, 4000);
    ASSERT_EQ(TextCharacters(exact), P::kMaxAgreementCharacters);
    WriteFile(file, exact);
    EXPECT_EQ(frollin::ReadRichTextFile(file, P::kMaxAgreementCharacters), exact);

    const std::string longer = MakeRtf(line, 4000).insert(exact.size() - 1, "y");
    WriteFile(file, longer);
    const auto cut = frollin::ReadRichTextFile(file, P::kMaxAgreementCharacters);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(TextCharacters(*cut), P::kMaxAgreementCharacters);
    EXPECT_EQ(*cut, exact);  // the "y" went, the document's brace stayed

    // "Überschrift – é" as escapes: 15 characters and the \par per line, 30000 lines.
    const std::string german = R"(\'dcberschrift \u8211? \u233?)";
    const std::string escaped = MakeRtf(german, 30000);
    ASSERT_EQ(TextCharacters(escaped), 30000u * 16u);
    WriteFile(file, escaped);
    const auto escapedCut = frollin::ReadRichTextFile(file, P::kMaxAgreementCharacters);
    ASSERT_TRUE(escapedCut.has_value());
    EXPECT_EQ(TextCharacters(*escapedCut), P::kMaxAgreementCharacters);
    EXPECT_EQ(escapedCut->back(), '}');
    EXPECT_EQ(escaped.compare(0, escapedCut->size() - 1, *escapedCut, 0, escapedCut->size() - 1), 0);
}

TEST_F(RichTextFileTest, AMissingFileOrAFolderIsNotRead) {
    EXPECT_FALSE(frollin::ReadRichTextFile(file, 10).has_value());
    fs::create_directories(file);
    EXPECT_FALSE(frollin::ReadRichTextFile(file, 10).has_value());
}

// ---------------------------------------------------------------------------------------------

class LicensePagesTest : public ::testing::Test {
protected:
    LicensePagesTest() {
        machine.context->properties[L"$ui.resources.dir"] = kResources;
        machine.context->properties[kLanguageProperty] = L"en";
    }
    fs::path Host(const std::wstring& windowsPath) { return platform::toHostPath(windowsPath); }

    PageMachine machine;
};

struct AcceptCase {
    const char* name;
    const wchar_t* stored;  // IsAcceptEULA; null: no value
    int checked;            // 0 none
};

// IsAcceptEULA chooses the opening button; Next follows "I accept" through every click; Next
// writes nothing.
TEST_F(LicensePagesTest, IsAcceptEulaChoosesTheButtonAndNextFollowsAccept) {
    const AcceptCase cases[] = {
        {"1 accepts", L" 1 ", P::kAcceptId},
        {"0 declines", L"0", P::kDeclineId},
        {"no value: neither", nullptr, 0},
        {"yes: neither", L"yes", 0},
    };
    WriteFile(Host(L"C:\\pkg\\resources\\en\\license_en.rtf"), MakeRtf("Terms", 3));
    for (const wchar_t* dialogId : {L"ShowLicenseAgreement.dialog", L"ShowQrbLicenseAgreement.dialog"}) {
        for (const AcceptCase& c : cases) {
            SCOPED_TRACE(c.name);
            machine.context->properties.erase(L"IsAcceptEULA");
            if (c.stored != nullptr) machine.context->properties[L"IsAcceptEULA"] = c.stored;
            const auto page = machine.Make(dialogId);
            ASSERT_NE(page, nullptr);
            const auto shown = machine.Show(page);
            const auto state = PageMachine::State(page);
            EXPECT_EQ(PageMachine::Control(state, P::kAcceptId).check, c.checked == P::kAcceptId ? 1 : 0);
            EXPECT_EQ(PageMachine::Control(state, P::kDeclineId).check, c.checked == P::kDeclineId ? 1 : 0);
            EXPECT_EQ(PageMachine::Control(state, DlgBase2::kNextButtonId).enabled, c.checked == P::kAcceptId);
            EXPECT_EQ(Find(state, DlgBase2::kBackButtonId) != nullptr,
                      std::wstring(dialogId) == L"ShowLicenseAgreement.dialog");
            ASSERT_TRUE(machine.user.click(P::kAcceptId));
            ASSERT_TRUE(machine.user.click(P::kDeclineId));
            EXPECT_FALSE(PageMachine::Control(PageMachine::State(page), DlgBase2::kNextButtonId).enabled);
            EXPECT_FALSE(machine.user.click(DlgBase2::kNextButtonId));
            ASSERT_TRUE(machine.user.click(P::kAcceptId));
            ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
            ASSERT_TRUE(shown->completion.tryWait(10000));
            EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
            EXPECT_EQ(machine.context->has(L"IsAcceptEULA") ? machine.context->get(L"IsAcceptEULA") : L"(none)",
                      c.stored != nullptr ? c.stored : L"(none)");
            ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
        }
    }
}

// The agreement of the setup language is shown as its RTF; texts come from the UI texts.
TEST_F(LicensePagesTest, TheAgreementOfTheSetupLanguageIsShown) {
    machine.context->properties[kLanguageProperty] = L"pt-BR";
    machine.context->texts[L"#LicenseAgreement#"] = L" License Agreement ";
    machine.context->texts[L"#IAccept#"] = L"I accept the terms";
    const std::string agreement = MakeRtf(R"(Contrato de licen\'e7a)", 40);
    WriteFile(Host(L"C:\\pkg\\resources\\pt-BR\\license_pt-BR.rtf"), agreement);
    WriteFile(Host(L"C:\\pkg\\resources\\en\\license_en.rtf"), MakeRtf("English", 1));
    const auto page = machine.Make(L"ShowLicenseAgreement.dialog");
    const auto shown = machine.Show(page);
    const auto state = PageMachine::State(page);
    const auto& box = PageMachine::Control(state, P::kAgreementId);
    EXPECT_EQ(box.kind, platform::ui::ControlKind::RichText);
    EXPECT_EQ(box.rtf, agreement);
    EXPECT_EQ(PageMachine::Control(state, DlgBase2::kTitleId).text, L"License Agreement");
    EXPECT_EQ(PageMachine::Control(state, DlgBase2::kTitleId).fontWeight, 700);
    EXPECT_EQ(PageMachine::Control(state, P::kAcceptId).text, L"I accept the terms");
    ASSERT_TRUE(machine.user.click(DlgBase2::kBackButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
}

struct MissingCase {
    const char* name;
    const wchar_t* resources;
    const wchar_t* language;
    const wchar_t* shown;  // the agreement box's text
};

// No agreement: "Missing file: " and the name, the page usable (accept still enables Next). An
// empty resources folder is no assertion and nothing relative to the current folder is read; a
// language that is no plain code never becomes part of a path, even where the path it would
// make names a real file.
TEST_F(LicensePagesTest, WithoutItsFileThePageShowsMissingFileAndStaysUsable) {
    const std::string secret = R"({\rtf1 not the agreement})";
    WriteFile(Host(L"C:\\secret\\secret.rtf"), secret);                   // ..\..\secret would reach it
    WriteFile(Host(L"C:\\pkg\\resources\\\\license_.rtf"), secret);       // so would the empty code
    WriteFile(machine.root.path() / "drives" / "c" / "en" / "license_en.rtf", secret);  // the current folder
    const MissingCase cases[] = {
        {"no file for the language", kResources, L"fr", L"Missing file: C:\\pkg\\resources\\fr\\license_fr.rtf"},
        {"no resources folder", L"", L"en", L"Missing file: en\\license_en.rtf"},
        {"a code climbing out", kResources, L"..\\..\\secret", L"Missing file: C:\\pkg\\resources\\\\license_.rtf"},
        {"a code with a slash", kResources, L"en/../x", L"Missing file: C:\\pkg\\resources\\\\license_.rtf"},
        {"a code with a blank", kResources, L"e n", L"Missing file: C:\\pkg\\resources\\\\license_.rtf"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        machine.context->properties[L"$ui.resources.dir"] = c.resources;
        machine.context->properties[kLanguageProperty] = c.language;
        const auto page = machine.Make(L"ShowQrbLicenseAgreement.dialog");
        const auto shown = machine.Show(page);
        const auto state = PageMachine::State(page);
        const auto& box = PageMachine::Control(state, P::kAgreementId);
        EXPECT_EQ(box.text, c.shown);
        EXPECT_EQ(box.rtf, "");
        ASSERT_TRUE(machine.user.click(P::kAcceptId));
        ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
        ASSERT_TRUE(shown->completion.tryWait(10000));
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
    }
    EXPECT_TRUE(machine.log.contains("The setup language \"..\\..\\secret\" is not a language code")) << machine.log.text();
    EXPECT_TRUE(machine.log.contains("The UI resources folder is not set")) << machine.log.text();
}

// The empty code is a code: the name then holds neither, as the package would name such a file.
TEST_F(LicensePagesTest, AnEmptyLanguageLeavesBothCodesOut) {
    EXPECT_EQ(P::AgreementFile(kResources, L""), L"C:\\pkg\\resources\\\\license_.rtf");
    EXPECT_EQ(P::AgreementFile(kResources, L"zh_CN"), L"C:\\pkg\\resources\\zh_CN\\license_zh_CN.rtf");
    EXPECT_EQ(P::AgreementFile(kResources, L"de\\x"), std::nullopt);
}

}  // namespace
