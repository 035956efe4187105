// OverhangingPatchTest.cpp — DetectOverhangingPatch over real forward-fit data files: the first
// level of the installed SP level decides, comments and blanks, bad lines skipped with their
// lines, the early answers that read no file, and the failures with the value they leave.
#include <product/plenko/Plenko.h>

#include "PlenkoTestSupport.h"

#include <zavrel/executors/Kelvash.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using actiontest::RecordingProductContext;
using Properties = std::map<std::wstring, std::wstring>;

namespace {

// Path as the action sees it; data() writes the same file under the temporary root's drive C, so
// the two must change together.
const wchar_t* const kDataFile = L"C:\\cms\\forwardfit.dat";

class PlenkoOverhangingPatch : public ::testing::Test {
protected:
    void SetUp() override { plenkotest::LinkActionLibrary(drive()); }
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    void data(const std::string& content) { testsupport::writeFile(drive() / "cms" / "forwardfit.dat", content); }

    /// Runs the action for an installed patch level and the installing product's revision.
    static std::shared_ptr<RecordingProductContext> detect(const wchar_t* currentLevel, const wchar_t* productId,
                                                    std::int32_t expectedResult) {
        auto c = std::make_shared<RecordingProductContext>(Properties{{L"ForwardFitDataFile", kDataFile},
                                                               {L"CurrentPatchLevel", currentLevel},
                                                               {L"$product.id", productId},
                                                               {L"$product.shortname", L"cms"},
                                                               {L"$zavrel$folder", L"C:\\Zavrel\\"}});
        // A fatal ASSERT would not compile here: it returns without a value, and this function has
        // to return the context.
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(c, plenkotest::PlenkoAction(L"DetectOverhangingPatch")), expectedResult)
            << c->all();
        return c;
    }
    // Indexing with [] inserts an empty text when the action set no answer, so a missing answer
    // matches neither "true" nor "false".
    static std::wstring answer(const std::shared_ptr<RecordingProductContext>& c) { return c->properties[L"OverhangingPatch"]; }
    /// The action's own lines, without the executor's.
    static std::vector<std::wstring> lines(const std::shared_ptr<RecordingProductContext>& c) {
        std::vector<std::wstring> out;
        bool inAction = false;
        for (const auto& [severity, text] : c->lines) {
            // The entry line itself starts with "Kelvash:", so `continue` must skip the check
            // below, which would end the collecting at once. The next executor line ends it, and
            // another entry line would start it again.
            if (text == L"Kelvash: calling action entry point.") { inAction = true; continue; }
            if (text.starts_with(L"Kelvash:")) inAction = false;
            // The severity number is put in front, so a comparison with "2 Using line for check."
            // pins the level as well as the text.
            if (inAction) out.push_back(std::to_wstring(static_cast<int>(severity)) + L" " + text);
        }
        return out;
    }

    testsupport::TempSystemRoot root_;
};

// The blanks around the revision belong to the test: the action must still read 4.1.5 as the
// installing SP level, while a blank in the installed level is an error further down.
const wchar_t* const kInstalling = L"product.cms-4.0-core-32, 4.1.5.100 ";

}  // namespace

