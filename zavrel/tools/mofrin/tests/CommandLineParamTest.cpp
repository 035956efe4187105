// CommandLineParamTest.cpp — the option table, parsing name=value arguments as the process
// receives them, the path checks before a run, the usage text and the product-id check.
#include <zavrel/tools/mofrin/CommandLineParam.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <OutputCapture.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using Console = testsupport::CapturedConsole;
using testsupport::captureConsole;

// Checks the command line from raw arguments to validated paths by running the real parser with
// console output captured. This helper puts the program name in front, as a process would receive
// it, and hands back the parse result and, on request, the error text. The validation fixture
// builds on it: it parses first and then calls Validate against a temporary tree that stands for
// drive C. The last test checks the product id of a package against its setup.ini and its seed.
bool parse(std::vector<std::string> arguments, CommandLineParam& params, std::string* errors = nullptr) {
    arguments.insert(arguments.begin(), "Mofrin");
    std::vector<const char*> argv;
    for (const auto& a : arguments) argv.push_back(a.c_str());
    bool parsed = false;
    const Console console = captureConsole([&] { parsed = parseCommandLine(argv.data(), params, static_cast<int>(argv.size())); });
    if (errors != nullptr) *errors = console.err;
    return parsed;
}

// Pins down how an argument is split and stored: the first '=' ends the name, so "C:\a=b.xml"
// keeps its own sign, and of two outputDir arguments the later one wins.
TEST(CommandLineParamTest, ParsesNamesWithoutRegardToCaseAndValuesExactly) {
    CommandLineParam params;
    ASSERT_TRUE(parse({"XML=C:\\a=b.xml", "packagedir=C:\\pkg", "outputDir=C:\\one", "outputDir=C:\\two",
                       "action=validate", "debug=ünïcode"},
                      params));
    EXPECT_EQ(params.GetParamValue(OEM_XML), L"C:\\a=b.xml");
    EXPECT_EQ(params.GetParamValue(OEM_PACKAGE_DIR), L"C:\\pkg");
    EXPECT_EQ(params.GetParamValue(OEM_OUTPUT_DIR), L"C:\\two");
    EXPECT_EQ(params.GetParamValue(OEM_ACTION), L"validate");
    EXPECT_EQ(params.GetParamValue(OEM_LOG_DETAIL), L"info");  // the default
    // The argument arrives as UTF-8 bytes and must come out as single wide characters, not one per
    // byte.
    EXPECT_EQ(params.GetParamValue(OEM_DEBUG), L"\u00fcn\u00efcode");
    EXPECT_EQ(params.GetParamValue(OEM_BASELINE_PATH), L"");
    EXPECT_EQ(params.GetParamName(OEM_BASELINE_PATH), L"baselinePath");
    // The count covers the option table and not the arguments: the six given here fill only five
    // options.
    EXPECT_EQ(params.GetOptions().size(), 7u);

    EXPECT_TRUE(params.SetParamValue(OEM_XML, L"C:\\b.xml"));
    std::string errors;
    // Only an option that already has a value can be set. baselinePath was neither given nor has a
    // default, so it is refused, while xml above is accepted.
    const Console console = captureConsole([&] { EXPECT_FALSE(params.SetParamValue(OEM_BASELINE_PATH, L"x")); });
    EXPECT_NE(console.err.find("OEMOptionID could not be found from the OEMOptionMap."), std::string::npos);
}

// The first three cases lack a value, a name and the '=' sign. The last three show that an
// option's name is matched without case, its listed values with case, and that messages use the
// table's spelling, as "LOGDETAIL" comes back as 'logDetail'.
TEST(CommandLineParamTest, RefusesMalformedArgumentsWithTheirMessages) {
    const struct {
        const char* argument;
        const char* message;
    } cases[] = {
        {"xml=", "[Error] Invalid parameter format: the parameter, 'xml=', is in wrong format."},
        {"=C:\\a.xml", "[Error] Invalid parameter format: the parameter, '=C:\\a.xml', is in wrong format."},
        {"xml", "[Error] Invalid parameter format: the parameter, 'xml', is in wrong format."},
        {"colour=red", "[Error] Invalid parameter name: the parameter name 'colour' is not recognizable."},
        {"action=Validate", "[Error] Invalid parameter value: value for 'action' is not recognizable."},
        {"LOGDETAIL=verbose", "[Error] Invalid parameter value: value for 'logDetail' is not recognizable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        CommandLineParam params;
        std::string errors;
        EXPECT_FALSE(parse({c.argument}, params, &errors));
        // The whole of standard error is compared, so a second message would fail the case.
        EXPECT_EQ(errors, std::string(c.message) + "\n");
    }
}

TEST(CommandLineParamTest, ALoneProgramNamePrintsTheNineteenUsageLines) {
    CommandLineParam params;
    const char* argv[] = {"Mofrin"};
    // Starts as true so that the false expected below must come from the call.
    bool parsed = true;
    const Console console = captureConsole([&] { parsed = parseCommandLine(argv, params, 1); });
    EXPECT_FALSE(parsed);
    std::size_t lines = 0;
    // The comparison adds 1 for a line break and 0 for another character.
    for (const char c : console.out) lines += c == '\n';
    EXPECT_EQ(lines, 19u);
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(console.out.rfind("Usage:\nFor a full product installation package:\n  Mofrin.exe [action=generate|validate]\n", 0), 0u);
    EXPECT_NE(console.out.find("\n  Mofrin.exe xml=\"C:\\rebranding\\oem.xml\"\n"), std::string::npos);
    // The debug option is accepted by the parser but must not be shown in the usage text.
    EXPECT_EQ(console.out.find("debug="), std::string::npos);
}

class CommandLineValidateTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::writeFile(host("desc/oem.xml"), "<oem/>");
        fs::create_directories(host("pkg/dunit"));
        fs::create_directories(host("base1"));
        fs::create_directories(host("base2"));
    }
    // Turns a path relative to drive C into the real path in the temporary tree; the arguments
    // name the same place as "C:\...".
    fs::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }

    // False can come from the parse or from Validate. The error text is filled only by Validate,
    // so after a failed parse it stays as the caller left it.
    bool validate(std::vector<std::string> arguments, CommandLineParam& params, std::string* errors = nullptr) {
        if (!parse(std::move(arguments), params)) return false;
        bool valid = false;
        const Console console = captureConsole([&] { valid = params.Validate(); });
        if (errors != nullptr) *errors = console.err;
        return valid;
    }

    testsupport::TempSystemRoot root_;
};

