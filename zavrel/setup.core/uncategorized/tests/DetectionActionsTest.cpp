// DetectionActionsTest.cpp — facts of the machine as properties, read from the machine database
// of a temporary system root: the process token's groups, the web server's service key, products
// installed from real packages, files with a version resource, components.
#include <zavrel/uncategorized/MachineActions.h>

#include "MachineActionsTestSupport.h"
#include "MachineQueries.h"
#include "UncategorizedTestSupport.h"

#include <platform/Accounts.h>
#include <platform/InstalledProducts.h>
#include <platform/Registry.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;
namespace reg = platform::registry;
namespace acc = platform::accounts;
using uncategorizedtest::runAction;

namespace {

// Tests here share one shape: they put facts into the temporary machine, run an action through
// runAction, then compare the result code, the written properties and the log lines. The helpers
// find the machine's C: drive on the host and read back one property of a finished run.
class DetectionActions : public testing::Test {
protected:
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    // Keeps a property that was not written (nullopt) apart from one written as an empty string.
    // The tests depend on the difference: DetectIISVersion writes empty strings when the key is
    // missing, but writes nothing when the key cannot be read. The value is copied out of the
    // context, so it stays valid when run is assigned again.
    static std::optional<std::wstring> property(const actiontest::ActionRun& run, const std::wstring& name) {
        const auto found = run.context->properties.find(name);
        return found == run.context->properties.end() ? std::nullopt : std::optional(found->second);
    }

    // As a fixture member the root exists before a test body starts and outlives the locals of
    // that body, so every action in the test runs while it is in place.
    testsupport::TempSystemRoot root_;
};

// A file holding a version resource: the VS_VERSION_INFO block with its fixed part.
std::string versionResourceBytes(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    // The 17 characters of this prefix are padded to 32 bytes, so the version block starts on a
    // 32-bit boundary and its inner padding can be counted from the block's own start.
    std::string bytes = "MZ-not-a-program-";
    bytes.resize(32, '\0');
    // Low byte first, as the resource format stores numbers: word(0x04BD) appends BD, then 04.
    // dword sends the low half first through the same helper, so 0xFEEF04BD becomes BD 04 EF FE.
    auto word = [&](std::uint32_t v) { bytes += static_cast<char>(v & 0xFF), bytes += static_cast<char>(v >> 8 & 0xFF); };
    auto dword = [&](std::uint32_t v) { word(v & 0xFFFF), word(v >> 16); };
    // Block length, value length and type (0 for binary). The length adds up as 6 bytes of header,
    // 32 for the 15-letter key with its terminator at two bytes a character, 2 of padding and 52
    // of fixed part: 92. A change to the key or the fixed part has to be carried into these
    // numbers.
    word(92), word(52), word(0);
    for (const char ch : std::string("VS_VERSION_INFO")) word(static_cast<unsigned char>(ch));
    word(0);
    word(0);  // padding to the 32-bit boundary after the key
    dword(0xFEEF04BDu), dword(0x00010000u), dword(static_cast<std::uint32_t>(a) << 16 | b), dword(static_cast<std::uint32_t>(c) << 16 | d);
    // The four numbers above fill 16 of the 52 bytes of the fixed part. The zeros cover the
    // remaining 36, which include the product version and the flags.
    bytes.append(40, '\0');
    return bytes;
}

}  // namespace