TEST_F(PlenkoOverhangingPatch, TheFirstLevelOfTheInstalledServicePackDecides) {
    const struct {
        const char* name;
        const wchar_t* installed;
        std::string data;
        const wchar_t* overhang;
    } cases[] = {
        {"installed patch above the contained one", L"4.1.4.900", "4.1.5: 4.1.4.800 4.0.9.1200\n", L"true"},
        {"equal is no overhang", L"4.1.4.900", "4.1.5: 4.1.4.900\n", L"false"},
        {"leading zeros read as numbers", L"4.1.4.800", "4.1.5:\t4.0.9.1 4.1.4.0800\n", L"false"},
        {"comment after the levels", L"4.0.9.1300", "  4.1.5 : 4.1.4.800\t4.0.9.1200 # 4.0.9.9999\n", L"true"},
        {"lines of other SP levels and comments skipped", L"4.1.4.700",
         "# forward fits\n\n4.1.6: 4.1.4.100\n4.1.5: 4.1.3.5\r\n4.1.5: 4.1.4.800\n4.1.5: 4.1.4.1\n", L"false"},
        {"SP levels compare as text", L"4.1.4.900", "4.01.5: 4.1.4.1\n4.1.5: 4.01.4.1 4.1.4.950\n", L"false"},
        {"bad pieces skipped", L"4.1.4.900", "4.1.5: 4.1.4 4.1.4.x 4.1.4.800\n", L"true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data(c.data);
        const auto ctx = detect(c.installed, kInstalling, 0);
        EXPECT_EQ(answer(ctx), c.overhang);
    }

    // Both lines match 4.1.5, but the first holds no 4.1.4 level, so the search goes on to the
    // second. The comment line leaves no log line, and the trailing comment shows in the processed
    // line but not in the level checked.
    data("# header\n4.1.5: 4.1.3.7\n4.1.5: 4.1.4.800 # latest\n");
    const auto ctx = detect(L"4.1.4.900", kInstalling, 0);
    EXPECT_EQ(lines(ctx), (std::vector<std::wstring>{
                              L"2 Current patch level: 4.1.4.900",
                              L"2 SP level of installing product: 4.1.5",
                              L"2 Processing line: 4.1.5: 4.1.3.7",
                              L"2 Using line for check.",
                              L"2 Processing line: 4.1.5: 4.1.4.800 # latest",
                              L"2 Using line for check.",
                              L"2 Checking against forward fit level: 4.1.4.800",
                          }));
}

TEST_F(PlenkoOverhangingPatch, AnswersWithoutTheDataFileAndAtItsEnd) {
    // First install: no line at all, and no file needed.
    auto ctx = detect(L"", kInstalling, 0);
    // No data() call has been made yet, so an attempt to open the file would end in result 1, as a
    // missing file does in the failure test.
    EXPECT_EQ(answer(ctx), L"false");
    EXPECT_TRUE(lines(ctx).empty());

    // Same SP level: the (missing) data file is not read.
    ctx = detect(L"4.1.5.20", L"product.cms-4.0-core-32,4.1.5.300", 0);
    EXPECT_EQ(answer(ctx), L"false");
    EXPECT_TRUE(ctx->logged(Severity::Info, L"We don't need to detect overhanging patches."));

    // A matching line without levels for the installed SP level: overhang assumed.
    data("4.1.5:\n4.1.5: 4.0.9.1\n");
    ctx = detect(L"4.1.4.900", kInstalling, 0);
    EXPECT_EQ(answer(ctx), L"true");
    EXPECT_TRUE(ctx->logged(Severity::Info, L"No corresponding level found in any matching SP level line.  Assuming overhang."));

    // No line for the installing SP level: true, but the action fails so that the line is added.
    data("no colon here\n4.1: 4.1.4.1\n4.1.6: 4.1.4.1\n");
    // Each of the three lines drops out for its own reason: no colon, an SP level of two parts,
    // and a valid level that is not 4.1.5. The last one is passed over without a log line of its
    // own.
    ctx = detect(L"4.1.4.900", kInstalling, 1);
    EXPECT_EQ(answer(ctx), L"true");
    EXPECT_EQ(lines(ctx), (std::vector<std::wstring>{
                              L"2 Current patch level: 4.1.4.900",
                              L"2 SP level of installing product: 4.1.5",
                              L"2 Processing line: no colon here",
                              L"4 Skipping invalid data line.  No colon found.",
                              L"2 Processing line: 4.1: 4.1.4.1",
                              L"4 Current line has invalid level before colon.  Expecting level of form: x.y.z",
                              L"2 Processing line: 4.1.6: 4.1.4.1",
                              L"4 No matching SP level line found in data file.",
                              L"4 Setting overhang to true anyways so that someone remembers to add the line.",
                          }));
}

TEST_F(PlenkoOverhangingPatch, FailuresSayWhatCouldNotBeRead) {
    data("4.1.5: 4.1.4.99999999999 4.1.4.1\n");
    const struct {
        const char* name;
        const wchar_t* installed;
        const wchar_t* productId;
        std::wstring line;
        // The two rows about the int range override this, because their text is logged at Info:
        // 99999999999 is above 2147483647.
        Severity severity = Severity::Error;
    } cases[] = {
        {"installed level not x.y.z.w", L"4.1.4", kInstalling, L"Current patch level property has invalid dotted revision: 4.1.4"},
        {"installed level with a blank", L"4.1.4.9 ", kInstalling, L"Expecting dotted revision of the form: x.y.z.w"},
        {"product id without revision", L"4.1.4.9", L"product.cms-4.0-core-32", L"Current product DU id has no revision: product.cms-4.0-core-32"},
        {"product id ending in a comma", L"4.1.4.9", L"product.cms-4.0-core-32,", L"Current product DU id has no revision: product.cms-4.0-core-32,"},
        {"product revision short", L"4.1.4.9", L"p,4.1.5", L"Current product DU id has invalid dotted revision: p,4.1.5"},
        {"contained patch beyond the int range", L"4.1.4.9", kInstalling, L"Could not parse int: 99999999999", Severity::Info},
        {"installed patch beyond the int range", L"4.1.4.99999999999", kInstalling, L"Could not parse int: 99999999999", Severity::Info},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ctx = detect(c.installed, c.productId, 1);
        // Here the property says "false" although the action failed, so the result has to be read
        // with it; a missing SP level line fails with "true" instead.
        EXPECT_EQ(answer(ctx), L"false");
        EXPECT_TRUE(ctx->logged(c.severity, c.line)) << ctx->all();
    }

    // The file has to go first: create_directories below cannot make a folder where a regular file
    // stands.
    fs::remove(drive() / "cms" / "forwardfit.dat");
    auto ctx = detect(L"4.1.4.9", kInstalling, 1);
    EXPECT_TRUE(ctx->logged(Severity::Error, std::wstring(L"Missing data file: ") + kDataFile));

    // A folder in place of the file cannot be read: the reader's reason is logged.
    fs::create_directories(drive() / "cms" / "forwardfit.dat");
    ctx = detect(L"4.1.4.9", kInstalling, 1);
    EXPECT_EQ(answer(ctx), L"false");
    EXPECT_TRUE(ctx->logged(Severity::Error, std::wstring(L"Error reading data file: ") + kDataFile));
    EXPECT_EQ(ctx->texts(Severity::Error).size(), 2u) << ctx->all();
}
