// ProductSeedTransformsTest.cpp — the product-level transforms on the sample product's seed and
// sequences and on small documents that show one case each, through real files.
#include "XmlTestSupport.h"

#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/ProductSeedTransforms.h>
#include <zavrel/tools/oemparser/XmlText.h>

#include <zavrel/tools/oemparser/DomWalk.h>
#include "SourceTree.h"

using namespace OemParser;

namespace {

// Tests pass this text to load(), which writes it below the temporary root, so the transforms work
// on a copy and the sample package stays as it was.
std::string sample(const std::string& relative) {
    return testsupport::readFile(testsupport::samplePackageFolder() / "dunit" / relative);
}

// Gives one entry per element in document order, so comparing the whole list checks count and
// order as well as values.
std::vector<std::wstring> ids(xercesc::DOMDocument* document, const std::wstring& element,
                              const std::wstring& attribute = L"id") {
    return attributeValues(document, element, attribute);
}

}  // namespace

class ProductSeedTransformsTest : public XmlFilesTest {
protected:
    // The text goes through a real file before parsing. The result can be null, so tests assert it
    // before they hand the raw pointer to a transform.
    DomDocumentPtr load(const std::string& relative, const std::string& text) {
        return loadDomDocument(plant(relative, text));
    }
    // Each run replaces both texts, so a check on out_ or err_ sees only the latest call. The
    // [Trace] and [Debug] lines expected below depend on the trace level set by the base fixture.
    template <typename Call>
    void run(Call&& call) {
        auto console = captureConsole(call);
        out_ = std::move(console.out);
        err_ = std::move(console.err);
    }
    std::string out_;
    std::string err_;
};

TEST_F(ProductSeedTransformsTest, CloneProductRenamesTheMatchingProductOnly) {
    auto seed = load("p/product.seed.xml", sample("quenex.reports-4.0-core-nu/product.seed.xml"));
    auto sequences = load("p/productsequences.xml", sample("quenex.reports-4.0-core-nu/productsequences.xml"));
    ASSERT_TRUE(seed && sequences);
    CloneProductTransform transform(ResolvedID(L"quenex.reports-4.0-core-nu"), ResolvedID(L"product.acme-4.0-core-nu"));
    run([&] { transform.apply(seed.get()); });
    EXPECT_EQ(ids(seed.get(), L"product"), std::vector<std::wstring>{L"product.acme-4.0-core-nu"});
    EXPECT_NE(out_.find("[Info] Clone product: quenex.reports-4.0-core-nu. New id: product.acme-4.0-core-nu\n"),
              std::string::npos);
    // A document with no product at all gives an information line, unlike the error below, where a
    // product exists but has another id.
    run([&] { transform.apply(sequences.get()); });
    EXPECT_NE(out_.find("[Info] Unable to find any <product> nodes\n"), std::string::npos) << out_;

    CloneProductTransform other(ResolvedID(L"quenex.other-4.0-core-nu"), ResolvedID(L"product.acme-4.0-core-nu"));
    // By now the seed's only product carries the new id, so quenex.other matches nothing and that
    // id must come through unchanged.
    run([&] { other.apply(seed.get()); });
    EXPECT_EQ(err_, "[Error] No product node found with id : quenex.other-4.0-core-nu. Skipping...\n");
    EXPECT_EQ(ids(seed.get(), L"product"), std::vector<std::wstring>{L"product.acme-4.0-core-nu"});
}

TEST_F(ProductSeedTransformsTest, RemoveFeatureReportsTheTreeAndReachesAdjacentFeatures) {
    // No white space between the features: each is the next sibling of the one before.
    auto document = load("p/f.xml",
                         "<productSeed><product id='p-4.0-core-nu'><feature id='A'><feature id='B'/><feature id='C'/>"
                         "<feature id='H' display='hidden'/></feature><feature id='D'><feature id='E'><feature "
                         "id='F'/></feature></feature></product></productSeed>");
    ASSERT_TRUE(document);
    RemoveFeatureTransform transform;
    // B and C are adjacent siblings, H is hidden, F lies two levels below D, and missing matches
    // no feature. Removing B must not lose the way to C.
    for (const wchar_t* id : {L"B", L"C", L"H", L"F", L"missing"}) transform.addId(id);
    run([&] { transform.apply(document.get()); });
    EXPECT_EQ(ids(document.get(), L"feature"), (std::vector<std::wstring>{L"A", L"D", L"E"}));
    // Depth shows in the dashes: B, directly below A, has one, and F, one level deeper, has three.
    for (const char* line : {"[Debug]  +-B  [REMOVE]\n", "[Debug]  +-C  [REMOVE]\n", "[Debug]  +---F  [REMOVE]\n",
                             "[Debug] Display feature tree of p-4.0-core-nu [* = hidden feature]\n"})
        EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
    // find gives the first occurrence, so this fixes that the line marking B for removal is
    // printed before the heading of the displayed tree.
    EXPECT_LT(out_.find("+-B"), out_.find("Display feature tree"));
    EXPECT_EQ(err_,
              "[Error] Removing a hidden feature H this is not supported in the OEM xml file\n"
              "[Error] Feature missing was not found for removal\n");
    // A removed feature is not looked for in the next document.
    EXPECT_EQ(transform.pendingIds(), std::set<std::wstring>{L"missing"});
}

