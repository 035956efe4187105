// ProductSequenceReaderTest.cpp — reading product sequences, branches and page references,
// and the content of productsequences.xml.
#include <zavrel/core/model/IPropertyElement.h>
#include "seed/ProductSeedReaders.h"
#include "seed/ProductSequence.h"
#include "seed/SeedFiles.h"
#include "seed/ValidatorDeclaration.h"
#include <zavrel/shared/XmlHelpers.h>

#include "SeedXml.h"
#include <LogCapture.h>

#include <TempSystemRoot.h>
#include <gtest/gtest.h>

using namespace seedtest;
using namespace InstallModel;

namespace {

// Exercises the readers of product sequences from two sides. Some tests parse a snippet and hand
// its root element straight to a reader, then inspect the model that comes back; others write a
// whole file under a temporary system root and let the file reader fill a product's sequences,
// dialogs and validators. Bad input is sorted by outcome: a logged error with reading carried on,
// a false result with nothing added, a refusal with a message, or an assertion when the caller
// passes the wrong element.
std::shared_ptr<IProductSequence> readSequence(const std::string& xml) {
    SeedXml seed(xml);
    return GetProductSequence(seed.root());
}

/// A product's collections that productsequences.xml fills.
struct ProductCollections {
    // The three collections exist before any read, because the reader adds to the lists it is
    // handed. A test can therefore put entries in first and see how the file's content meets them.
    std::shared_ptr<ProductSequenceList> sequences = std::make_shared<ProductSequenceList>();
    std::shared_ptr<DialogDeclaration2Map> dialogs = std::make_shared<DialogDeclaration2Map>();
    std::shared_ptr<ValidatorDeclarationMap> validators = std::make_shared<ValidatorDeclarationMap>();

    // Passes the collections by shared pointer, so what was read is found in the members
    // afterwards. The result only tells whether the file could be read: duplicate declarations
    // still give true, a file that does not parse or has another root gives false.
    bool read(const std::wstring& path) {
        return ReadProductSequencesFile(path, sequences, ProductSourceDU(), dialogs, validators);
    }
};

// The path as the reader sees it. It has to name the same file that writeSequencesFile creates,
// where drive C: is the folder drives/c under the temporary root. The expected error texts repeat
// this path too.
const wchar_t* const kSequencesPath = L"C:\\pkg\\product\\productsequences.xml";

void writeSequencesFile(const testsupport::TempSystemRoot& root, const std::string& xml) {
    testsupport::writeFile(root.path() / "drives" / "c" / "pkg" / "product" / "productsequences.xml", xml);
}

}  // namespace

TEST(SeedProductSequenceReaderTest, ChildrenInDocumentOrderAndTheCondition) {
    auto sequence = readSequence(R"(
        <productSequence>
          <dialogRef2 id="DlgWelcome"/>
          <condition property="Mode" value="new"/>
          <action id="Detect"/>
          <property id="Seen" value="1"/>
          <dialogRef id="DlgOld" argument="x"/>
          <branch/>
        </productSequence>)");
    EXPECT_EQ(sequence->GetType(), SeedElementType::ProductSequence);
    // The condition is taken out of the children: the snippet has six child elements, and the list
    // below holds five.
    ASSERT_NE(sequence->GetCondition(), nullptr);
    EXPECT_EQ(textOf(sequence->GetCondition()->getValue()), L"new");
    const auto children = sequence->getChildElements();
    ASSERT_EQ(children->size(), 5u);
    // Document order with the condition left out, so the action, third in the snippet, stands at
    // index 1.
    const SeedElementType kinds[] = {SeedElementType::DialogRef2, SeedElementType::ActionRef,
                                     SeedElementType::PropertyElement, SeedElementType::DialogRef,
                                     SeedElementType::Branch};
    for (std::size_t i = 0; i < children->size(); ++i) EXPECT_EQ(children->at(i)->GetType(), kinds[i]) << i;
    // Actions and property settings of a product sequence belong to the product.
    EXPECT_EQ(std::dynamic_pointer_cast<IActionRef>(children->at(1))->getSourceDU(), ProductSourceDU());
    EXPECT_EQ(std::dynamic_pointer_cast<IPropertyElement>(children->at(2))->getSourceDU(), ProductSourceDU());
    // The product's own source id is an empty one, so the two comparisons above show that action
    // and property carry that empty id and not the id of some deployment unit.
    EXPECT_TRUE(ProductSourceDU()->IsEmpty());
    EXPECT_TRUE(std::dynamic_pointer_cast<IBranch>(children->at(4))->getChildElements()->empty());
    // A fresh list on every call.
    EXPECT_NE(sequence->getChildElements(), children);
}

