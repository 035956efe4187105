// OemDeltaParserTest.cpp — OEM descriptions written to real files and parsed into deltas: the
// grammar, every refusal with its message, the notices that let parsing go on, and hostile ids
// and language codes.
#include "XmlTestSupport.h"

#include <zavrel/tools/oemparser/OemDeltaParser.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>

using namespace OemParser;

namespace {

// Input for the full-description test, uneven on purpose: the source id is in mixed case, the
// language list has an empty entry, one instance reference comes twice in different case,
// cleanTarget is padded, helpLink is an argument that leaves no message, and the exclude list
// stands both before and after the shortcut. The expected values in that test are worked out from
// this text, so the two must change together.
const char kFullDescription[] = R"(<?xml version="1.0" encoding="utf-8"?>
<oem name="Acme">
  <!-- the product -->
  <cloneProduct sourceId="Quenex.Reports-4.0-core-NU">
    <languageIncludeList value="en; de;;fr"/>
    <removeInstanceDURef id="Reports.Server-4.0-core" objectModel="32; 64"/>
    <removeInstanceDURef id="reports.server-4.0-CORE" objectModel="nu"/>
    <removeInstanceDURef id="reports.common-4.0-core"/>
    <resources cleanTarget=" Yes " sourcePath="C:\oem\resources"/>
    <collaterals cleanTarget="no" sourcePath=""/>
    <removeFeature id="reports.samples"/>
    <removeDialog id="Welcome"/>
    <removePrerequisite id="os.64bit"/>
    <replaceProperty id="InstallDir" defaultValue="Acme Reports"/>
    <replaceProperty id="ServerPort" defaultValue="7400"/>
    <replaceString id="product.name" lang="en;de" value="Acme's Reports"/>
    <shortcutProductPropertyExcludeList value="ignored"/>
    <arp duSourceId="Quenex.Reports.ARP-4.0-core">
      <arg id="publisher" value="Acme Corp"/>
      <arg id="display_name" lang="all" value="Acme Reports"/>
      <arg id="display_name" lang="de; fr" value="Acme Berichte"/>
      <arg id="display_icon" value="C:\oem\acme.ico"/>
      <arg id="helpLink" value="ignored"/>
    </arp>
    <shortcut duSourceId="quenex.reports.shortcut-4.0-core" pathToTarget="[INSTALLDIR]console\console.exe">
      <arg id="linkFullPath" lang="en" value="[ProgramMenuFolder]Acme\Console"/>
      <arg id="linkFullPath" lang="de" value="[ProgramMenuFolder]Acme\Konsole"/>
      <arg id="description" lang="all" value="Acme's console"/>
    </shortcut>
    <shortcutProductPropertyExcludeList value="ConsolePort; ServerPort"/>
  </cloneProduct>
  <clonePatchProduct sourceId="quenex.reportspatch-4.0-core-nu">
    <arp duSourceId="quenex.reports.arp-4.0-core"/>
  </clonePatchProduct>
</oem>
)";

// A description whose cloneProduct holds the given children.
std::string withClone(const std::string& children, const std::string& sourceId = "quenex.reports-4.0-core-nu") {
    // Both arguments are pasted in unescaped, and sourceId lands inside double quotes. A caller
    // must therefore pass text that is already valid XML, writing a quote as &quot; and an
    // ampersand as &amp;.
    return "<oem name=\"Acme\"><cloneProduct sourceId=\"" + sourceId + "\">" + children + "</cloneProduct></oem>";
}

using Codes = std::set<std::wstring>;

}  // namespace

