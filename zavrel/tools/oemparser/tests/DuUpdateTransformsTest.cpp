// DuUpdateTransformsTest.cpp — the ARP entry and shortcut transforms, built by the parser from
// real descriptions, applied to the sample package's ARP and shortcut DUs copied into an output
// package, with their UI text files in four languages.
#include "XmlTestSupport.h"

#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemDeltaParser.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>
#include <zavrel/tools/oemparser/XmlText.h>

#include <zavrel/tools/oemparser/DomWalk.h>
#include "LanguageStrings.h"
#include "SourceTree.h"

#include <filesystem>
#include <map>

using namespace OemParser;
namespace fs = std::filesystem;

namespace {

// Folder names of the two units in the sample package; copyDU gives the copies their new names.
const char kArpDU[] = "quenex.reports.arp-4.0-core-nu";
const char kShortcutDU[] = "quenex.reports.shortcut-4.0-core-nu";
// Built from the OEM name and the target id: the part of product.acme.arp-4.0-core from arp
// onwards, in upper case with underscores for hyphens, follows ACME, and _STRINGID closes it.
const wchar_t kArpStringId[] = L"ARP.DISPLAY_NAME.ACME.ARP_4.0_CORE_STRINGID";

using Strings = std::map<std::wstring, std::vector<std::wstring>>;

// Keeps document order, which lets the tests address actions by index. Ids are compared exactly,
// including case.
std::vector<xercesc::DOMElement*> actionsWithId(xercesc::DOMDocument* document, const std::wstring& id) {
    std::vector<xercesc::DOMElement*> found;
    const auto actions = elementsNamed(L"action", document);
    for (auto* action : *actions)
        if (attributeText(action, L"id") == id) found.push_back(action);
    return found;
}

// Takes the first argument with exactly that name. Case counts here, so the tests spell names the
// way the seed does.
std::wstring argValue(const xercesc::DOMElement* action, const std::wstring& name) {
    for (const auto* child : childElements(action))
        if (attributeText(child, L"name") == name) return attributeText(child, L"value");
    // A marker that sets a missing argument apart from one with an empty value.
    return L"<none>";
}

}  // namespace

class DuUpdateTransformsTest : public XmlFilesTest {
protected:
    // The sample DU copied into C:\out\dunit under its new resolved id.
    void copyDU(const std::string& sampleId, const std::string& newResolvedId) {
        // The parent is made first; the copy then creates the unit's folder itself. Only the
        // folder gets the new id, while the seed inside still holds the old one until a transform
        // runs.
        fs::create_directories(host("out/dunit"));
        fs::copy(testsupport::samplePackageFolder() / "dunit" / sampleId, host("out/dunit/" + newResolvedId),
                 fs::copy_options::recursive);
    }
    // Wraps the children in a cloneProduct of the OEM Acme and returns the first half of the
    // parser's result. Tests assert it before use.
    OemDeltaPtr parseClone(const std::string& children) {
        const std::wstring path = plant("oem/oem.xml", "<oem name='Acme'><cloneProduct sourceId='quenex.reports-4.0-core-nu'>" +
                                                           children + "</cloneProduct></oem>");
        OemDeltaPair result;
        // The parser's console output is caught and dropped, so that it does not end up in the
        // test's output.
        captureConsole([&] { result = OemDeltaParser::parse(path); });
        return result.first;
    }
    // Applies the transform as a DU seed transform to the DU's seed in the output package.
    DomDocumentPtr applyToSeed(ISeedTransform& transform, const std::string& duFolder, bool* changed = nullptr) {
        // Writing the seed back with its own content is a way to get the path the loader needs.
        // The transform changes only the loaded document, so a second call starts again from the
        // seed on disk, while changes to the language files stay.
        auto document = loadDomDocument(plant("out/dunit/" + duFolder + "/seed.xml", read("out/dunit/" + duFolder + "/seed.xml")));
        EXPECT_TRUE(document);
        auto console = captureConsole([&] {
            const bool result = transform.apply(document.get());
            if (changed != nullptr) *changed = result;
        });
        // Replaced by every call, so out_ and err_ hold the console text of the latest run only.
        out_ = std::move(console.out);
        err_ = std::move(console.err);
        return document;
    }
    // The strings of a language file: id to its values, in file order.
    Strings strings(const std::string& duFolder, const std::string& code) {
        // The file is loaded from a copy named x.xml, which leaves the original as the transform
        // wrote it.
        auto document = loadDomDocument(plant("x.xml", read("out/dunit/" + duFolder + "/actions/strings/" + code + ".uitext.xml")));
        Strings result;
        // A language file that cannot be loaded gives an empty map, which then fails the
        // comparisons in the test.
        if (!document) return result;
        const auto elements = elementsNamed(L"string", document.get());
        // Values are collected and not overwritten, so a string that was added twice shows as a
        // list of two.
        for (auto* e : *elements) result[attributeText(e, L"id")].push_back(attributeText(e, L"value"));
        return result;
    }
    std::string out_;
    std::string err_;
};