// Each row sets up a group record and an override for the account running the test, then expects
// "true" or "false" from DetectAdminPrivilege. Holding the group is not enough: a membership that
// is deny-only, or one in a process that is not elevated, has to give "false".
TEST_F(DetectionActions, AdministratorIsAnEnabledMembershipOnly) {
    const std::wstring account = acc::currentAccountName();
    // Cuts a leading "DOMAIN\" off the name. Without a backslash find returns npos, and npos + 1
    // wraps to 0, so the whole name is kept.
    const std::wstring user = account.substr(account.find(L'\\') + 1);
    struct Case {
        const char* name;
        std::optional<acc::Group> membership;  // recorded for the account running the test
        const char* administratorOverride;     // ZAVREL_ADMINISTRATOR, or none
        const wchar_t* expected;
    };
    // The first row has neither record nor override, so its "true" rests on the test process being
    // an administrator's, which the check below the table ensures. The last two rows set the
    // override to "0" to stand for a process without elevation.
    const Case cases[] = {
        {"an administrator's process without a record", std::nullopt, nullptr, L"true"},
        {"an elevated member", acc::Group{L"Administrators", false}, nullptr, L"true"},
        {"a member whose token holds the group for deny only", acc::Group{L"administrators", true}, nullptr, L"false"},
        {"a member whose process is not elevated", acc::Group{L"Administrators", false}, "0", L"false"},
        {"a user who is no member", acc::Group{L"Users", false}, "0", L"false"},
    };
    // Reports the test as skipped instead of failed on an ordinary user's machine, before an
    // account is touched.
    if (!acc::isAdministrator()) {
        GTEST_SKIP() << "recording accounts needs an administrator's process";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)acc::deleteAccount(L"", user);
        if (c.membership) {
            // The tested group comes second, so an action that looked at the first group alone
            // would miss it.
            ASSERT_EQ(acc::createAccount(L"", user, L"pw", {{L"Remote Users", false}, *c.membership}), 0u);
        }
        // Lives until the end of this pass, so the override of one row does not reach the next.
        testsupport::ScopedEnvironmentVariable administrator("ZAVREL_ADMINISTRATOR", c.administratorOverride);
        auto run = runAction(DetectAdminPrivilege, {{L"Property", L"IsAdmin"}});
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(property(run, L"IsAdmin"), c.expected);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"wProperty = [IsAdmin]"));
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"DetectAdminPrivilege is done"));
        // One remaining reference is the run's own; an action that kept the context beyond its end
        // would raise the count and fail here.
        EXPECT_EQ(run.useCountAfter, 1);
    }
}