// Runs the parser on a file that really exists and keeps what it printed, so that a test can check
// the deltas and the messages of the same run.
class OemDeltaParserTest : public XmlFilesTest {
protected:
    // Writes the text to the same path on each call and replaces out_ and err_, so messages must
    // be checked before the next parse. The result leaves the lambda through a captured reference,
    // because captureConsole hands back the console text instead.
    OemDeltaPair parse(const std::string& text) {
        const std::wstring path = plant("oem/oem.xml", text);
        OemDeltaPair result;
        auto console = captureConsole([&] { result = OemDeltaParser::parse(path); });
        out_ = std::move(console.out);
        err_ = std::move(console.err);
        return result;
    }
    // Standard output of the latest parse, where the tests look for [Info] and [Trace] lines.
    std::string out_;
    // Error output of the latest parse, where the [Error] lines arrive, both for refusals and for
    // notices that let parsing go on.
    std::string err_;
};

// Follows one rich description through to both deltas. Ids come out in lower case, while names,
// paths and display texts keep their case.
TEST_F(OemDeltaParserTest, FullDescriptionBecomesProductAndPatchDeltas) {
    const auto [product, patch] = parse(kFullDescription);
    // A fatal check, since the lines below dereference product. Streaming err_ shows the parser's
    // own reason when it fails.
    ASSERT_TRUE(product) << err_;
    ASSERT_TRUE(patch) << err_;
    EXPECT_EQ(product->getName(), L"Acme");
    // "en; de;;fr" is split at semicolons and trimmed, and the gap between the two adjacent
    // semicolons stays in the set as an empty entry.
    EXPECT_EQ(product->getLanguageIncludeList(), (Codes{L"", L"de", L"en", L"fr"}));
    // The two spellings of reports.server fall on one lower-case key, and the models of the first,
    // 32 and 64, stay while the later nu is not added. A reference without objectModel stands for
    // "all".
    EXPECT_EQ(product->getRemoveInstanceDURefs(),
              (std::map<std::wstring, Codes>{{L"reports.server-4.0-core", {L"32", L"64"}},
                                             {L"reports.common-4.0-core", {L"all"}}}));
    // The file says " Yes ", so the flag is read without regard to case or surrounding blanks.
    EXPECT_TRUE(product->getResourcesCleanTarget());
    EXPECT_EQ(product->getResourcesSourcePath(), L"C:\\oem\\resources");
    EXPECT_FALSE(product->getCollateralsCleanTarget());
    // An empty sourcePath is accepted and kept as empty. Leaving the attribute out is refused, as
    // the rejection table shows.
    EXPECT_EQ(product->getCollateralsSourcePath(), L"");
    EXPECT_EQ(product->getSourceProductId().w_str(), L"quenex.reports-4.0-core-nu");
    // The part of the source id before the first dash gives way to "product." and the lower-case
    // OEM name, while the rest is kept: quenex.reports-4.0-core-nu becomes
    // product.acme-4.0-core-nu.
    EXPECT_EQ(product->getTargetProductId().w_str(), L"product.acme-4.0-core-nu");
    ASSERT_EQ(product->getRemoveFeatures()->size(), 1u);
    EXPECT_EQ(product->getRemoveFeatures()->front()->id, L"reports.samples");
    EXPECT_EQ(product->getRemoveDialogRefs()->front()->id, L"Welcome");
    EXPECT_EQ(product->getRemovePrerequisites()->front()->id, L"os.64bit");
    // InstallDir is picked out by its id and has its own getter; the other property, ServerPort,
    // goes into the list of records checked next.
    EXPECT_EQ(product->getInstallDirDefault(), L"Acme Reports");
    ASSERT_EQ(product->getReplacePropertyDefaults()->size(), 1u);  // InstallDir is no record
    EXPECT_EQ(product->getReplacePropertyDefaults()->front()->id, L"ServerPort");
    EXPECT_EQ(product->getReplacePropertyDefaults()->front()->defaultValue, L"7400");
    const auto strings = product->getReplaceTranslationStrings();
    // One replaceString element with lang="en;de" yields two records, one for each language in the
    // order written, both with the same value.
    ASSERT_EQ(strings->size(), 2u);
    EXPECT_EQ(strings->at(0)->lang, L"en");
    EXPECT_EQ(strings->at(1)->lang, L"de");
    EXPECT_EQ(strings->at(1)->value, L"Acme's Reports");
    // Parsing alone adds no rename data, even though the description holds an arp and a shortcut
    // to be renamed.
    EXPECT_TRUE(product->getRenameDUData()->empty());

    // Must be fatal, because front() on an empty container is undefined.
    ASSERT_EQ(product->getArpTransforms()->size(), 1u);
    const auto& arp = *product->getArpTransforms()->front();
    EXPECT_EQ(arp.getSourceId().w_str(), L"quenex.reports.arp-4.0-core");
    EXPECT_EQ(arp.getTargetId().w_str(), L"product.acme.arp-4.0-core");
    // The transform maps its own source id to the target id, which is how a reference to the old
    // unit can be turned into one to the new.
    EXPECT_EQ(arp.renameTarget(RefID(L"quenex.reports.arp-4.0-core")).w_str(), L"product.acme.arp-4.0-core");
    EXPECT_EQ(arp.getProductId().w_str(), L"product.acme-4.0-core-nu");
    EXPECT_EQ(arp.getPublisher(), L"Acme Corp");
    EXPECT_EQ(arp.getDisplayIcon(), L"C:\\oem\\acme.ico");
    // Keyed by the text, with the set of languages it serves as the value. So "de; fr" becomes one
    // entry with two codes, and "all" is stored as a code like the others.
    EXPECT_EQ(arp.getDisplayNames(),
              (std::map<std::wstring, Codes>{{L"Acme Reports", {L"all"}}, {L"Acme Berichte", {L"de", L"fr"}}}));
    // A single update record names both the adding and the removing action, so install and
    // uninstall are changed together.
    ASSERT_EQ(arp.getActionUpdates().size(), 1u);
    EXPECT_EQ(arp.getActionUpdates().front()->actions, (Codes{L"ADDARPENTRY", L"REMOVEARPENTRY"}));

    ASSERT_EQ(product->getShortcutTransforms()->size(), 1u);
    const auto& shortcut = *product->getShortcutTransforms()->front();
    EXPECT_EQ(shortcut.getTargetId().w_str(), L"product.acme.shortcut-4.0-core");
    EXPECT_EQ(shortcut.getPathToTarget(), L"[INSTALLDIR]console\\console.exe");
    // A link path is cut after its closing bracket: "[ProgramMenuFolder]Acme\Console" gives the
    // property "[ProgramMenuFolder]", brackets included, and the path "Acme\Console". The property
    // is stored once for the whole shortcut, the paths by language.
    EXPECT_EQ(shortcut.getLinkFolderProperty(), L"[ProgramMenuFolder]");
    EXPECT_EQ(shortcut.getLinkPaths(),
              (std::map<std::wstring, Codes>{{L"Acme\\Console", {L"en"}}, {L"Acme\\Konsole", {L"de"}}}));
    EXPECT_EQ(shortcut.getDescriptions(), (std::map<std::wstring, Codes>{{L"Acme's console", {L"all"}}}));
    // Comes from the list that follows the shortcut element. The value "ignored" of the list
    // placed before it does not reach the transform.
    EXPECT_EQ(shortcut.getProductPropertyExcludeList(), (Codes{L"ConsolePort", L"ServerPort"}));
    EXPECT_EQ(shortcut.getActionUpdates().front()->actions, (Codes{L"CREATESHORTCUT", L"REMOVESHORTCUT"}));

    // The patch source id has a name ending in "patch", and its target gets ".patch" after the OEM
    // name. The same suffix goes into the arp id below, which keeps it apart from the arp id of
    // the full product although both start from the same source.
    EXPECT_EQ(patch->getTargetProductId().w_str(), L"product.acme.patch-4.0-core-nu");
    ASSERT_EQ(patch->getArpTransforms()->size(), 1u);
    EXPECT_EQ(patch->getArpTransforms()->front()->getTargetId().w_str(), L"product.acme.patch.arp-4.0-core");

    // The empty language entry, the repeated reference, the unused helpLink and the early exclude
    // list must all pass without an error line.
    EXPECT_EQ(err_, "");
    // Looked up as substrings, so other output may surround these lines and their order is not
    // checked. The ids appear here already in lower case.
    for (const char* line : {"[Info] <clonePatchProduct> element found.\n",
                             "[Trace] Found in oem file:  remove feature  reports.samples\n",
                             "[Trace] Found in oem file:  remove DialogRef  Welcome\n",
                             "[Trace] Found in oem file:  remove prerequisite  os.64bit\n",
                             "[Trace] Found in oem file:  replaceTranslationString id : product.name  lang : de  "
                             "value : Acme's Reports\n",
                             "[Trace] Found in oem file:  arp with duSourceId quenex.reports.arp-4.0-core\n",
                             "[Trace] Found in oem file:  shortcut with duSourceId quenex.reports.shortcut-4.0-core\n"})
        EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
}

