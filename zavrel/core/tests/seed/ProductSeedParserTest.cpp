// ProductSeedParserTest.cpp — reading product.seed.xml and its companion productsequences.xml:
// product attributes, properties and reserved ids, the placeholder rules of root product
// sequences, the engine's own declarations and the structural breaches.
#include "seed/PropertyDeclarationRef.h"
#include <zavrel/core/seed/ProductSeedParser.h>

#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/seed/IProductSequence.h>
#include <zavrel/core/seed/IValidatorDeclaration.h>

#include "SeedPackageFixture.h"
#include "seed/SeedXml.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace seedtest;

namespace {

// A complete product element without variant, true64 or sizeInCache, so that a test can insert
// these without writing an attribute twice. The id has capitals on purpose, to show that the
// reader lowers them.
const std::string kProduct =
    R"(<product id="Quenex.Reports-4.0-core-nu" type="core" revision="4.0.1.0" defaultObjectModel="64"
                productShortName="reports" installiverseId="quenex.suite-4.0" schemaVersion="4"
                minimumZavrelVersion="4.0.0.0"><feature id="root"/></product>)";

std::string seedOf(const std::string& children) { return "<productSeed>" + children + "</productSeed>"; }

// Three empty sequences, the number that lets a companion file supply the real ones. The middle
// one holds blanks and an XML comment, which must still count as empty.
const std::string kPlaceholders = "<productSequence/><productSequence> <!-- empty --> </productSequence><productSequence/>";

// Holds two sequences where the placeholders are three, and a library for "Welcome" that differs
// from the one in the seed, so a test can tell which file a result came from.
const std::string kCompanion = R"(<productSequences>
    <properties/>
    <dialogDeclaration2 id="Welcome"><source name="Frollin.dll" type="sharedlib"/></dialogDeclaration2>
    <validatorDeclaration id="V" severity="warn"><source name="Graxen.dll" type="sharedlib"/></validatorDeclaration>
    <productSequence><property id="a" value="1"/></productSequence>
    <productSequence/>
  </productSequences>)";

// Each read goes to the same folder of the emulated drive, so files written earlier in a test are
// still there for the next read.
class ProductSeedParserTest : public SeedPackageFixture {
protected:
    /// Writes the seed (and the companion file when given) to C:\product\ and reads it.
    std::shared_ptr<InstallModel::IProduct> read(const std::string& seed, const std::string& companion = "") {
        // An empty companion text writes nothing and also removes nothing: a productsequences.xml
        // from an earlier read stays in force until the test deletes it.
        if (!companion.empty()) writeSeed(L"product\\productsequences.xml", companion);
        return GetProductModel(writeSeed(L"product\\product.seed.xml", seed));
    }
};

}  // namespace

