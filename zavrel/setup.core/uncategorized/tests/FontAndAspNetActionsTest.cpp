// FontAndAspNetActionsTest.cpp — the font actions over the session's font table and the
// machine's font list, and the ASP.NET actions over the registry of a temporary system root.
#include <zavrel/uncategorized/Uncategorized.h>

#include "UncategorizedTestSupport.h"

#include <platform/Fonts.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace reg = platform::registry;
namespace fonts = platform::fonts;
using uncategorizedtest::runAction;

namespace {

// Follows two places a font can be held: the session's font table and the machine's list in the
// registry. Tests register and remove fonts through the actions, then compare both places with
// sessionHolds and machineList.
class FontActions : public testing::Test {
protected:
    void SetUp() override {
        const fs::path folder = root_.path() / "drives" / "c" / "Program Files" / "Tazzle" / "fonts";
        // The length is passed explicitly because the literal starts with a zero byte and would
        // otherwise end up empty. 00 01 00 00 opens a TrueType file, as "OTTO" opens an OpenType
        // one with PostScript outlines.
        testsupport::writeFile(folder / "Tazzle Sans.ttf", std::string("\x00\x01\x00\x00", 4) + std::string(60, '\0'));
        testsupport::writeFile(folder / "Tazzle Mono.otf", "OTTO" + std::string(60, '\0'));
        // Has the extension of a font but not the opening bytes, so accepting it by name would
        // show up as an error.
        testsupport::writeFile(folder / "notes.ttf", "these are notes, not a font");
    }
    // Uses EXPECT because the fatal ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    static std::vector<std::wstring> sessionHolds() {
        std::vector<std::wstring> paths;
        EXPECT_EQ(fonts::sessionFonts(paths), 0u);
        return paths;
    }
    /// The machine list's values as name = data.
    static std::map<std::wstring, std::wstring> machineList() {
        std::map<std::wstring, std::wstring> list;
        std::vector<std::wstring> names;
        // Any error gives an empty map, which covers a list key that does not exist yet. A list
        // that cannot be read looks empty too, so a test should not use this helper after denying
        // access to the key.
        if (reg::enumValues(reg::Hive::LocalMachine, fonts::kInstalledFontsKey, names) != 0) return list;
        for (const auto& name : names) {
            reg::Value value;
            EXPECT_EQ(reg::readValue(reg::Hive::LocalMachine, fonts::kInstalledFontsKey, name, value), 0u);
            list[name] = value.text;
        }
        return list;
    }

    // The same folder that SetUp fills, as the machine names it. It ends with a backslash, so file
    // names can be appended directly.
    static inline const std::wstring kFolder = L"C:\\Program Files\\Tazzle\\fonts\\";
    testsupport::TempSystemRoot root_;
};

}  // namespace