// The first cloneProduct holds a removeFeature without an id, which would sink the description if
// it were parsed. The exact comparison of err_ shows that it leaves no message, so an element
// replaced by a later one is not examined.
TEST_F(OemDeltaParserTest, NoticesLetParsingGoOn) {
    const auto [product, patch] = parse(
        "<oem name='Acme'><cloneProduct sourceId='a.first-4.0-core-nu'><removeFeature/></cloneProduct>"
        "<branding/>"
        "<cloneProduct sourceId='quenex.reports-4.0-core-nu'><unknownThing/>"
        "<resources sourcePath='C:\\r'/><collaterals sourcePath='C:\\c' cleanTarget='1'/>"
        "<shortcutProductPropertyExcludeList/></cloneProduct></oem>");
    ASSERT_TRUE(product) << err_;
    // Having no patch delta is a normal outcome when the description has no clonePatchProduct, and
    // it does not affect the product.
    EXPECT_FALSE(patch);
    EXPECT_EQ(product->getSourceProductId().w_str(), L"quenex.reports-4.0-core-nu");  // the last one counts
    // Without cleanTarget the flag falls back to false with a notice; the collaterals element
    // shows that "1" counts as true.
    EXPECT_FALSE(product->getResourcesCleanTarget());
    EXPECT_TRUE(product->getCollateralsCleanTarget());
    // Compared in full, so both the order and the absence of other messages count. The branding
    // notice comes first although unknownThing sits in a cloneProduct too: the children of the
    // root are gone through before the chosen clone is parsed. The exclude list without a value is
    // silent here since no shortcut precedes it; after a shortcut it is refused.
    EXPECT_EQ(err_,
              "[Error] Unrecognized child element under <oem>: branding\n"
              "[Error] getOemDeltaFromCloneNode: Unexpected element: unknownThing\n"
              "[Error] <resource> cleanTarget attribute missing, assuming No clean\n");
    EXPECT_NE(out_.find("[Info] No <clonePatchProduct> element.  Operating on full product only.\n"),
              std::string::npos);
}