TEST_F(ProductSeedParserTest, ReadsTheProductElement) {
    const auto product = read(seedOf(kProduct + kPlaceholders));
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->getId().w_str(), L"quenex.reports-4.0-core-nu,4.0.1.0");
    EXPECT_EQ(product->getType(), L"core");
    EXPECT_EQ(product->getRevision(), L"4.0.1.0");
    EXPECT_EQ(product->getDefaultObjectModel(), L"64");
    EXPECT_EQ(product->getProductShortName(), L"reports");
    // The seed names no product type, which reads as an empty text.
    EXPECT_EQ(product->getProductType(), L"");
    EXPECT_EQ(product->getInstalliverseId(), L"quenex.suite-4.0");
    EXPECT_EQ(product->getSchemaVersion(), L"4");
    EXPECT_EQ(product->getMinimumZavrelVersion(), L"4.0.0.0");
    EXPECT_EQ(product->getRootFeature()->getId(), L"root");

    struct Case {
        const char* name;
        const char* extra;
        std::wstring variant;
        bool true64;
        std::int64_t sizeInCache;
    };
    // The defaults are variant "0", not true64, and size -1 for unknown. An empty variant counts
    // as absent, and true64 needs exactly "yes" in lower case. The two large sizes guard against
    // 32-bit storage: 2147483648 is one above the signed 32-bit maximum, and 5368709120 cut to 32
    // bits would come out as 1073741824.
    const Case cases[] = {
        {"absent optional attributes", "", L"0", false, -1},
        {"empty variant", R"(variant="")", L"0", false, -1},
        {"given values", R"(variant="2" true64="yes" sizeInCache="4096")", L"2", true, 4096},
        {"true64 with a capital", R"(true64="Yes")", L"0", false, -1},
        {"size not a number", R"(sizeInCache="lots")", L"0", false, -1},
        {"2 GiB exactly is kept", R"(sizeInCache="2147483648")", L"0", false, 2147483648LL},
        {"5 GiB is kept", R"(sizeInCache="5368709120")", L"0", false, 5368709120LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string product = kProduct;
        // Inserts the extra attributes right after the tag name, at offset 8, with a space before
        // them: <product variant="2" ... id="...". An empty extra adds only a blank, which XML
        // ignores.
        product.insert(std::string("<product").size(), std::string(" ") + c.extra);
        // The local variable hides the fixture's method of the same name, hence the explicit this.
        const auto read = this->read(seedOf(product + kPlaceholders));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getVariant(), c.variant);
        EXPECT_EQ(read->getIsTrue64BitProduct(), c.true64);
        EXPECT_EQ(read->getSizeInCache(), c.sizeInCache);
    }
}

TEST_F(ProductSeedParserTest, PropertiesEndWithTheEngineDeclarations) {
    testsupport::LogCapture log;
    // Mixes what is accepted (a declaration and two references) with what is only reported (two
    // property elements and an unknown element), so one read shows that the reports do not stop
    // the rest from being taken.
    const auto product = read(seedOf(kProduct + kPlaceholders + R"(
        <properties>
          <propertyDeclaration id="ServerPort" defaultValue="6400"/>
          <property id="a" value="1"/>
          <propertyDeclarationRef id="reports.server-4.0-core$ServerName" hidden="yes"/>
          <propertyDeclarationRef id="FEATURES"/>
          <property id="b" value="2"/>
          <declaration/>
        </properties>)"));
    ASSERT_NE(product, nullptr);
    const auto& declarations = *product->getPropertyDeclarations();
    // One declaration comes from the seed and seven from the engine, appended after it.
    ASSERT_EQ(declarations.size(), 8u);
    EXPECT_EQ(*declarations[0]->getId(), L"ServerPort");
    struct BuiltIn {
        const wchar_t* id;
        const wchar_t* description;
        const wchar_t* defaultValue;  // nullptr: none
    };
    // Five of the seven share this description, the message dialog texts included; the other two
    // have an empty one and no default value.
    const wchar_t* languagePacks = L"#property.SelectedLanguagePacks.description#";
    const BuiltIn builtIns[] = {
        {L"features", L"", nullptr},          {L"SelectedLanguagePacks", languagePacks, L""},
        {L"dialogargument", L"", nullptr},    {L"MSGDLG_TITLE", languagePacks, L""},
        {L"MSGDLG_SUBTITLE", languagePacks, L""}, {L"MSGDLG_TEXT", languagePacks, L""},
        {L"MSGDLG_FOOTER", languagePacks, L""},
    };
    // Index 0 is the seed's own ServerPort, so entry i of the table is compared with declaration i
    // + 1: "features" with declarations[1], "MSGDLG_FOOTER" with declarations[7].
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const auto& declaration = declarations[i + 1];
        EXPECT_EQ(*declaration->getId(), builtIns[i].id);
        EXPECT_EQ(textOf(declaration->getHidden()), L"");
        EXPECT_EQ(textOf(declaration->getIsMutable()), L"");
        EXPECT_EQ(textOf(declaration->getLocal()), L"");
        EXPECT_EQ(textOf(declaration->getDescription()), builtIns[i].description);
        // A missing default and an empty one are different results: textOf shows a null as
        // "<null>", so the two cannot be mistaken for each other here.
        EXPECT_EQ(textOf(declaration->getDefaultValue()), builtIns[i].defaultValue ? builtIns[i].defaultValue : L"<null>");
    }

    const auto& refs = *product->getPropertyDeclarationRefs();
    ASSERT_EQ(refs.size(), 2u);  // a reserved id is fine on a ref
    EXPECT_EQ(*refs[0]->getId(), L"reports.server-4.0-core$ServerName");
    EXPECT_EQ(textOf(refs[0]->getHidden()), L"yes");
    // An attribute left out of a reference stays null, where the engine's declarations above have
    // empty texts for hidden, mutable and local.
    EXPECT_EQ(refs[0]->getDefaultValue(), nullptr);

    const auto errors = log.errors();
    // The seed has two property elements, a and b, but the message is expected once.
    EXPECT_EQ(countContaining(errors, "unsupported 'property' element"), 1);
    // An unknown element below 'properties' is logged and skipped, while one directly below the
    // root is refused, as the breach cases show.
    EXPECT_TRUE(contains(errors, "GetProductModel(): unrecognized element under top-level element 'properties': declaration"));
}