TEST_F(ProductSeedTransformsTest, RemoveFeatureOnTheSampleSeed) {
    auto seed = load("p/product.seed.xml", sample("quenex.reports-4.0-core-nu/product.seed.xml"));
    ASSERT_TRUE(seed);
    RemoveFeatureTransform transform;
    transform.addId(L"reports.samples");
    run([&] { transform.apply(seed.get()); });
    EXPECT_EQ(ids(seed.get(), L"feature"), (std::vector<std::wstring>{L"reports", L"reports.server"}));
    // An id without a match would be logged as an error, as in the test above, so the empty text
    // also shows that reports.samples was found.
    EXPECT_EQ(err_, "");
}

TEST_F(ProductSeedTransformsTest, DialogAndPrerequisiteRemovals) {
    auto sequences = load("p/productsequences.xml", sample("quenex.reports-4.0-core-nu/productsequences.xml"));
    auto seed = load("p/product.seed.xml", sample("quenex.reports-4.0-core-nu/product.seed.xml"));
    ASSERT_TRUE(sequences && seed);
    RemoveDialogRefTransform dialogs;
    dialogs.addId(L"ShowWelcomeScreen.dialog");
    dialogs.addId(L"ChooseInstallDir.dialog");
    // Matches nothing on purpose: err_ must still be empty below, so an unknown dialog, unlike an
    // unknown feature, is not an error.
    dialogs.addId(L"NoSuchDialog");
    run([&] { dialogs.apply(sequences.get()); });
    // The sample refers to dialogs through dialogRef2 elements; the driver test covers plain
    // dialogRef with the same transform.
    const auto left = ids(sequences.get(), L"dialogRef2");
    EXPECT_EQ(std::count(left.begin(), left.end(), L"ShowWelcomeScreen.dialog"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), L"ChooseInstallDir.dialog"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), L"SelectFeatures.dialog"), 1);
    EXPECT_NE(out_.find("[Trace] Removed dialogRef : ShowWelcomeScreen.dialog\n"), std::string::npos);
    EXPECT_EQ(err_, "");

    RemovePrerequisiteTransform prerequisites;
    prerequisites.addId(L"os.64bit");
    run([&] { prerequisites.apply(seed.get()); });
    EXPECT_EQ(ids(seed.get(), L"prerequisite"), (std::vector<std::wstring>{L"", L"samples.needserver"}));
    EXPECT_NE(out_.find("[Trace] Removed prerequisite : os.64bit\n"), std::string::npos);
}

TEST_F(ProductSeedTransformsTest, PropertyDefaultsReplacedOrReferencedInEachDocument) {
    auto seed = load("p/product.seed.xml", sample("quenex.reports-4.0-core-nu/product.seed.xml"));
    auto langPack =
        load("p/lang.xml", "<duseed><propertyDeclaration id='PreviousVersionDetected' defaultValue='1'/></duseed>");
    ASSERT_TRUE(seed && langPack);
    ReplacePropertyDefaultTransform transform;
    // The defaults are added inside run() so that errors logged while adding are captured too. The
    // first value for an id stays: true is kept and maybe is dropped.
    run([&] {
        transform.addPropertyDefault(L"PreviousVersionDetected", L"true");
        transform.addPropertyDefault(L"PreviousVersionDetected", L"maybe");
        transform.addPropertyDefault(L"AcmeEdition", L"gold");
        transform.apply(seed.get());
    });
    EXPECT_EQ(err_, "[Error] Duplicate replacePropertyDefault, id already exists : PreviousVersionDetected\n");
    // Of the seven declarations only the first has a replacement; the other six keep their empty
    // default.
    EXPECT_EQ(ids(seed.get(), L"propertyDeclaration", L"defaultValue"),
              (std::vector<std::wstring>{L"true", L"", L"", L"", L"", L"", L""}));
    // AcmeEdition has no declaration to update, so it is added as a reference behind the two
    // existing ones. The check with back() relies on that position.
    EXPECT_EQ(ids(seed.get(), L"propertyDeclarationRef"),
              (std::vector<std::wstring>{L"reports.server-4.0-core$ServerName", L"reports.server-4.0-core$ServerPort",
                                         L"AcmeEdition"}));
    EXPECT_EQ(ids(seed.get(), L"propertyDeclarationRef", L"defaultValue").back(), L"gold");
    EXPECT_NE(out_.find("[Trace] Updating propertyDeclaration id 'PreviousVersionDetected'. New value : true (was : false)\n"),
              std::string::npos) << out_;
    EXPECT_NE(out_.find("[Trace] Create new propertyDeclarationRefnode with id: AcmeEdition and value: gold\n"),
              std::string::npos);
    // The seed did not use up the defaults: the same object changes this document's value from 1
    // to true, and the absent properties node is only a debug line.
    run([&] { transform.apply(langPack.get()); });
    EXPECT_EQ(ids(langPack.get(), L"propertyDeclaration", L"defaultValue"), std::vector<std::wstring>{L"true"});
    EXPECT_NE(out_.find("[Debug] No properties node is found. It is fine when it is came from lang pack.\n"),
              std::string::npos);
}