// Each row breaks one rule and expects the whole description to be given up. Rows that differ only
// in the order of their arguments, such as a link path with a property before or after one
// without, check that the rule does not depend on which comes first.
TEST_F(OemDeltaParserTest, DescriptionsRejectedAsAWholeWithTheirMessage) {
    const struct {
        std::string description;
        // The message without its "[Error] " prefix and final newline, which the loop adds. A row
        // may therefore expect two consecutive lines by writing "\n[Error] " between them, as the
        // 'Acme.patch2' row does.
        std::string error;
    } cases[] = {
        {"<product name='Acme'/>", "Missing <oem> element, found <product> instead."},
        {"<oem><cloneProduct sourceId='a-4.0-core-nu'/></oem>", "<oem> element missing name attribute"},
        {"<oem name=''><cloneProduct sourceId='a-4.0-core-nu'/></oem>", "<oem> name attribute is empty"},
        {"<oem name='Ac-me'><cloneProduct sourceId='a-4.0-core-nu'/></oem>",
         "Invalid characters present in oem name attribute"},
        {"<oem name='Acme.patch2'/>", "Oem name attribute can not contain .patch\n[Error] Invalid characters present "
                                      "in oem name attribute"},
        {"<oem name='Acme'><clonePatchProduct sourceId='a-4.0-core-nu'/></oem>",
         "oem file missing <cloneProduct> element after <oem> ...\n[Error] Product delta could not be parsed."},
        {"<oem name='Acme'><cloneProduct sourceId='a-4.0-core-nu'/><clonePatchProduct/></oem>",
         "<clonePatchProduct> sourceId attribute is missing\n[Error] Patch product delta could not be parsed."},
        {"<oem name='Acme'><cloneProduct/></oem>", "<cloneProduct> sourceId attribute is missing"},
        {withClone("", ""), "<cloneProduct> sourceId attribute is empty"},
        {withClone("", "a-4.0-core"), "<cloneProduct> sourceId attribute is not a resolved id : a-4.0-core"},
        {withClone("<languageIncludeList value=''/>"), "<langIncludeList> lang attribute is missing"},
        {withClone("<removeInstanceDURef objectModel='32'/>"), "<removeInstanceDURef> id attribute is missing"},
        {withClone("<resources cleanTarget='yes'/>"), "<resource> sourcePath attribute missing"},
        {withClone("<collaterals cleanTarget='yes'/>"), "<collaterals> sourcePath attribute missing"},
        {withClone("<removeFeature id=''/>"), "<removeFeature> id attribute is missing"},
        {withClone("<removeDialog/>"), "<removeDialog> id attribute is missing"},
        {withClone("<removePrerequisite/>"), "<replacePrerequisite> id attribute is missing"},
        {withClone("<replaceProperty defaultValue='x'/>"), "<replaceProperty> id attribute is missing"},
        {withClone("<replaceProperty id='x' defaultValue=''/>"), "<replaceProperty> defaultValue attribute is missing"},
        {withClone("<replaceString lang='en' value='v'/>"), "<replaceString> id attribute is missing"},
        {withClone("<replaceString id='s' value='v'/>"), "<replaceString> lang attribute is missing"},
        {withClone("<replaceString id='s' lang='en'/>"), "<replaceString> value attribute is missing"},
        {withClone("<arp/>"), "<arp> duSourceId attribute is missing"},
        {withClone("<arp duSourceId=''/>"), "<arp> duSourceId attribute is empty"},
        {withClone("<arp duSourceId='a.arp-4.0-core-nu'/>"), "<arp> duSourceId attribute must a RefID : a.arp-4.0-core-nu"},
        {withClone("<arp duSourceId='a.server-4.0-core'/>"), "<arp> duSourceId attribute must contain arp : a.server-4.0-core"},
        {withClone("<arp duSourceId='a.arp-4.0-core'><note/></arp>"), "Unsupported Tag in <arp> Node: note"},
        {withClone("<arp duSourceId='a.arp-4.0-core'><arg value='v'/></arp>"), "Missing id attribute in arp argument tag"},
        {withClone("<arp duSourceId='a.arp-4.0-core'><arg id='publisher' value=''/></arp>"),
         "Missing value attribute in arp argument tag"},
        {withClone("<arp duSourceId='a.arp-4.0-core'><arg id='display_name' lang='en' value='A'/>"
                   "<arg id='display_name' lang='de' value='A'/></arp>"),
         "display_name value arguments are invalid"},
        {withClone("<arp duSourceId='a.arp-4.0-core'><arg id='display_name' value='A'/></arp>"),
         "Missing required display_name lang attribute within arp argument"},
        {withClone("<arp duSourceId='a.arp-4.0-core'><arg id='display_name' lang='de;fr' value='A'/></arp>"),
         "No default language code provided for display_name value"},
        {withClone("<shortcut/>"), "<shortcut> duSourceId attribute is missing"},
        {withClone("<shortcut duSourceId=''/>"), "<shortcut> duSourceId attribute is empty"},
        {withClone("<shortcut duSourceId='a.shortcut'/>"), "<shortcut> duSourceId attribute must a RefID : a.shortcut"},
        {withClone("<shortcut duSourceId='a.link-4.0-core'/>"),
         "<shortcut> duSourceId attribute must contain shortcut : a.link-4.0-core"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><x/></shortcut>"),
         "Unsupported Tag with in <shortcut> Node"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg/></shortcut>"), "Missing id in shortcut argument tag"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='icon'/></shortcut>"),
         "Unsupported argument tag with in <shortcut> Node"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' value='x'/></shortcut>"),
         "Missing required linkFullPath lang attribute within shortcut argument"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en'/></shortcut>"),
         "Missing required linkFullPath value attribute within the shortcut argument"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value='[P]a'/>"
                   "<arg id='linkFullPath' lang='de' value='b'/></shortcut>"),
         "linkFullPath value argument is missing a [property] value"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value='b'/>"
                   "<arg id='linkFullPath' lang='de' value='[P]a'/></shortcut>"),
         "linkFullPath value argument is missing a [property] value"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value='x[P]a'/>"
                   "</shortcut>"),
         "linkFullPath value [property] argument is incomplete"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value='[Pa'/>"
                   "</shortcut>"),
         "linkFullPath value [property] argument is incomplete"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value='[P]a'/>"
                   "<arg id='linkFullPath' lang='de' value='[Q]b'/></shortcut>"),
         "linkFullPath value [property] arguments are invalid"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='description' value='d'/></shortcut>"),
         "Missing required description lang attribute within the shortcut argument"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='description' lang='en' value=''/></shortcut>"),
         "Missing required description value attribute within the shortcut argument"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='description' lang='all' value='d'/>"
                   "<arg id='linkFullPath' lang='de' value='l'/></shortcut>"),
         "No default language code provided for shortcut linkFullPath target"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value=''/>"
                   "</shortcut>"),
         "No default language code provided for shortcut description target"},
        {withClone("<shortcut duSourceId='a.shortcut-4.0-core'/><shortcutProductPropertyExcludeList value=''/>"),
         "Missing required value for shortcutProductPropertyExcludeList tag"},
    };
    for (const auto& c : cases) {
        // Names the description in a failure report, as all rows share the same checks.
        SCOPED_TRACE(c.description);
        const auto [product, patch] = parse(c.description);
        EXPECT_FALSE(product);
        // Neither delta survives alone: a sound cloneProduct followed by a clonePatchProduct
        // without sourceId still gives two empty results.
        EXPECT_FALSE(patch);
        // With the prefix and newline added, the match covers a whole line, so a message that
        // merely begins with the expected text does not pass. Further messages may stand around
        // it.
        EXPECT_NE(err_.find("[Error] " + c.error + "\n"), std::string::npos) << err_;
    }
}