// Three states of the key are tried in order: missing, readable and access denied. The first two
// end with result 0 and written properties, the last with result 1 and none. The denied state
// comes last because the key stays closed for the rest of the test.
TEST_F(DetectionActions, WebServerVersionFromItsServiceKey) {
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters";
    auto run = runAction(DetectIISVersion, {{L"$os.memoryarchitecture", L"64"}});
    ASSERT_EQ(run.result, 0);
    // A missing key still counts as an answer: both properties are written, as empty strings, and
    // the error line tells why.
    EXPECT_EQ(property(run, L"IISVersion"), L"");
    EXPECT_EQ(property(run, L"IISVersionMinor"), L"");
    EXPECT_TRUE(run.context->logged(Severity::Error, L"DetctIISVersion: IIS Major version is missing from the registry. Is it installed?"));

    // The numbers are stored as DWORD values and expected back as decimal text, 7 as "7".
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, key, L"MajorVersion", reg::Value::dword(7)), 0u);
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, key, L"MinorVersion", reg::Value::dword(5)), 0u);
    // The architecture does not change the version found. "ia64" merely adds an error line, and
    // the versions are still written.
    for (const wchar_t* architecture : {L"64", L"32", L"ia64"}) {
        SCOPED_TRACE(platform::toUtf8(architecture));
        run = runAction(DetectIISVersion, {{L"$os.memoryarchitecture", architecture}});
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(property(run, L"IISVersion"), L"7");
        EXPECT_EQ(property(run, L"IISVersionMinor"), L"5");
        EXPECT_TRUE(run.context->logged(Severity::Info, L"OS memoryarchitecture: " + std::wstring(architecture)));
        // Comparing the two booleans checks both directions at once: the line has to be there for
        // "ia64" and absent for "64" and "32".
        EXPECT_EQ(run.context->logged(Severity::Error, L"os memeory architecture unknown. $os.memoryarchitecture: ia64"),
                  std::wstring(architecture) == L"ia64");
    }

    // A key that cannot be read is no answer: the action fails and writes nothing.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, key, reg::KeyAccess::Deny), 0u);
    run = runAction(DetectIISVersion, {{L"$os.memoryarchitecture", L"64"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(property(run, L"IISVersion"));
    // Error 5 is Windows' "access denied", passed on into the log so that the failure can be told
    // from a missing key.
    EXPECT_TRUE(run.context->loggedContaining(L"[error 5]")) << run.context->all();
}

// One product comes from a real package, two exist merely as recorded states, and the remaining
// codes have no record. The absent state counts as installed, while the advertised state does not.
TEST_F(DetectionActions, InstalledProductByItsState) {
    uncategorizedtest::installProduct(drive(), "{5A5A5A5A-0000-4000-8000-000000000001}", "{0F0F0F0F-0000-4000-8000-0000000000A1}",
                                      "3.1.0", "Sample");
    ASSERT_EQ(platform::recordProductState(L"{5A5A5A5A-0000-4000-8000-000000000002}", platform::kProductStateAbsent), 0u);
    ASSERT_EQ(platform::recordProductState(L"{5A5A5A5A-0000-4000-8000-000000000003}", platform::kProductStateAdvertised), 0u);
    // A malformed or empty code is answered with "false" and result 0, just like an unknown one;
    // it does not fail the action.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"{5a5a5a5a-0000-4000-8000-000000000001}", L"true"},   // installed here (letter case does not count)
        {L"{5A5A5A5A-0000-4000-8000-000000000002}", L"true"},   // installed for another user
        {L"{5A5A5A5A-0000-4000-8000-000000000003}", L"false"},  // advertised only
        {L"{5A5A5A5A-0000-4000-8000-000000000009}", L"false"},  // unknown
        {L"not a code", L"false"},
        {L"", L"false"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(platform::toUtf8(code));
        auto run = runAction(DetectInstalledMSIProduct, {{L"MsiProductCode", code}, {L"Property", L"Installed"}});
        ASSERT_EQ(run.result, 0);
        EXPECT_EQ(property(run, L"Installed"), expected);
        // One message spans two lines. The second bracket holds the name of the target property,
        // here "Installed", not the "true" or "false" written to it.
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"sMsiProductCode = [" + std::wstring(code) + L"]\nwMsiInstalled = [Installed]"));
    }
}

// The major number decides first, and the minor one matters only when the major equals that of a
// bound. In the window 12.8 to 14.2, version 13.0 matches although 0 is below 8, 12.7 fails at the
// lower bound and 14.3 at the upper one.
TEST(MajorMinorWindow, BoundsAreInclusiveAndOrderedByMajorThenMinor) {
    struct Case {
        const wchar_t* min;
        const wchar_t* max;
        const wchar_t* product;
        bool matches;
    };
    const Case cases[] = {
        {L"12.0", L"12.5", L"12.3", true},   {L"12.0", L"12.5", L"12.6", false}, {L"12.0", L"12.5", L"14.3", false},
        {L"12.0", L"12.5", L"12.0", true},   {L"12.0", L"12.5", L"12.5", true},  {L"12.8", L"14.2", L"12.9", true},
        {L"12.8", L"14.2", L"13.0", true},   {L"12.8", L"14.2", L"14.2", true},  {L"12.8", L"14.2", L"12.7", false},
        {L"12.8", L"14.2", L"14.3", false},  {L"12.8", L"14.2", L"11.9", false}, {L"12.8", L"14.2", L"15.0", false},
        {L"12.8.1", L"14.2.9", L"13.99", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.min) + L" " + c.max + L" " + c.product));
        const auto min = uncategorized::ParseMajorMinor(c.min), max = uncategorized::ParseMajorMinor(c.max);
        const auto product = uncategorized::ParseMajorMinor(c.product);
        // Stops before the optionals are dereferenced below; reading an empty one would be
        // undefined behaviour.
        ASSERT_TRUE(min && max && product);
        EXPECT_EQ(uncategorized::InMajorMinorWindow(*min, *max, *product), c.matches);
    }
    // Fewer than two non-empty parts is refused; parts are their leading digits.
    for (const wchar_t* refused : {L"12", L"", L"12.", L"..."}) EXPECT_FALSE(uncategorized::ParseMajorMinor(refused));
    // Empty parts are skipped, which leaves "14x", "2b" and "7". The first two give 14 and 2 from
    // their leading digits.
    const auto loose = uncategorized::ParseMajorMinor(L"..14x..2b.7");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->major, 14);
    EXPECT_EQ(loose->minor, 2);
    // A part that starts with a letter has no leading digits and counts as 0: the "v" is not
    // skipped to reach the 1.
    EXPECT_EQ(uncategorized::ParseMajorMinor(L"v1.x")->major, 0);
}