// Walks through registration, the loss of a session font, removal of both fonts and a removal with
// nothing left to remove.
TEST_F(FontActions, RegisteredFontsStayInTheMachineListUntilRemoved) {
    const std::wstring sans = kFolder + L"Tazzle Sans.ttf", mono = kFolder + L"Tazzle Mono.otf";
    for (const auto& path : {sans, mono}) {
        const auto run = runAction(RegisterFont, {{L"FontPath", path}});
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"RegisterFont file: [" + path + L"]"));
    }
    // The comparison includes the order: fonts are listed as they were registered.
    EXPECT_EQ(sessionHolds(), (std::vector<std::wstring>{sans, mono}));
    // The value name is the file name without its extension, followed by the kind of font; the
    // data is the full path.
    const std::map<std::wstring, std::wstring> both = {{L"Tazzle Sans (TrueType)", sans}, {L"Tazzle Mono (OpenType)", mono}};
    EXPECT_EQ(machineList(), both);

    // The user logs off: the session's fonts go, the machine's list keeps them. Removal still
    // takes the font out of the list, whatever letter case the path is given in.
    ASSERT_EQ(fonts::removeFontResource(sans), 0u);
    auto run = runAction(UnRegisterFont, {{L"FontPath", L"c:\\program files\\TAZZLE\\fonts\\tazzle sans.ttf"}});
    EXPECT_EQ(run.result, 0) << run.context->all();
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"UnRegisterFont file: [c:\\program files\\TAZZLE\\fonts\\tazzle sans.ttf]"));
    EXPECT_EQ(machineList(), (std::map<std::wstring, std::wstring>{{L"Tazzle Mono (OpenType)", mono}}));

    run = runAction(UnRegisterFont, {{L"FontPath", mono}});
    EXPECT_EQ(run.result, 0) << run.context->all();
    // This font was still held in both places, and one call of the action has to clear both.
    EXPECT_TRUE(sessionHolds().empty());
    EXPECT_TRUE(machineList().empty());

    // Nothing holds it any more: the error line, and nothing to undo.
    run = runAction(UnRegisterFont, {{L"FontPath", mono}});
    EXPECT_EQ(run.result, 0);
    // 2 is Windows' "file not found". Here it is logged as information with result 0, so repeating
    // a removal does not fail an uninstallation.
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[ERROR] Fails to unregister font file with error code (2)")) << run.context->all();
}

// Failed registrations have to leave both places untouched. The later steps cover removals that
// must fail, in contrast to the harmless removal of a font that is already gone.
TEST_F(FontActions, FailuresFailTheAction) {
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring why;
    };
    // The expected numbers are Windows error codes: 13 invalid data, 2 file not found, 5 access
    // denied, 87 invalid parameter.
    const Case cases[] = {
        {"no font", kFolder + L"notes.ttf", L"(13)"},
        {"missing file", kFolder + L"gone.ttf", L"(2)"},
        {"a folder", L"C:\\Program Files\\Tazzle\\fonts", L"(5)"},
        {"no path", L"", L"(87)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runAction(RegisterFont, {{L"FontPath", c.path}});
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, L"[ERROR]: AddFontResource fails to register that font file. " + c.why))
            << run.context->all();
    }
    EXPECT_TRUE(sessionHolds().empty());
    EXPECT_TRUE(machineList().empty());

    // A machine list that withholds access: the value naming the font cannot be taken out.
    const std::wstring sans = kFolder + L"Tazzle Sans.ttf";
    ASSERT_EQ(runAction(RegisterFont, {{L"FontPath", sans}}).result, 0);
    // A list value without data is no value of an empty path: it stays.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, fonts::kInstalledFontsKey, L"Blank (TrueType)", reg::Value::string(L"")), 0u);
    auto empty = runAction(UnRegisterFont, {{L"FontPath", L""}});
    EXPECT_EQ(empty.result, 1) << "an empty path is no font to remove";
    EXPECT_EQ(machineList().count(L"Blank (TrueType)"), 1u);
    EXPECT_TRUE(empty.context->logged(Severity::Error, L"[ERROR] Fails to unregister font file with error code (87)")) << empty.context->all();
    // Access is denied after the list has been checked, since machineList would report a closed
    // key as empty.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, fonts::kInstalledFontsKey, reg::KeyAccess::Deny), 0u);
    auto run = runAction(UnRegisterFont, {{L"FontPath", sans}});
    EXPECT_EQ(run.result, 1);
    // The registry error ends inside the action, as a log line and result 1, and the context is
    // released on this path as well.
    EXPECT_TRUE(run.context->logged(Severity::Error, L"UnRegisterFont crashed: error 5")) << run.context->all();
    EXPECT_EQ(run.useCountAfter, 1);

}