// Covers repeated and absent arguments that are still valid. Two link paths with the same text are
// accepted, unlike two display_name arguments with the same text, which are refused.
TEST_F(OemDeltaParserTest, ListsKeepTrimmedAndEmptyEntriesAndLinkPathsShareOneProperty) {
    // The path "[P]a" is given for en and later for fr. The second set replaces the first instead
    // of being merged with it, so "a" ends with fr alone, while "[P]b" keeps de.
    const auto [product, patch] = parse(withClone(
        "<arp duSourceId='a.arp-4.0-core'/>"
        "<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value='[P]a'/>"
        "<arg id='linkFullPath' lang='de' value='[P]b'/><arg id='description' lang='en;de' value='d'/>"
        "<arg id='linkFullPath' lang='fr' value='[P]a'/></shortcut>"));
    ASSERT_TRUE(product) << err_;
    EXPECT_TRUE(product->getArpTransforms()->front()->getDisplayNames().empty());  // valid without names
    const auto& shortcut = *product->getShortcutTransforms()->front();
    // All three paths carry [P], so one stored property is enough. A mix of [P] and [Q], or of
    // paths with and without a property, is refused in the rejection table.
    EXPECT_EQ(shortcut.getLinkFolderProperty(), L"[P]");
    // A text given twice keeps the later set.
    EXPECT_EQ(shortcut.getLinkPaths(), (std::map<std::wstring, Codes>{{L"a", {L"fr"}}, {L"b", {L"de"}}}));
}