TEST(SeedProductSequenceReaderTest, NestedSequenceBecomesABranchOfOne) {
    auto sequence = readSequence(R"(
        <productSequence>
          <productSequence><condition property="a"/><action id="x"/></productSequence>
        </productSequence>)");
    // The condition written in the inner sequence must stay there and not move up to the outer
    // one.
    EXPECT_EQ(sequence->GetCondition(), nullptr);
    const auto children = sequence->getChildElements();
    ASSERT_EQ(children->size(), 1u);
    auto branch = std::dynamic_pointer_cast<IBranch>(children->at(0));
    ASSERT_NE(branch, nullptr);
    // The reader wraps a directly nested sequence in a branch with a single alternative, so the
    // condition and the action are found two levels down: branch first, then sequence.
    const auto alternatives = branch->getChildElements();
    ASSERT_EQ(alternatives->size(), 1u);
    auto nested = std::dynamic_pointer_cast<IProductSequence>(alternatives->at(0));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(textOf(nested->GetCondition()->getProperty()), L"a");
    EXPECT_EQ(nested->getChildElements()->size(), 1u);
}

TEST(SeedProductSequenceReaderTest, BranchHoldsItsAlternativesInOrder) {
    // The XML comment between the two alternatives must not count as a child, which is why two are
    // expected and not three.
    SeedXml seed(R"(<branch><productSequence><condition property="first"/></productSequence><!-- c --><productSequence/></branch>)");
    auto branch = GetBranch(seed.root());
    EXPECT_EQ(branch->GetType(), SeedElementType::Branch);
    const auto alternatives = branch->getChildElements();
    ASSERT_EQ(alternatives->size(), 2u);
    // Only the first alternative has a condition, so its presence and then its absence prove the
    // order.
    EXPECT_NE(std::dynamic_pointer_cast<IProductSequence>(alternatives->at(0))->GetCondition(), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<IProductSequence>(alternatives->at(1))->GetCondition(), nullptr);
}

TEST(SeedProductSequenceReaderTest, PageReferences) {
    SeedXml old(R"(<dialogRef id="DlgLicense"/>)");
    auto dialogRef = GetDialogRef(old.root());
    EXPECT_EQ(*dialogRef->getId(), L"DlgLicense");
    EXPECT_EQ(dialogRef->getArgument(), nullptr);

    // Started before both dialogRef2 reads, so that the single check at the end covers the pair:
    // "no" logs one error, "false" logs none.
    testsupport::LogCapture log;
    SeedXml seed(R"(
        <dialogRef2 id="" validate="no">
          <arg name="title" value="#t#"/>
          <validatorRef id="v"/>
          <output id="choice" property="Choice"/>
        </dialogRef2>)");
    auto page = GetDialogRef2(seed.root());
    // An id that is written but empty is accepted; one that is missing is refused, as the table of
    // breaches shows.
    EXPECT_EQ(*page->getId(), L"");
    // The invalid value is reported but still kept as written, not replaced by a default.
    EXPECT_EQ(textOf(page->getValidate()), L"no");
    EXPECT_EQ(*page->getArgs()->at(0)->getName(), L"title");
    EXPECT_EQ(*page->getValidators()->at(0)->getId(), L"v");
    EXPECT_EQ(*page->getOutputs()->at(0)->getProperty(), L"Choice");

    SeedXml quiet(R"(<dialogRef2 id="p" validate="false"/>)");
    auto unvalidated = GetDialogRef2(quiet.root());
    EXPECT_EQ(textOf(unvalidated->getValidate()), L"false");
    // Absent outputs give a null pointer while absent args give an empty list, so callers must
    // test the outputs before using them.
    EXPECT_EQ(unvalidated->getOutputs(), nullptr);
    EXPECT_TRUE(unvalidated->getArgs()->empty());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Dialog validate attribute contains invalid characters no"});
}