// Two products share one upgrade code, so the window alone decides which of them is reported. The
// rows cover a match on either product, a window that misses both, an upgrade code without
// products and a malformed bound.
TEST_F(DetectionActions, RelatedProductWithinAVersionWindow) {
    const std::string upgrade = "{0F0F0F0F-0000-4000-8000-0000000000B2}";
    uncategorizedtest::installProduct(drive(), "{6B6B6B6B-0000-4000-8000-000000000123}", upgrade, "12.3.1", "Older");
    uncategorizedtest::installProduct(drive(), "{6B6B6B6B-0000-4000-8000-000000000143}", upgrade, "14.3.0", "Newer");
    struct Case {
        const char* name;
        const wchar_t* upgradeCode;
        const wchar_t* min;
        const wchar_t* max;
        std::optional<std::wstring> found;  // the Property property; none: not written
        const wchar_t* code;                // the ProductCodeFound property
        const wchar_t* line;
    };
    // The rows keep pointers into this string, so it has to stay alive and unchanged for as long
    // as the table is used.
    const std::wstring wideUpgrade = platform::fromUtf8(upgrade);
    // Products are compared by major and minor number: 12.3.1 counts as 12.3 and lies within 12.0
    // to 12.5. The bound 14.3.7 counts as 14.3, which the newer product just meets. The window
    // 13.0 to 14.2 misses both, since 12.3 is below it and 14.3 above.
    const Case cases[] = {
        {"the older one matches", wideUpgrade.c_str(), L"12.0", L"12.5", L"true", L"{6B6B6B6B-0000-4000-8000-000000000123}",
         L"Found matching product which version is 12.3"},
        {"the newer one matches", wideUpgrade.c_str(), L"12.8", L"14.3.7", L"true", L"{6B6B6B6B-0000-4000-8000-000000000143}",
         L"ProductCode of matching product: {6B6B6B6B-0000-4000-8000-000000000143}"},
        {"none in between", wideUpgrade.c_str(), L"13.0", L"14.2", L"false", L"",
         L"No product is found which version number is in between 13.0 and 14.2"},
        {"an upgrade code without products", L"{0F0F0F0F-0000-4000-8000-0000000000FF}", L"1.0", L"99.0", L"false", L"",
         L"Could not find a product which upgrade code is {0F0F0F0F-0000-4000-8000-0000000000FF}"},
        {"a bound of one part", wideUpgrade.c_str(), L"12.0", L"12", std::nullopt, L"",
         L"Product version should be in the format of XX.XX or XX.XX.XX or so on. ex: 12.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = runAction(DetectInstalledProductByUpgradeCode, {{L"MsiUpgradeCode", c.upgradeCode},
                                                                   {L"MinVersion", c.min},
                                                                   {L"MaxVersion", c.max},
                                                                   {L"Property", L"Found"},
                                                                   {L"ProductCodeFound", L"FoundCode"}});
        // Even the malformed bound ends with result 0. What sets it apart is that "Found" stays
        // unwritten while "FoundCode" is still written as an empty string.
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(property(run, L"Found"), c.found);
        EXPECT_EQ(property(run, L"FoundCode"), c.code);
        EXPECT_TRUE(run.context->loggedContaining(c.line)) << run.context->all();
    }

    // An installer that cannot list the products is no answer: the action fails, "Found" unwritten.
    auto run = runAction(DetectInstalledProductByUpgradeCode, {{L"MsiUpgradeCode", L"not-a-guid"},
                                                               {L"MinVersion", L"1.0"},
                                                               {L"MaxVersion", L"2.0"},
                                                               {L"Property", L"Found"},
                                                               {L"ProductCodeFound", L"FoundCode"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(property(run, L"Found"));
    // 87 is Windows' "invalid parameter". A malformed upgrade code thus fails the action, unlike a
    // well-formed one without products, which gives "false".
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Could not list the products of upgrade code not-a-guid [error 87]"));
}

// The answer is a property in every row, and "not found" is no failure of the action. With no
// bounds existence is enough, even for a folder; with a bound the file also needs a version that
// lies within it.
TEST_F(DetectionActions, FileWithinAFileVersionWindow) {
    testsupport::writeFile(drive() / "Apps" / "tool.dll", versionResourceBytes(2, 5, 0, 7));
    testsupport::writeFile(drive() / "Apps" / "plain.txt", "no version here");
    struct Case {
        const char* name;
        const wchar_t* directory;
        const wchar_t* file;
        const wchar_t* min;
        const wchar_t* max;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"exists, no bounds", L"C:\\Apps\\", L"tool.dll", L"", L"", L"true"},
        {"a folder, no bounds", L"C:\\Apps\\", L"", L"", L"", L"true"},
        {"a file without a version, no bounds", L"C:\\Apps\\", L"plain.txt", L"", L"", L"true"},
        {"a file without a version, a bound", L"C:\\Apps\\", L"plain.txt", L"1.0.0.0", L"", L"false"},
        {"missing", L"C:\\Apps\\", L"other.dll", L"", L"", L"false"},
        {"folder without its separator", L"C:\\Apps", L"tool.dll", L"", L"", L"false"},
        {"min equal", L"C:\\Apps\\", L"tool.dll", L"2.5.0.7", L"", L"true"},
        {"max equal", L"C:\\Apps\\", L"tool.dll", L"", L"2.5.0.7", L"true"},
        {"min above", L"C:\\Apps\\", L"tool.dll", L"2.5.0.8", L"3.0.0.0", L"false"},
        {"max below", L"C:\\Apps\\", L"tool.dll", L"1.0.0.0", L"2.4.65535.65535", L"false"},
        {"a part above 65535 counts modulo 65536", L"C:\\Apps\\", L"tool.dll", L"2.65541.0.7", L"2.65541.0.7", L"true"},
        {"missing parts are 0", L"C:\\Apps\\", L"tool.dll", L"2.5", L"2.6", L"true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = runAction(DrLocator, {{L"Directory", c.directory},
                                         {L"FileName", c.file},
                                         {L"MinVersion", c.min},
                                         {L"MaxVersion", c.max},
                                         {L"PropertyName", L"Located"}});
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(property(run, L"Located"), c.expected) << run.context->all();
    }
    // The bound not under test is left out altogether here, where the table passed it as an empty
    // string. The log line has to name the file's version and the bound it missed.
    auto run = runAction(DrLocator, {{L"Directory", L"C:\\Apps\\"}, {L"FileName", L"tool.dll"}, {L"MinVersion", L"2.5.0.8"},
                                     {L"PropertyName", L"Located"}});
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"FileVersion 2.5.0.7 smaller than MinVersion 2.5.0.8.\n"));
    run = runAction(DrLocator, {{L"Directory", L"C:\\Apps\\"}, {L"FileName", L"tool.dll"}, {L"MaxVersion", L"2.5.0.6"},
                                {L"PropertyName", L"Located"}});
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"FileVersion 2.5.0.7 bigger than MaxVersion 2.5.0.6.\n"));
}