// The check sees the text after the XML reader has decoded it, and reports one message for each
// special character. These messages do not stop the parse.
TEST_F(OemDeltaParserTest, AttributeCheckReportsSpecialCharactersButKeepsTheValue) {
    const struct {
        std::string value;  // as written in the file
        // Expected number of messages: "&lt;b&gt;" is read as "<b>" and gives two, one for each
        // bracket, while "A &amp; B" holds one ampersand and gives one.
        size_t messages;
    } cases[] = {
        {"plain", 0},
        {"it&amp;#39;s", 0},  // the numeric reference, as text, passes unexamined
        {"A &amp; B", 1},
        {"&lt;b&gt;", 2},
        {"&quot;", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto [product, patch] = parse(withClone("<removeFeature id=\"" + c.value + "\"/>"));
        // Only a feature id is at stake here, so the delta is still built. The same characters in
        // a source id or duSourceId make the parser refuse the description.
        ASSERT_TRUE(product);
        size_t count = 0;
        // Counts occurrences by searching again from one character past the last hit; without that
        // step the loop would find the same message for ever.
        for (size_t at = err_.find("Invalid xml characters present in oem xml attribute "); at != std::string::npos;
             at = err_.find("Invalid xml characters", at + 1))
            ++count;
        EXPECT_EQ(count, c.messages) << err_;
    }
    // Apostrophes pass where the value may hold them.
    const auto [product, patch] = parse(withClone("<replaceString id='s' lang='en' value=\"Acme's\"/>"));
    ASSERT_TRUE(product);
    // Reads the output of the parse just above, as the earlier messages were replaced with it.
    EXPECT_EQ(err_, "");
}

// Ids and language codes holding quotes, ampersands, slashes, backslashes, colons or a ".." must
// end the parse rather than cause a mere notice. One bad entry in a list is enough, as in
// "en;c:x", where en by itself would be valid.
TEST_F(OemDeltaParserTest, HostileIdsAndLanguageCodesAreRefused) {
    const std::string cases[] = {
        withClone("", "a&amp;b-4.0-core-nu"),
        withClone("", "a&quot;b-4.0-core-nu"),
        withClone("", "..-4.0-core-nu"),
        withClone("", "a\\b-4.0-core-nu"),
        withClone("<arp duSourceId='a.arp&quot; &amp; del x-4.0-core'/>"),
        withClone("<arp duSourceId='..\\..\\arp-4.0-core'/>"),
        withClone("<arp duSourceId='c:arp-4.0-core'/>"),
        withClone("<shortcut duSourceId='a/shortcut-4.0-core'/>"),
        withClone("<removeInstanceDURef id='../x-4.0-core'/>"),
        withClone("<languageIncludeList value='en;../de'/>"),
        withClone("<replaceString id='s' lang='..\\x' value='v'/>"),
        withClone("<arp duSourceId='a.arp-4.0-core'><arg id='display_name' lang='en;c:x' value='A'/></arp>"),
        withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en/x' value='a'/></shortcut>"),
        withClone("<shortcut duSourceId='a.shortcut-4.0-core'><arg id='linkFullPath' lang='en' value='a'/>"
                  "<arg id='description' lang='all;x.y' value='d'/></shortcut>"),
    };
    for (const auto& description : cases) {
        SCOPED_TRACE(description);
        const auto [product, patch] = parse(description);
        EXPECT_FALSE(product);
        // Shows that the refusal came from reading the cloneProduct element and not from a broken
        // file or a bad OEM name.
        EXPECT_NE(err_.find("[Error] Product delta could not be parsed.\n"), std::string::npos) << err_;
        // The rows mix ids with language codes, so either of the two reasons is accepted.
        EXPECT_TRUE(err_.find("may hold only letters") != std::string::npos ||
                    err_.find("holds an invalid language code") != std::string::npos)
            << err_;
    }
}

// The text stops inside a tag and is not well-formed XML. The parser reports this with the full
// path and returns an empty product instead of throwing.
TEST_F(OemDeltaParserTest, UnreadableFileGivesTheEmptyResult) {
    const auto [product, patch] = parse("<oem name='Acme'><cloneProduct");
    EXPECT_FALSE(product);
    EXPECT_NE(err_.find("[Error] The OEM description could not be read : C:\\oem\\oem.xml\n"), std::string::npos) << err_;
}

// Calls the rule and the id builders directly, so no file or fixture is needed. A name starts with
// a letter and may go on with letters, digits, "_" and ".". A dash is refused, being the separator
// inside ids, and so is ".patch": a product named acme.patch would get the id that the patch of
// acme gets.
TEST(OemNamesAndIds, NameRuleAndIdBuilders) {
    const struct {
        const wchar_t* name;
        bool valid;
    } names[] = {{L"Acme", true},   {L"A_c.m3", true}, {L"1acme", false}, {L"_acme", false},
                 {L".acme", false}, {L"ac-me", false}, {L"ac me", false}, {L"acme.patch", false},
                 {L"", false}};
    for (const auto& n : names) {
        // Copies each wide character into a char, which is enough for a label because the names in
        // the table are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(n.name, n.name + wcslen(n.name)));
        // Captures the messages a refused name prints, to keep them out of the test output. The
        // check inside is a non-fatal EXPECT; a fatal one would only leave the lambda.
        captureConsole([&] { EXPECT_EQ(isValidOemName(n.name), n.valid); });
    }
    EXPECT_EQ(makeOemProductId(L"abc.server-4.0-core-32", L"Acme"), L"product.acme-4.0-core-32");
    // The name part "abc.serverpatch" ends in "patch", and that alone adds ".patch" to the result;
    // no flag is passed as it is for arp ids.
    EXPECT_EQ(makeOemProductId(L"abc.serverpatch-4.0-core-32", L"Acme"), L"product.acme.patch-4.0-core-32");
    // A delta made from the name alone is enough for the builders below.
    OemDelta delta(L"Acme");
    EXPECT_EQ(makeOemArpDUId(delta, L"xyz.arp-4.0-core", false), L"product.acme.arp-4.0-core");
    // The marker is found whatever its case and written in lower case. The flag puts ".patch"
    // between the OEM name and "arp".
    EXPECT_EQ(makeOemArpDUId(delta, L"xyz.ARP-4.0-core", true), L"product.acme.patch.arp-4.0-core");
    // An id without "arp" gives an empty string, not an error, so a caller has to test the result
    // before using it.
    EXPECT_EQ(makeOemArpDUId(delta, L"xyz.entry-4.0-core", false), L"");
    // What follows the marker is kept: "xyz." is replaced, while "Shortcut.menu-4.0-core" survives
    // in lower case.
    EXPECT_EQ(makeOemShortcutDUId(delta, L"xyz.Shortcut.menu-4.0-core"), L"product.acme.shortcut.menu-4.0-core");
    EXPECT_EQ(makeOemShortcutDUId(delta, L"xyz.link-4.0-core"), L"");
}

using OemRecordsDeathTest = XmlFilesTest;

// The parser turns an empty id into a refusal before a record is made, so these assertions concern
// code that builds the records directly.
TEST_F(OemRecordsDeathTest, EmptyFeatureOrDialogIdIsAnAssertion) {
    // The statement runs in a child process that must die, and the text is matched as a pattern
    // against its error output.
    EXPECT_DEATH(RemoveFeature(L""), "RemoveFeature: id is empty");
    EXPECT_DEATH(RemoveDialogRef(L""), "RemoveDialogRef: id is empty");
}