// The first character goes whatever it is, not just a "v": "2.0" loses its 2 and becomes "_0". An
// empty version stays empty and is no error.
TEST(UncategorizedAspNetVersion, FirstCharacterDroppedAndDotsUnderscored) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"v2.0.50727", L"2_0_50727"},
        {L"2.0", L"_0"},
        {L"", L""},
        {L"v", L""},
        {L"v4.0.30319.1", L"4_0_30319_1"},
    };
    for (const auto& [version, underscored] : cases) {
        SCOPED_TRACE(platform::toUtf8(version));
        const auto run = runAction(MsiGETASPNETVersion, {{L"ASPNETVERSION", version}});
        EXPECT_EQ(run.result, 0);
        // Compares the whole map, so writing a second property would fail the test too.
        EXPECT_EQ(run.context->properties, (std::map<std::wstring, std::wstring>{{L"ASPNETVERSION_UNDERSCORED", underscored}}));
        EXPECT_TRUE(run.context->lines.empty());
    }
}

namespace {

// The closing backslash lets a version be appended. With an empty version the path names the
// ASP.NET key itself, which is how the expected log lines below are built.
const std::wstring kAspNet = L"SOFTWARE\\Microsoft\\ASP.NET\\";

// Writes one version key, by default in the 32-bit view. A failing ASSERT leaves this helper but
// not the test that called it, which goes on with its next line.
void writeVersion(const std::wstring& version, const std::map<std::wstring, std::wstring>& values,
                  reg::View view = reg::View::Registry32) {
    ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, kAspNet + version, view), 0u);
    for (const auto& [name, data] : values)
        ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, kAspNet + version, name, reg::Value::string(data), view), 0u);
}

}  // namespace