// The same arguments are run before and after the component's file is deleted, then once more with
// another component id. The property is written in the first case alone.
TEST_F(DetectionActions, ComponentPathOnlyWhenInstalledLocally) {
    uncategorizedtest::installProduct(drive(), "{7C7C7C7C-0000-4000-8000-000000000001}", "{0F0F0F0F-0000-4000-8000-0000000000C3}",
                                      "1.0.0", "Located");
    // The id is looked up by the name used for the installation above, so the two names have to
    // stay the same.
    const std::wstring component = uncategorizedtest::firstComponentId(drive(), "Located");
    const std::map<std::wstring, std::wstring> arguments = {{L"MsiProductCode", L"{7C7C7C7C-0000-4000-8000-000000000001}"},
                                                            {L"MsiComponentID", component},
                                                            {L"Property", L"ComponentPath"}};
    auto run = runAction(FindMsiComponentPath, arguments);
    ASSERT_EQ(run.result, 0) << run.context->all();
    // The path comes back as the machine sees it, on C:, although the file itself lies under
    // drives/c of the temporary root.
    EXPECT_EQ(property(run, L"ComponentPath"), L"C:\\Program Files (x86)\\Located\\Located.txt");

    // A component whose key file is gone is absent (2); an unknown one unknown (-1): the property stays.
    fs::remove(drive() / "Program Files (x86)" / "Located" / "Located.txt");
    run = runAction(FindMsiComponentPath, arguments);
    ASSERT_EQ(run.result, 0);
    // The path found earlier does not show here because run now holds the context of the new call.
    EXPECT_FALSE(property(run, L"ComponentPath"));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"FindMsiComponentPath is done BUT can't not find out the component's installed path [2]"));
    auto unknown = arguments;
    unknown[L"MsiComponentID"] = L"{00000000-0000-0000-0000-000000000000}";
    run = runAction(FindMsiComponentPath, unknown);
    EXPECT_FALSE(property(run, L"ComponentPath"));
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"can't not find out the component's installed path [-1]"));
}