// The blocks share one product folder and depend on their order: the first and third leave a
// companion file behind, which the second and fourth delete before they read.
TEST_F(ProductSeedParserTest, RootProductSequencesFollowThePlaceholderRules) {
    {
        SCOPED_TRACE("three placeholders and a companion file: the companion's sequences and declarations");
        testsupport::LogCapture log;
        // "Welcome" is declared in both files. The companion's declaration wins, so the library is
        // Frollin.dll and not Old.dll, and the duplicate is logged.
        const auto product = read(
            seedOf(kProduct + R"(<dialogDeclaration2 id="Welcome"><source name="Old.dll" type="sharedlib"/></dialogDeclaration2>)" +
                   kPlaceholders),
            kCompanion);
        ASSERT_NE(product, nullptr);
        const auto& sequences = *product->getRootProductSequences();
        // The companion's two sequences take the place of all three placeholders; the counts need
        // not match.
        ASSERT_EQ(sequences.size(), 2u);
        EXPECT_EQ(sequences[0]->getChildElements()->size(), 1u);
        EXPECT_EQ(*product->getDialogDeclarations2()->at(L"Welcome")->getSourceName(), L"Frollin.dll");
        EXPECT_EQ(product->getValidatorDeclarations()->count(L"V"), 1u);
        EXPECT_TRUE(contains(log.errors(), "Multiple dialog declarations V2 found with id: Welcome"));
    }
    {
        SCOPED_TRACE("three placeholders and no companion file: three empty sequences");
        // The companion of the block before would otherwise be read again and give two sequences
        // instead of three.
        std::filesystem::remove(drive() / "product" / "productsequences.xml");
        const auto product = read(seedOf(kProduct + kPlaceholders));
        ASSERT_NE(product, nullptr);
        ASSERT_EQ(product->getRootProductSequences()->size(), 3u);
        for (const auto& sequence : *product->getRootProductSequences()) EXPECT_TRUE(sequence->getChildElements()->empty());
    }
    {
        SCOPED_TRACE("two placeholders and a companion file: the companion is not read");
        // With two placeholders the file is left alone even though it exists. The empty dialog map
        // shows that its declarations are not taken either, not just its sequences.
        const auto product = read(seedOf(kProduct + "<productSequence/><productSequence/>"), kCompanion);
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(product->getRootProductSequences()->size(), 2u);
        EXPECT_TRUE(product->getDialogDeclarations2()->empty());
    }
    {
        SCOPED_TRACE("inline sequences without a companion file");
        std::filesystem::remove(drive() / "product" / "productsequences.xml");
        // Sequences with content need not be three; a single one is enough.
        const auto product = read(seedOf(kProduct + R"(<productSequence><property id="x" value="1"/></productSequence>)"));
        ASSERT_NE(product, nullptr);
        ASSERT_EQ(product->getRootProductSequences()->size(), 1u);
        EXPECT_EQ(product->getRootProductSequences()->at(0)->getChildElements()->size(), 1u);
    }
}