TEST_F(ProductSeedTransformsTest, InstallDirGoesIntoTheFirstLocationActionOnly) {
    auto document = load("p/s.xml",
                         "<s><action id='Other'><arg name='x'/></action>"
                         "<action id='ProductOSDefaultInstallLocation'><arg name='Base' value='[ProgramFiles]'/></action>"
                         "<action id='ProductOSDefaultInstallLocation'/></s>");
    auto empty = load("p/e.xml", "<s/>");
    ASSERT_TRUE(document && empty);
    ReplaceInstallDirPropTransform transform(L"Acme Reports");
    run([&] { transform.apply(document.get()); });
    // Copies the list, so it does not depend on the temporary pointer. Index 0 is Other; 1 and 2
    // are the two actions that share the location id.
    const auto actions = *elementsNamed(L"action", document.get());
    const auto first = childElements(actions[1]);
    // A wrong size must end the test, because first[0] is read next. Two children mean that the
    // new arg was put in front of the existing Base.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(attributeText(first[0], L"name"), L"InstallFolderName");
    EXPECT_EQ(attributeText(first[0], L"value"), L"Acme Reports");
    EXPECT_TRUE(childElements(actions[2]).empty());
    EXPECT_EQ(childElements(actions[0]).size(), 1u);
    EXPECT_NE(out_.find("[Info] Found ProductOSDefaultInstallLocation node\n"), std::string::npos);
    run([&] { transform.apply(empty.get()); });
    EXPECT_NE(out_.find("[Info] No <action> nodes found.\n"), std::string::npos) << out_;
}

TEST_F(ProductSeedTransformsTest, TranslationsRefuseDuplicatesAndOverlapsWithAll) {
    // The cases are the same language twice, "all" after single languages, and a single language
    // after "all". Each time the last addition is refused and the earlier ones stay.
    const struct {
        std::vector<std::array<const wchar_t*, 2>> adds;  // (language, value) for the id "t"
        std::string error;
    } cases[] = {
        {{{L"de", L"A"}, {L"de", L"B"}},
         "[Error] Skipping duplicate <replaceString> id: t  lang: de. Existing value : A. Duplicate value :  B\n"},
        {{{L"de", L"A"}, {L"fr", L"C"}, {L"all", L"B"}},
         "[Error] Skipping duplicate <replaceString> with lang=\"all\" and id: t. Existing lang values : de;fr\n"},
        {{{L"all", L"B"}, {L"de", L"A"}},
         "[Error] Skipping overlapping <replaceString> id: t  lang: de. Existing value with lang=\"all\". \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ReplaceTranslationStringTransform transform;
        run([&] {
            for (const auto& [language, value] : c.adds) transform.addTranslation(L"t", language, value);
        });
        EXPECT_EQ(err_, c.error);
        // The first addition wins: A in the first two cases, and B in the third, where "all"
        // answers for de. The std::wstring makes this a comparison of text; two bare wchar_t
        // pointers would compare addresses.
        EXPECT_EQ(*transform.lookup(L"t", L"de"), c.adds.front()[0] == std::wstring(L"all") ? L"B" : L"A");
    }
}

TEST_F(ProductSeedTransformsTest, TranslationsRewriteTheUiTextFileOfTheirLanguage) {
    const std::string folder = "quenex.reports.arp-4.0-core-nu/actions/strings/";
    auto german = load("p/de.uitext.xml", sample(folder + "de.uitext.xml"));
    auto french = load("p/fr.uitext.xml", sample(folder + "fr.uitext.xml"));
    ASSERT_TRUE(german && french);
    ReplaceTranslationStringTransform transform;
    transform.addTranslation(L"arp.displayname.reports", L"de", L"Acme Berichte");
    // An entry for "all" reaches both files, while the de entry leaves the French display name as
    // it is.
    transform.addTranslation(L"arp.publisher", L"all", L"Acme");
    run([&] {
        transform.apply(german.get());
        transform.apply(french.get());
    });
    EXPECT_EQ(ids(german.get(), L"string", L"value"), (std::vector<std::wstring>{L"Acme Berichte", L"Acme"}));
    EXPECT_EQ(ids(french.get(), L"string", L"value"), (std::vector<std::wstring>{L"Quenex Rapports", L"Acme"}));
    // The log names the language of the file, fr, although the entry was added for "all".
    EXPECT_NE(out_.find("[Trace] Updating string id 'arp.publisher' for lang 'fr'. New value : Acme (was : Quenex)\n"),
              std::string::npos) << out_;
    auto noLanguage = load("p/x.xml", "<uitext><string id='a' value='b'/></uitext>");
    run([&] { transform.apply(noLanguage.get()); });
    EXPECT_EQ(err_, "[Error] Unable to find any <language> nodes.\n");
}