TEST(SeedProductSequencesFileTest, FillsTheProductCollections) {
    testsupport::TempSystemRoot root;
    writeSequencesFile(root, R"(<?xml version="1.0" encoding="utf-8"?>
<productSequences>
  <properties><property id="ignored" value="1"/></properties>
  <productSequence><property id="Phase" value="1"/></productSequence>
  <validatorDeclaration id="V" severity="block"><source name="Graxen.dll" type="sharedlib"/></validatorDeclaration>
  <dialogDeclaration2 id="DlgA"><source name="LxDialogs.dll" type="sharedlib"/></dialogDeclaration2>
  <productSequence/>
  <productSequence><dialogRef2 id="DlgA"/></productSequence>
</productSequences>)");
    ProductCollections product;
    // A declaration the product seed made earlier under the same id is replaced.
    SeedXml earlier(R"(<dialogDeclaration2 id="DlgA"><source name="Old.dll" type="sharedlib"/></dialogDeclaration2>)");
    (*product.dialogs)[L"DlgA"] = GetDialogDeclaration2(ProductSourceDU(), earlier.root());

    // Capture starts after the earlier declaration is in place, so the log holds only what reading
    // the file reports.
    testsupport::LogCapture log;
    ASSERT_TRUE(product.read(kSequencesPath));
    // Only the direct productSequence children count, whatever stands between them. Their child
    // counts of 1, 0 and 1 then show that file order is kept.
    ASSERT_EQ(product.sequences->size(), 3u);
    EXPECT_EQ(product.sequences->at(0)->getChildElements()->size(), 1u);
    EXPECT_TRUE(product.sequences->at(1)->getChildElements()->empty());
    EXPECT_EQ(product.sequences->at(2)->getChildElements()->at(0)->GetType(), SeedElementType::DialogRef2);
    // The size stays at one because the file's DlgA takes the place of the earlier entry, which
    // the source name LxDialogs.dll confirms.
    ASSERT_EQ(product.dialogs->size(), 1u);
    EXPECT_EQ(*product.dialogs->at(L"DlgA")->getSourceName(), L"LxDialogs.dll");
    EXPECT_EQ(product.dialogs->at(L"DlgA")->getSourceDU(), ProductSourceDU());
    EXPECT_EQ(product.validators->count(L"V"), 1u);
    // Compares the complete log, so the ignored properties element must not leave a message
    // either.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[C:\\pkg\\product\\productsequences.xml] Error: Multiple dialog "
                                                    "declarations V2 found with id: DlgA"});
}

TEST(SeedProductSequencesFileTest, DuplicateValidatorDeclarationKeepsTheLaterOne) {
    testsupport::TempSystemRoot root;
    writeSequencesFile(root, R"(<productSequences>
  <validatorDeclaration id="V" severity="block"><source name="First.dll" type="sharedlib"/></validatorDeclaration>
  <validatorDeclaration id="V" severity="warn"><source name="Second.dll" type="sharedlib"/></validatorDeclaration>
</productSequences>)");
    ProductCollections product;
    testsupport::LogCapture log;
    ASSERT_TRUE(product.read(kSequencesPath));
    // Both declarations use the key V, so one entry remains, and Second.dll shows that the later
    // one won.
    EXPECT_EQ(*product.validators->at(L"V")->getSourceName(), L"Second.dll");
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Multiple validator declarations found with id: V"});
}