// The full case for an ARP entry: publisher, a display name for all languages with an exception
// for German, and an icon, followed through seed, icon file and language files.
TEST_F(DuUpdateTransformsTest, ArpEntryIsRebrandedInSeedIconAndLanguageFiles) {
    copyDU(kArpDU, "product.acme.arp-4.0-core-nu");
    plant("oem/acme.ico", "ICON");
    // The German name is given next to the one for all languages, so the run has to decide between
    // them.
    const auto delta = parseClone(
        "<arp duSourceId='quenex.reports.arp-4.0-core'><arg id='publisher' value='Acme Corp'/>"
        "<arg id='display_name' lang='all' value='Acme Reports'/>"
        "<arg id='display_name' lang='de' value='Acme Berichte'/>"
        "<arg id='display_icon' value='C:\\oem\\acme.ico'/></arp>");
    ASSERT_TRUE(delta);
    auto& transform = *delta->getArpTransforms()->front();
    // Folder and resolved id have to be set before the run; together they lead to C:\out\dunit and
    // the unit's own folder in it, where the icon and the language files belong.
    transform.setOutputFolder(L"C:\\out");
    transform.setDUResolvedId(ResolvedID(L"product.acme.arp-4.0-core-nu"));
    bool changed = false;
    auto seed = applyToSeed(transform, "product.acme.arp-4.0-core-nu", &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(err_, "");

    EXPECT_EQ(attributeValues(seed.get(), L"deploymentUnit", L"id"),
              std::vector<std::wstring>{L"product.acme.arp-4.0-core-nu"});
    const auto translations = actionsWithId(seed.get(), L"TranslateStringIfConditionsEqual");
    // The sample has two such actions, and only the one for the display name may point to the new
    // string.
    ASSERT_EQ(translations.size(), 2u);
    EXPECT_EQ(argValue(translations[0], L"StringToTranslate"), L"#" + std::wstring(kArpStringId) + L"#");
    EXPECT_EQ(argValue(translations[1], L"StringToTranslate"), L"product.acme-4.0-core-nu");

    // The icon is named after the unit's reference id, so the -nu of the resolved id is not part
    // of it.
    const std::wstring icon = L"OEM_ICON_product.acme.arp-4.0-core.ico";
    for (const wchar_t* id : {L"AddARPEntry", L"RemoveARPEntry"}) {
        const auto action = actionsWithId(seed.get(), id);
        ASSERT_EQ(action.size(), 1u);
        EXPECT_EQ(argValue(action[0], L"Publisher"), L"Acme Corp");
    }
    // The adding action spells the argument Display_Icon and the removing one DISPLAY_ICON. Both
    // must be updated, though the description writes display_icon.
    EXPECT_EQ(argValue(actionsWithId(seed.get(), L"AddARPEntry")[0], L"Display_Icon"),
              L"[INSTALLDIR]setup\\icons\\" + icon);
    EXPECT_EQ(argValue(actionsWithId(seed.get(), L"RemoveARPEntry")[0], L"DISPLAY_ICON"),
              L"[INSTALLDIR]setup\\icons\\" + icon);
    // With an icon given, the two bundle actions give way to a single command that copies the
    // icon.
    EXPECT_TRUE(actionsWithId(seed.get(), L"InstallDUBundle").empty());
    EXPECT_TRUE(actionsWithId(seed.get(), L"UninstallDUBundle").empty());
    const auto commands = actionsWithId(seed.get(), L"RunCommand");
    ASSERT_EQ(commands.size(), 1u);
    // The command must be the very first node of its parent, ahead of any text node.
    EXPECT_EQ(commands[0]->getParentNode()->getFirstChild(), commands[0]);
    EXPECT_EQ(argValue(commands[0], L"NoWaiting"), L"yes");
    // xcopy asks whether an unknown target is a file or a directory, and the piped f answers it;
    // /Y stops the question about overwriting.
    EXPECT_EQ(argValue(commands[0], L"CmdLine"),
              L"cmd.exe /C echo f | xcopy /Y \"[$du.dir]" + icon + L"\" \"[INSTALLDIR]setup/icons/" + icon + L"\"");
    // The icon file itself must lie in the unit's folder, since the command above copies it from
    // there.
    EXPECT_EQ(read("out/dunit/product.acme.arp-4.0-core-nu/OEM_ICON_product.acme.arp-4.0-core.ico"), "ICON");

    // "all" serves every language; the German file gets its own name and no second string.
    const std::string du = "product.acme.arp-4.0-core-nu";
    // A list with one entry shows both that the German text won and that no second string with
    // this id was added.
    EXPECT_EQ(strings(du, "de")[kArpStringId], std::vector<std::wstring>{L"Acme Berichte"});
    for (const char* code : {"en", "fr", "zh_CN"}) {
        SCOPED_TRACE(code);
        const Strings texts = strings(du, code);
        EXPECT_EQ(texts.at(kArpStringId), std::vector<std::wstring>{L"Acme Reports"});
        EXPECT_EQ(texts.size(), 3u);  // the two strings of the sample stay
    }
}

// Covers what a description leaves out: without an icon and a publisher these parts of the seed
// stay as they were, and a language without a file is reported.
TEST_F(DuUpdateTransformsTest, ArpWithoutIconLeavesBundlesAndReportsMissingFiles) {
    copyDU(kArpDU, "product.acme.arp-4.0-core-nu");
    const std::string du = "product.acme.arp-4.0-core-nu";
    // A file without strings, and a file that is no UI text file.
    plant("out/dunit/" + du + "/actions/strings/sr_Latn_RS.uitext.xml",
          "<uitext><language langcode='sr_Latn_RS'/></uitext>");
    // Must be neither changed nor reported, as its name does not end like that of a UI text file.
    plant("out/dunit/" + du + "/actions/strings/readme.txt", "notes");
    // Two languages in one argument, divided by a semicolon. The sample has no Italian file, which
    // leads to the one error expected below.
    const auto delta = parseClone(
        "<arp duSourceId='quenex.reports.arp-4.0-core'><arg id='display_name' lang='en;it' value='Acme Reports'/></arp>");
    ASSERT_TRUE(delta);
    auto& transform = *delta->getArpTransforms()->front();
    transform.setOutputFolder(L"C:\\out");
    transform.setDUResolvedId(ResolvedID(L"product.acme.arp-4.0-core-nu"));
    auto seed = applyToSeed(transform, du);
    // Compared as a whole, so the file without strings and the readme must cause no message.
    EXPECT_EQ(err_, "[Error] ARP language resource file C:\\out\\dunit\\" + du +
                        "\\actions\\strings\\it.uitext.xml does not exist for ARP update operation..\n");
    // The bundle action is still there because it is replaced only when an icon is given.
    EXPECT_EQ(actionsWithId(seed.get(), L"InstallDUBundle").size(), 1u);
    EXPECT_TRUE(actionsWithId(seed.get(), L"RunCommand").empty());
    // No publisher was given, so the sample's own one stays.
    EXPECT_EQ(argValue(actionsWithId(seed.get(), L"AddARPEntry")[0], L"Publisher"), L"Quenex");
    // Only en has a text of its own among these; the other languages get the same text, and so
    // does the file that had no strings before.
    for (const char* code : {"en", "de", "fr", "zh_CN", "sr_Latn_RS"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(strings(du, code)[kArpStringId], std::vector<std::wstring>{L"Acme Reports"});
    }
    EXPECT_EQ(read("out/dunit/" + du + "/actions/strings/readme.txt"), "notes");

    // Without the language folder the defaults have nowhere to go.
    fs::remove_all(host("out/dunit/" + du + "/actions"));
    // The same transform runs a second time, on a seed loaded anew but with its language folder
    // gone.
    applyToSeed(transform, du);
    EXPECT_NE(err_.find("[Error] No ARP resource folder found\n"), std::string::npos) << err_;
}

// A missing icon file does not stop the run: the error is reported, and the seed still gets the
// copy command and loses the bundle actions.
TEST_F(DuUpdateTransformsTest, ArpIconMissingIsReportedAndTheRestStays) {
    copyDU(kArpDU, "product.acme.arp-4.0-core-nu");
    const auto delta = parseClone(
        "<arp duSourceId='quenex.reports.arp-4.0-core'><arg id='display_icon' value='C:\\oem\\none.ico'/></arp>");
    ASSERT_TRUE(delta);
    auto& transform = *delta->getArpTransforms()->front();
    transform.setOutputFolder(L"C:\\out");
    transform.setDUResolvedId(ResolvedID(L"product.acme.arp-4.0-core-nu"));
    auto seed = applyToSeed(transform, "product.acme.arp-4.0-core-nu");
    EXPECT_EQ(err_, "[Error] Path to the Icon File C:\\oem\\none.ico does not exist.\n");
    EXPECT_EQ(actionsWithId(seed.get(), L"RunCommand").size(), 1u);
    EXPECT_TRUE(actionsWithId(seed.get(), L"InstallDUBundle").empty());
}

// The full case for a shortcut: link path and description move to new properties, each with a
// translation action, a declaration and a string in every language file.
TEST_F(DuUpdateTransformsTest, ShortcutGetsNewPropertiesTranslationsAndTexts) {
    const std::string du = "product.acme.shortcut-4.0-core-nu";
    copyDU(kShortcutDU, du);
    const auto delta = parseClone(
        "<shortcut duSourceId='quenex.reports.shortcut-4.0-core'>"
        "<arg id='linkFullPath' lang='en' value='[ProgramMenuFolder]Acme\\Console'/>"
        "<arg id='linkFullPath' lang='de' value='[ProgramMenuFolder]Acme\\Konsole'/>"
        "<arg id='description' lang='all' value='Acme console'/></shortcut>");
    ASSERT_TRUE(delta);
    auto& transform = *delta->getShortcutTransforms()->front();
    transform.setOutputFolder(L"C:\\out");
    transform.setDUResolvedId(ResolvedID(L"product.acme.shortcut-4.0-core-nu"));
    // The counter is shared by all transforms of the process, and other tests may have raised it.
    // It is read before the run, and the number expected is one higher.
    const int n = RenameDUAndUpdateShortcutTransform::shortcutUpdateCount() + 1;
    bool changed = false;
    auto seed = applyToSeed(transform, du, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(err_, "");
    const std::wstring number = std::to_wstring(n);
    // The same pattern as for the ARP string: the number follows LINK or DESC, then come the OEM
    // name and the part of the target id from shortcut onwards.
    const std::wstring link = L"SHORTCUT.LINK" + number + L".ACME.SHORTCUT_4.0_CORE";
    const std::wstring desc = L"SHORTCUT.DESC" + number + L".ACME.SHORTCUT_4.0_CORE";

    const auto create = actionsWithId(seed.get(), L"CreateShortcut");
    ASSERT_EQ(create.size(), 1u);
    // The brackets make it a reference to the property; the text itself is filled in by the
    // translation action.
    EXPECT_EQ(argValue(create[0], L"LinkFullPath"), L"[" + link + L"]");
    EXPECT_EQ(argValue(create[0], L"Description"), L"[" + desc + L"]");
    // Removing has to use the same property as creating, or it would look for another link.
    EXPECT_EQ(argValue(actionsWithId(seed.get(), L"RemoveShortcut")[0], L"LinkFullPath"), L"[" + link + L"]");
    // The properties the shortcut used before the run, kept by the transform for later steps.
    EXPECT_EQ(transform.getReplacedPropertyNames(),
              (std::set<std::wstring>{L"ConsoleLinkDescription", L"ConsoleLinkPath"}));
    // Only the replaced declarations go; the DU's other properties stay.
    EXPECT_EQ(attributeValues(seed.get(), L"propertyDeclaration", L"id"),
              (std::vector<std::wstring>{L"ConsolePort", link, desc}));
    const auto translations = actionsWithId(seed.get(), L"TranslateString");
    ASSERT_EQ(translations.size(), 2u);
    // The folder property stays in the seed, and only the rest of the path becomes a string. That
    // is why the language files below hold Acme\Console without a folder.
    EXPECT_EQ(argValue(translations[0], L"StringToTranslate"), L"[ProgramMenuFolder]#" + link + L"_STRINGID#");
    EXPECT_EQ(argValue(translations[1], L"StringToTranslate"), L"#" + desc + L"_STRINGID#");
    // The translation stands directly before the action that uses its result, as the property must
    // be filled by then.
    EXPECT_EQ(translations[1]->getNextElementSibling(), create[0]);
    EXPECT_EQ(attributeValues(seed.get(), L"output", L"property"), (std::vector<std::wstring>{link, desc}));

    // French and Chinese have no link text in the description and get the English one; German
    // keeps its own.
    const struct {
        const char* code;
        const wchar_t* link;
    } files[] = {{"en", L"Acme\\Console"}, {"de", L"Acme\\Konsole"}, {"fr", L"Acme\\Console"}, {"zh_CN", L"Acme\\Console"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.code);
        Strings texts = strings(du, f.code);
        EXPECT_EQ(texts[link + L"_STRINGID"], std::vector<std::wstring>{f.link});
        EXPECT_EQ(texts[desc + L"_STRINGID"], std::vector<std::wstring>{L"Acme console"});
    }
}

// The exclude list keeps a property's declaration although the shortcut no longer uses it, and
// each run raises the counter by one.
TEST_F(DuUpdateTransformsTest, ShortcutExcludeListKeepsDeclarationsAndTheCounterAdvances) {
    const std::string du = "product.acme.shortcut-4.0-core-nu";
    copyDU(kShortcutDU, du);
    const auto delta = parseClone(
        "<shortcut duSourceId='quenex.reports.shortcut-4.0-core'>"
        "<arg id='linkFullPath' lang='all' value='Acme'/><arg id='description' lang='en' value='d'/></shortcut>"
        "<shortcutProductPropertyExcludeList value='consolelinkpath; Acme'/>");
    ASSERT_TRUE(delta);
    auto& transform = *delta->getShortcutTransforms()->front();
    transform.setOutputFolder(L"C:\\out");
    transform.setDUResolvedId(ResolvedID(L"product.acme.shortcut-4.0-core-nu"));
    // Read now, because the counter's value depends on the tests that ran before.
    const int before = RenameDUAndUpdateShortcutTransform::shortcutUpdateCount();
    auto seed = applyToSeed(transform, du);
    EXPECT_EQ(RenameDUAndUpdateShortcutTransform::shortcutUpdateCount(), before + 1);
    const auto declarations = attributeValues(seed.get(), L"propertyDeclaration", L"id");
    // ConsoleLinkPath and ConsolePort stay and two new ones are added, which makes four.
    // ConsoleLinkDescription is not on the list and goes.
    EXPECT_EQ(declarations.size(), 4u);
    // The list says consolelinkpath, so its entries are matched without regard to case.
    EXPECT_EQ(declarations.front(), L"ConsoleLinkPath");
    EXPECT_EQ(declarations[1], L"ConsolePort");
    // Reads the first translation action, the one for the link; that for the description comes
    // after it.
    const auto linkTranslation = [&](xercesc::DOMDocument* document) {
        return argValue(actionsWithId(document, L"TranslateString")[0], L"StringToTranslate");
    };
    // Without a bracketed property the link translation has no folder part.
    EXPECT_EQ(linkTranslation(seed.get()),
              L"#SHORTCUT.LINK" + std::to_wstring(before + 1) + L".ACME.SHORTCUT_4.0_CORE_STRINGID#");

    // A second update of the run numbers its ids anew.
    auto again = applyToSeed(transform, du);
    EXPECT_EQ(RenameDUAndUpdateShortcutTransform::shortcutUpdateCount(), before + 2);
    EXPECT_EQ(linkTranslation(again.get()),
              L"#SHORTCUT.LINK" + std::to_wstring(before + 2) + L".ACME.SHORTCUT_4.0_CORE_STRINGID#");
}

// Two shortcuts in one seed: with a target path only the matching one changes, and without it the
// second shortcut is an error.
TEST_F(DuUpdateTransformsTest, PathToTargetPicksTheShortcutAndTwoShortcutsNeedIt) {
    const char seedText[] = R"(<duseed>
  <deploymentUnit id="a.shortcut-4.0-core-nu"/>
  <properties>
    <propertyDeclaration id="LinkA"/><propertyDeclaration id="LinkB"/><propertyDeclaration id="Other"/>
  </properties>
  <action id="CreateShortcut"><arg name="LINKFULLPATH" value="[LinkA]"/><arg name="PathToTarget" value="a.exe"/></action>
  <action id="CreateShortcut"><arg name="LINKFULLPATH" value="[LinkB]"/><arg name="PathToTarget" value="b.exe"/></action>
</duseed>)";
    for (const bool withTarget : {true, false}) {
        SCOPED_TRACE(withTarget);
        RenameDUAndUpdateShortcutTransform transform;
        transform.setOemName(L"Acme");
        // Set directly here; the other shortcut tests let the parser build the transform and add a
        // resolved id.
        transform.setTargetId(RefID(L"product.acme.shortcut-4.0-core"));
        if (withTarget) transform.setPathToTarget(L"b.exe");
        // Only a link path is given, yet the run declares a property for the description too, as
        // the count below shows.
        transform.addLinkPath(L"x", {L"en"});
        // This folder does not exist, so both passes end with the error about the resource folder
        // while the seed in memory still changes.
        transform.setOutputFolder(L"C:\\nowhere");
        auto document = loadDomDocument(plant("s/seed.xml", seedText));
        ASSERT_TRUE(document);
        // The cast selects the apply of the seed interface.
        auto console = captureConsole([&] { static_cast<ISeedTransform&>(transform).apply(document.get()); });
        out_ = std::move(console.out);
        err_ = std::move(console.err);
        const auto create = actionsWithId(document.get(), L"CreateShortcut");
        const auto declarations = attributeValues(document.get(), L"propertyDeclaration", L"id");
        if (withTarget) {
            EXPECT_EQ(argValue(create[0], L"LINKFULLPATH"), L"[LinkA]");
            // Only the difference is checked, since the new name holds the running number of the
            // counter.
            EXPECT_NE(argValue(create[1], L"LINKFULLPATH"), L"[LinkB]");
            EXPECT_EQ(declarations.size(), 4u);  // LinkA, Other and the two new ones
            // LinkB is gone, as its shortcut was the one replaced, while LinkA is still in use and
            // stays.
            EXPECT_EQ(declarations[0], L"LinkA");
            EXPECT_EQ(declarations[1], L"Other");
        } else {
            EXPECT_NE(err_.find("[Error] Multiple Shortcuts found in deploymentUnit without a pathToTarget "
                                "identifier\n"),
                      std::string::npos)
                << err_;
            EXPECT_NE(argValue(create[0], L"LINKFULLPATH"), L"[LinkA]");  // changed before the second
            EXPECT_EQ(argValue(create[1], L"LINKFULLPATH"), L"[LinkB]");
        }
        EXPECT_NE(err_.find("[Error] No product resource folder found\n"), std::string::npos);
    }
}

// The language code is whatever stands before .uitext.xml, underscores included.
TEST(LanguageFileNames, CodeIsTheNameLessTheSuffix) {
    EXPECT_EQ(languageCodeOfFile(L"en.uitext.xml"), std::optional<std::wstring>(L"en"));
    EXPECT_EQ(languageCodeOfFile(L"zh_CN.uitext.xml"), std::optional<std::wstring>(L"zh_CN"));
    EXPECT_EQ(languageCodeOfFile(L"sr_Latn_RS.uitext.xml"), std::optional<std::wstring>(L"sr_Latn_RS"));
    // Shorter than the suffix, like x below, so there is nothing to cut off.
    EXPECT_FALSE(languageCodeOfFile(L"a.xml"));
    // The suffix alone would leave an empty code, which counts as no language file.
    EXPECT_FALSE(languageCodeOfFile(L".uitext.xml"));
    EXPECT_FALSE(languageCodeOfFile(L"x"));
}

// Of three translation actions the first two have a display name condition. Only the last of these
// changes, with both of its StringToTranslate arguments; the first keeps its text.
TEST_F(DuUpdateTransformsTest, OnlyTheLastQualifyingDisplayNameTranslationChanges) {
    const char seedText[] = R"(<duseed>
  <deploymentUnit id="a.arp-4.0-core-nu"/>
  <action id="TranslateStringIfConditionsEqual"><arg name="LHSCondition" value="[ARP.DISPLAYNAME]"/>
    <arg name="StringToTranslate" value="first"/></action>
  <action id="TranslateStringIfConditionsEqual"><arg name="LHSCondition" value="[PATCH.ARP.DISPLAYNAME]"/>
    <arg name="StringToTranslate" value="second"/><arg name="StringToTranslate" value="third"/></action>
  <action id="TranslateStringIfConditionsEqual"><arg name="LHSCondition" value="[OTHER]"/>
    <arg name="StringToTranslate" value="other"/></action>
</duseed>)";
    RenameDUAndUpdateARPTransform transform;
    // Chosen so that arp occurs in the OEM name as well as in the unit's name.
    transform.setOemName(L"arpco");
    // The first arp lies in arpco, so the tail is arpco.arp-4.0-core. It becomes
    // ARPCO.ARP_4.0_CORE and follows the OEM name, which is why ARPCO stands twice in the id
    // expected below.
    transform.setTargetId(RefID(L"product.arpco.arp-4.0-core"));
    transform.setOutputFolder(L"C:\\nowhere");
    auto document = loadDomDocument(plant("s/seed.xml", seedText));
    ASSERT_TRUE(document);
    bool changed = false;
    auto console = captureConsole([&] { changed = static_cast<ISeedTransform&>(transform).apply(document.get()); });
    out_ = std::move(console.out);
    err_ = std::move(console.err);
    EXPECT_TRUE(changed);
    // The tail starts at the first "arp", inside the OEM name.
    const std::wstring id = L"#ARP.DISPLAY_NAME.ARPCO.ARPCO.ARP_4.0_CORE_STRINGID#";
    // All arguments in document order, two from the first action, three from the second and two
    // from the third, so a change in the wrong place would show.
    EXPECT_EQ(attributeValues(document.get(), L"arg", L"value"),
              (std::vector<std::wstring>{L"[ARP.DISPLAYNAME]", L"first", L"[PATCH.ARP.DISPLAYNAME]", id, id,
                                         L"[OTHER]", L"other"}));
    // The missing folder is the only thing reported, and it does not undo the change to the seed.
    EXPECT_EQ(err_, "[Error] No ARP resource folder found\n");
}