TEST_F(ProductSeedParserTest, DeclarationsAndRepairs) {
    testsupport::LogCapture log;
    // The product element comes after the declarations, so the reader may not depend on it being
    // first. It also has no feature, which is one of the two faults repaired here.
    const auto product = read(seedOf(R"(
        <validatorDeclaration id="V" severity="block"><source name="First.dll" type="sharedlib"/></validatorDeclaration>
        <validatorDeclaration id="V" severity="block"><source name="Second.dll" type="sharedlib"/></validatorDeclaration>
        <actionDeclaration id="A"><source name="Plenko.dll" type="sharedlib"/></actionDeclaration>
        <prerequisite id="os" reason="r"><condition property="x" value="1"/></prerequisite>
        <dialogDeclaration id="D"/>
        <product id="p-4.0-core-nu" type="core" revision="1" defaultObjectModel="nu" productShortName="p"
                 installiverseId="i" schemaVersion="4" minimumZavrelVersion="4.0"/>)" + kPlaceholders));
    ASSERT_NE(product, nullptr);
    // Of two validators with one id the later replaces the earlier, and the clash is logged once.
    EXPECT_EQ(*product->getValidatorDeclarations()->at(L"V")->getSourceName(), L"Second.dll");
    // The source element names no folder, so the folder of the seed file is used, with its closing
    // backslash.
    EXPECT_EQ(*product->getActionDeclarations()->at(0)->getSourceDir(), L"C:\\product\\");
    EXPECT_EQ(product->getPrerequisites()->size(), 1u);
    EXPECT_EQ(product->getDialogDeclarations()->count(L"D"), 1u);
    // Without a feature element the product still gets a root feature, with an empty id and no
    // children, so callers need not expect null. The error below is the only sign of the repair.
    EXPECT_TRUE(product->getRootFeature()->getChildFeatures()->empty());
    EXPECT_EQ(product->getRootFeature()->getId(), L"");
    const auto errors = log.errors();
    EXPECT_EQ(countContaining(errors, "Multiple validator declarations"), 1);
    EXPECT_TRUE(contains(errors, "Product seed file has no root feature."));
}

TEST_F(ProductSeedParserTest, SizesInCacheThatAreDroppedAreLogged) {
    struct Case { const char* name; const char* value; std::string error; };
    // The first value has 20 digits and exceeds the 64-bit maximum of 9223372036854775807. The
    // second parses, but -1 is also what an absent size reads as, so only the log line shows that
    // it was dropped.
    const Case cases[] = {
        {"beyond 64 bits", "99999999999999999999",
         "Product seed file C:\\product\\product.seed.xml - can't parse sizeInCache attribute of element product.  "
         "Specified as: 99999999999999999999"},
        {"negative", "-1",
         "Product seed file C:\\product\\product.seed.xml - negative sizeInCache attribute of element product.  "
         "Specified as: -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps the log of the case before out of the exact comparison
        // below, which allows one error and no other.
        testsupport::LogCapture log;
        std::string product = kProduct;
        product.insert(std::string("<product").size(), std::string(" sizeInCache=\"") + c.value + "\"");
        const auto read = this->read(seedOf(product + kPlaceholders));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getSizeInCache(), -1);
        EXPECT_EQ(log.errors(), std::vector<std::string>{c.error});
    }
}

TEST_F(ProductSeedParserTest, SeedsThatCannotBeReadGiveNoProduct) {
    testsupport::LogCapture log;
    // The root name differs from productSeed only in the case of one letter, which is enough to
    // reject it. A wrong root and a missing file both give null and a log line, not an exception.
    EXPECT_EQ(read("<productseed/>"), nullptr);
    EXPECT_EQ(GetProductModel(L"C:\\missing\\product.seed.xml"), nullptr);
    EXPECT_TRUE(contains(log.errors(), "does not have a root named 'productSeed'"));
    EXPECT_TRUE(contains(log.errors(), "Could not open file C:\\missing\\product.seed.xml"));
}

using ProductSeedParserDeathTest = ProductSeedParserTest;

TEST_F(ProductSeedParserTest, BreachesAreRefusedWithFileAndLine) {
    struct Case {
        const char* name;
        std::string seed;
        std::string companion;  // written when not empty; "broken" writes a file that does not load
        std::string expected;
    };
    // Each case starts from a product element and adds one breach. Reserved ids are matched
    // without regard to case, and the message need not use the seed's spelling: "FEATURES" is
    // reported as "features", "msgdlg_footer" as "MSGDLG_FOOTER". In the last two cases the
    // location ends in :1, the line on which the product element starts, although its attributes
    // run on to a second line.
    const Case cases[] = {
        {"companion file exists but does not load", seedOf(kProduct + kPlaceholders), "broken",
         "The product sequences file C:\\product\\productsequences.xml exists but could not be loaded."},
        {"inline sequence next to a companion file",
         seedOf(kProduct + R"(<productSequence><property id="x" value="1"/></productSequence>)"), kCompanion,
         "Cannot have non-empty product sequence nodes AND a productsequences.xml document at the same time."},
        {"condition on an inline root sequence",
         seedOf(kProduct + R"(<productSequence><condition property="a"/><property id="x" value="1"/></productSequence>)"), "",
         "Conditions are not allowed on root product sequences."},
        {"fourth placeholder", seedOf(kProduct + kPlaceholders + "<productSequence/>"), "", "Too many ProductSequence nodes."},
        {"reserved id in capitals", seedOf(kProduct + R"(<properties><propertyDeclaration id="FEATURES"/></properties>)"), "",
         "Property Declaration with id \"features\" is disallowed at product level."},
        {"reserved dialog argument", seedOf(kProduct + R"(<properties><propertyDeclaration id="DialogArgument"/></properties>)"), "",
         "Property Declaration with id \"DialogArgument\" is disallowed at product level."},
        {"reserved message key", seedOf(kProduct + R"(<properties><propertyDeclaration id="msgdlg_footer"/></properties>)"), "",
         "Property Declaration with id \"MSGDLG_FOOTER\" is disallowed at product level."},
        {"prerequisite with ref on the product", seedOf(kProduct + R"(<prerequisite ref="p"/>)"), "",
         "Prerequisites with ref attributes are only allowed on features."},
        {"unknown root element", seedOf(kProduct + "<Product/>"), "",
         "GetProductModel(): unrecognized element under root element 'productSeed': Product"},
        {"missing required attribute", seedOf(R"(<product id="p-4.0-core-nu" revision="1" defaultObjectModel="nu"
             productShortName="p" installiverseId="i" schemaVersion="4" minimumZavrelVersion="4.0"/>)"), "",
         "element 'product' has no 'type' attribute, or an empty one @ C:\\product\\product.seed.xml:1"},
        {"invalid default object model", seedOf(R"(<product id="p-4.0-core-nu" type="core" revision="1" defaultObjectModel="64bit"
             productShortName="p" installiverseId="i" schemaVersion="4" minimumZavrelVersion="4.0"/>)"), "",
         "element 'product' has an invalid 'defaultObjectModel': 64bit @ C:\\product\\product.seed.xml:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the companion left by an earlier case, which would otherwise change the outcome
        // of a case that has none. Removing a file that is not there is no error.
        std::filesystem::remove(drive() / "product" / "productsequences.xml");
        if (c.companion == "broken") {
            // The inner productSequence is never closed, so the text is not well-formed XML: the
            // file exists but cannot be loaded.
            writeSeed(L"product\\productsequences.xml", "<productSequences><productSequence></productSequences>");
        } else if (!c.companion.empty()) {
            writeSeed(L"product\\productsequences.xml", c.companion);
        }
        // The seed is written outside the check, so only the read itself can supply the expected
        // refusal.
        const std::wstring path = writeSeed(L"product\\product.seed.xml", c.seed);
        EXPECT_SEED_REFUSED((void)GetProductModel(path), c.expected);
    }
}