TEST(SeedProductSequencesFileTest, MalformedFilesAddNothing) {
    struct Case {
        const char* name;
        const char* xml;
        const char* expectedError;
    };
    const Case cases[] = {
        {"mismatched closing tag",
         "<productSequences>\n<productSequence>\n<action id=\"a\"></productSequence>\n</action>\n</productSequences>",
         "Parse error in file C:\\pkg\\product\\productsequences.xml, line: 3"},
        {"unclosed element", "<productSequences>\n<productSequence>\n<action id=\"a\"/>\n",
         "Parse error in file C:\\pkg\\product\\productsequences.xml, line: "},
        {"another root", "<productSeed><productSequence/></productSeed>",
         "This file 'C:\\pkg\\product\\productsequences.xml' does not have a root named 'productSequences'"},
    };
    // Each case gets its own root, collections and log, so nothing left by one case can satisfy or
    // spoil the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempSystemRoot root;
        writeSequencesFile(root, c.xml);
        ProductCollections product;
        testsupport::LogCapture log;
        EXPECT_FALSE(product.read(kSequencesPath));
        // The first two texts open a productSequence before they break, and still no partial
        // result may reach the product.
        EXPECT_TRUE(product.sequences->empty());
        EXPECT_TRUE(product.dialogs->empty());
        EXPECT_EQ(countLines(log.errors(), c.expectedError), 1);
    }

    // A document that did not load is passed over.
    ProductCollections product;
    // A default-constructed document has no root element; the call must return without touching
    // the collections.
    AddProductSequencesDocument(LoadedXmlDocument{}, product.sequences, ProductSourceDU(), product.dialogs,
                                product.validators);
    EXPECT_TRUE(product.sequences->empty());
}

TEST(SeedProductSequenceElementsTest, ClassesCopyTheListsTheyAreGiven) {
    auto children = std::make_shared<SeedElementList>();
    ProductSequence sequence(children, nullptr);
    // Added to the caller's list after construction. The sequence must still be empty, which shows
    // that it holds its own copy and not the shared list.
    children->push_back(readSequence("<productSequence/>"));
    EXPECT_TRUE(sequence.getChildElements()->empty());
}

TEST(SeedProductSequenceReaderTest, BreachesAreRefused) {
    // Every snippet is wrapped in a productSequence, so errors in branches and page references are
    // reached through the same entry point, as they would be in a real sequence.
    const BreachCase cases[] = {
        {"action inside a branch", R"(<productSequence><branch><action id="a"/></branch></productSequence>)",
         "GetBranch(): unrecognized element under root element 'branch': action"},
        {"unknown child of a sequence", R"(<productSequence><page id="a"/></productSequence>)",
         "GetProductSequence(): unrecognized element under root element 'productSequence': page"},
        {"two conditions", R"(<productSequence><condition/><condition/></productSequence>)", "a product sequence has more than one 'condition' element"},
        {"dialogRef without id", R"(<productSequence><dialogRef argument="a"/></productSequence>)",
         "GetDialogRef(): dialog ref element has no id."},
        {"dialogRef2 without id", R"(<productSequence><dialogRef2/></productSequence>)", "element 'dialogRef2' has no 'id' attribute"},
        {"dialogRef2 with an unnamed output", R"(<productSequence><dialogRef2 id="d"><output/></dialogRef2></productSequence>)",
         "an unnamed 'output' element is only allowed in a declaration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SEED_REFUSED(
            readSequence(c.xml),
            c.expected);
    }
}

TEST(SeedProductSequenceReaderDeathTest, WrongElementIsAFaultOfTheCaller) {
    // The names differ by one letter: productSequences is the file's root, productSequence the
    // element this reader takes. Passing the wrong one is a caller's mistake and so ends in an
    // assertion, not in a refusal.
    EXPECT_SEED_DEATH(readSequence(R"(<productSequences/>)"),
                      literal("Assert(0 == strcmp(productSequenceElement->name(), ProductSeedStrings::productSequence))"));
}

TEST(SeedProductSequenceReaderTest, RefusalsInAFileNameTheFileAndLine) {
    testsupport::TempSystemRoot root;
    writeSequencesFile(root, "<productSequences>\n<productSequence/>\n  <productSequence><condition property=\"x\"/></productSequence>\n</productSequences>");
    EXPECT_SEED_REFUSED(
        {
            ProductCollections product;
            (void)product.read(kSequencesPath);
        },
        "Conditions are not allowed on root product sequences. @ C:\\pkg\\product\\productsequences.xml:3");
}