// The rows cover how the version is chosen, how the first version's DLL falls back to the main
// one, and what is written when a key or the tool is missing. The action is expected to succeed in
// all of them.
TEST(UncategorizedAspNetPaths, ReadFromTheVersionKeys) {
    testsupport::TempSystemRoot root;
    // The one tool file that exists, so the tool's path can be reported for version 2.0.50727 and
    // for no other.
    testsupport::writeFile(root.path() / "drives" / "c" / "Windows" / "Microsoft.NET" / "Framework" / "v2.0.50727" / "aspnet_regiis.exe", "tool");
    const std::wstring folder = L"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727";
    // This Path has no closing backslash, while the one for version 4 below has. Both have to give
    // a tool path with a single separator.
    writeVersion(L"2.0.50727.0", {{L"DllFullPath", folder + L"\\aspnet_isapi.dll"}, {L"Path", folder}});
    writeVersion(L"1.1.4322.0", {{L"DllFullPath", L"C:\\old\\aspnet_isapi.dll"}, {L"Path", L"C:\\old\\"}});
    writeVersion(L"4.0.30319.0", {{L"DllFullPath", L""}, {L"Path", L"C:\\v4\\"}});
    // Only in the 64-bit view: not the ASP.NET that IIS loads for 32-bit applications.
    writeVersion(L"9.9.9.9", {{L"DllFullPath", L"C:\\x64\\aspnet_isapi.dll"}}, reg::View::Registry64);

    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> arguments;
        std::wstring dll, first, regiis;
        std::vector<std::wstring> lines;
    };
    const std::wstring dll2 = folder + L"\\aspnet_isapi.dll", tool2 = folder + L"\\aspnet_regiis.exe";
    // An installed version goes before the minimum one. Without ASPDOTNET1 the first DLL is the
    // main one. For 4.0.30319.0 the log names the tool's path, but the property stays empty
    // because the file does not exist. In the last row 1.1.4322.0 has a DLL, yet the result stays
    // empty because neither an installed nor a minimum version was named.
    const Case cases[] = {
        {"installed version", {{L"ASPDOTNETINSTALLEDVERSION", L"2.0.50727.0"}, {L"ASPDOTNETMinVersion", L"1.1.4322.0"}},
         dll2, dll2, tool2,
         {L"SetASPDotNetDllPath: Reading ASP.NET config from reg key '" + kAspNet + L"2.0.50727.0'",
          L"SetASPDotNetDllPath: ISAPI DLL is '" + dll2 + L"', IIS Reg is '" + tool2 + L"'",
          L"Set ASPDOTNET_1_DLLPATH: Reading ASP.NET config from reg key '" + kAspNet + L"'"}},
        {"minimum version when none is installed", {{L"ASPDOTNETMinVersion", L"2.0.50727.0"}}, dll2, dll2, tool2, {}},
        {"first version's DLL", {{L"ASPDOTNETINSTALLEDVERSION", L"2.0.50727.0"}, {L"ASPDOTNET1", L"1.1.4322.0"}},
         dll2, L"C:\\old\\aspnet_isapi.dll", tool2,
         {L"Set ASPDOTNET_1_DLLPATH: Reading ASP.NET config from reg key '" + kAspNet + L"1.1.4322.0'"}},
        {"tool missing, DLL empty", {{L"ASPDOTNETINSTALLEDVERSION", L"4.0.30319.0"}}, L"", L"", L"",
         {L"SetASPDotNetDllPath: ISAPI DLL is '', IIS Reg is 'C:\\v4\\aspnet_regiis.exe'"}},
        {"no such version", {{L"ASPDOTNETINSTALLEDVERSION", L"9.9.9.9"}, {L"ASPDOTNET1", L"8.0"}}, L"", L"", L"",
         {L"SetASPDotNetDllPath: Unable to open registry key '" + kAspNet + L"9.9.9.9'",
          L"ASPDOTNET_1_DLLPATH: Unable to open registry key '" + kAspNet + L"8.0'"}},
        {"no version named: the ASP.NET key itself", {{L"ASPDOTNET1", L"1.1.4322.0"}}, L"", L"", L"",
         {L"SetASPDotNetDllPath: Reading ASP.NET config from reg key '" + kAspNet + L"'",
          L"SetASPDotNetDllPath: ISAPI DLL is '', IIS Reg is ''"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runAction(SetASPDotNetDllPath, c.arguments);
        EXPECT_EQ(run.result, 0) << run.context->all();
        // The three properties are expected in every row, empty where nothing was found, and no
        // others beside them.
        EXPECT_EQ(run.context->properties, (std::map<std::wstring, std::wstring>{
                                               {L"ASPDOTNET_DLLPATH", c.dll}, {L"ASPDOTNET_1_DLLPATH", c.first}, {L"ASPDOTNET_REGIISPATH", c.regiis}}));
        for (const auto& line : c.lines) EXPECT_TRUE(run.context->loggedEnding(Severity::Info, line)) << platform::toUtf8(line) << "\n" << run.context->all();
    }
    // The second lookup happens only when a version was named.
    const auto run = runAction(SetASPDotNetDllPath, {{L"ASPDOTNET1", L"1.1.4322.0"}});
    // The two texts open the failure line and the reading line of the second lookup, so together
    // they show that it was not tried.
    EXPECT_FALSE(run.context->loggedContaining(L"ASPDOTNET_1_DLLPATH:"));
    EXPECT_FALSE(run.context->loggedContaining(L"Set ASPDOTNET_1_DLLPATH"));
}

TEST(UncategorizedAspNetPaths, ARegistryThatCannotBeReadFails) {
    testsupport::TempSystemRoot root;
    writeVersion(L"2.0.50727.0", {{L"DllFullPath", L"C:\\a.dll"}});
    // The full path of the key that writeVersion made through the 32-bit view, which Windows keeps
    // under WOW6432Node.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, L"SOFTWARE\\WOW6432Node\\Microsoft\\ASP.NET\\2.0.50727.0", reg::KeyAccess::Deny), 0u);
    const auto run = runAction(SetASPDotNetDllPath, {{L"ASPDOTNETINSTALLEDVERSION", L"2.0.50727.0"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"SetASPDotNetDllPath crashed: error 5")) << run.context->all();
    // at() throws when the property is missing, so this also requires that it was written, not
    // just that it is empty.
    EXPECT_EQ(run.context->properties.at(L"ASPDOTNET_DLLPATH"), L"") << "the properties were emptied first";
}