// Pins the limit on the search. The one product that fits lies just beyond it, so the expected
// answer is "false" although a match is installed.
TEST_F(DetectionActions, NoMoreThanTwentyRelatedProductsAreLookedAt) {
    // Related products are listed in the order of their codes: the one in the window comes 21st.
    const std::string upgrade = "{0F0F0F0F-0000-4000-8000-0000000000B9}";
    // Makes 21 products, numbered 00 to 20.
    for (int i = 0; i <= 20; ++i) {
        char code[64];
        // The two-digit field keeps the code at its full length and makes text order equal number
        // order, so number 20 is listed last.
        std::snprintf(code, sizeof code, "{6E6E6E6E-0000-4000-8000-0000000000%02d}", i);
        // Version 5.5 of the last product lies within 5.0 to 6.0, and the 1.0 of the twenty before
        // it does not. Looking at one product more would turn the result into "true".
        uncategorizedtest::installProduct(drive(), code, upgrade, i == 20 ? "5.5.0" : "1.0.0", "Many" + std::to_string(i));
    }
    auto run = runAction(DetectInstalledProductByUpgradeCode, {{L"MsiUpgradeCode", platform::fromUtf8(upgrade)},
                                                               {L"MinVersion", L"5.0"},
                                                               {L"MaxVersion", L"6.0"},
                                                               {L"Property", L"Found"},
                                                               {L"ProductCodeFound", L"FoundCode"}});
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(property(run, L"Found"), L"false");
    EXPECT_EQ(property(run, L"FoundCode"), L"");
    EXPECT_TRUE(run.context->loggedContaining(L"No product is found which version number is in between 5.0 and 6.0"));
}