// Validate also rewrites what it checks: blanks around the xml path go, empty list elements are
// dropped and each baseline gets a trailing backslash. The output folder does not exist here and
// is still accepted.
TEST_F(CommandLineValidateTest, AcceptsGoodPathsTrimmedAndStoresTheBaselineListNormalised) {
    CommandLineParam params;
    ASSERT_TRUE(validate({"xml=  C:\\desc\\oem.xml ", "packageDir=C:\\pkg", "outputDir=C:\\out\\new",
                          "baselinePath=C:\\base1;;C:\\base2\\"},
                         params));
    EXPECT_EQ(params.GetParamValue(OEM_XML), L"C:\\desc\\oem.xml");
    EXPECT_EQ(params.GetParamValue(OEM_BASELINE_PATH), L"C:\\base1\\;C:\\base2\\");

    CommandLineParam separators;
    // A list made only of separators has no elements, which is valid and stored as empty.
    ASSERT_TRUE(validate({"xml=C:\\desc\\oem.xml", "packageDir=C:\\pkg", "outputDir=C:\\out", "baselinePath=;;"},
                         separators));
    EXPECT_EQ(separators.GetParamValue(OEM_BASELINE_PATH), L"");
}

TEST_F(CommandLineValidateTest, RefusesMissingWrongAndNonEmptyPaths) {
    // A folder holding nothing but an empty folder must still count as not empty.
    fs::create_directories(host("full/empty-sub"));
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"no xml", {"packageDir=C:\\pkg", "outputDir=C:\\out"}, "Required parameter 'xml' is missing."},
        {"missing xml", {"xml=C:\\desc\\none.xml", "packageDir=C:\\pkg", "outputDir=C:\\out"}, "none.xml is not a file."},
        {"xml is a folder", {"xml=C:\\desc", "packageDir=C:\\pkg", "outputDir=C:\\out"}, "desc is not a file."},
        {"missing package", {"xml=C:\\desc\\oem.xml", "packageDir=C:\\nopkg", "outputDir=C:\\out"}, "nopkg is not a directory."},
        {"output holds an empty folder", {"xml=C:\\desc\\oem.xml", "packageDir=C:\\pkg", "outputDir=C:\\full"}, "Directory is not empty : "},
        {"baseline missing", {"xml=C:\\desc\\oem.xml", "packageDir=C:\\pkg", "outputDir=C:\\out", "baselinePath=C:\\base1;C:\\gone"},
         "Baseline path element C:\\gone\\ is not a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLineParam params;
        std::string errors;
        EXPECT_FALSE(validate(c.arguments, params, &errors));
        // Looks for a part of the text only, as the full message may also hold the path.
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

TEST_F(CommandLineValidateTest, ProductIdMustMatchSetupIniExactlyAndTheSeedMustBeThere) {
    testsupport::ScopedEnvironmentVariable wait("ZAVREL_SETUP_INI_RETRY_MS", "1");
    // Differs from the delta's id only in case, which must be enough for a mismatch.
    testsupport::writeFile(host("pkg/setup.ini"), "[Setup]\nPRODUCT=Reports.Server-4.0-core-nu\n");
    auto delta = std::make_shared<OemParser::OemDelta>(L"oem");
    delta->setSourceProductId(ResolvedID(L"reports.server-4.0-core-nu"));
    Console console = captureConsole([&] { EXPECT_FALSE(validateProductId(delta, L"C:\\pkg")); });
    EXPECT_NE(console.err.find("productId reports.server-4.0-core-nu doesn't match Reports.Server-4.0-core-nu in C:\\pkg\\setup.ini"),
              std::string::npos)
        << console.err;

    // Now the ids agree, so the check gets as far as the seed, which has not been written yet.
    testsupport::writeFile(host("pkg/setup.ini"), "[Setup]\nPRODUCT=reports.server-4.0-core-nu\n");
    console = captureConsole([&] { EXPECT_FALSE(validateProductId(delta, L"C:\\pkg")); });
    EXPECT_NE(console.err.find("product.seed.xml not found at : C:\\pkg\\dunit\\reports.server-4.0-core-nu\\product.seed.xml"),
              std::string::npos);
    // An almost empty seed is enough, so this check depends on the file being there and not on a
    // full product.
    testsupport::writeFile(host("pkg/dunit/reports.server-4.0-core-nu/product.seed.xml"), "<product/>");
    EXPECT_TRUE(validateProductId(delta, L"C:\\pkg"));
}

}  // namespace
