// SeedParserUtilTest.cpp — the readers of properties, property declarations, features and
// instances: good seeds, repairable value errors and structural breaches.
#include <zavrel/core/model/RefID.h>
#include "seed/SeedParserUtil.h"
#include <zavrel/shared/XmlHelpers.h>

#include "SeedXml.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

using namespace seedtest;
using InstallModel::FeatureDefaultState;
using InstallModel::FeatureDisplay;

namespace {

// Runs the readers of SeedParserUtil over small XML fragments and checks three kinds of outcome:
// the model a good seed yields, the logged error and default that follow a bad value, and the
// refusal or assertion that a broken structure or a wrong call ends in. Feature and instance
// fragments go through two helpers that parse, read and then drop the document, so the returned
// model must own its texts and not point into the XML buffer. Errors are logged while reading, so
// a test that checks them creates its LogCapture before it calls a helper.
std::shared_ptr<InstallModel::IFeature> readFeature(const std::string& xml, const std::wstring& defaultObjectModel = L"32") {
    SeedXml seed(xml);
    return SeedParserUtil::GetFeature(seed.root(), defaultObjectModel, testDU());
}

// The default object model is fixed at "32", which is the value the tests below expect for
// references that name none of their own.
std::shared_ptr<IInstance> readInstance(const std::string& xml) {
    SeedXml seed(xml);
    return SeedParserUtil::GetInstance(seed.root(), L"32");
}

}  // namespace

TEST(SeedPropertyReaderTest, PropertyElementKeepsIdValueAndSourceDU) {
    const auto du = testDU();
    SeedXml seed(R"(<property id="InstallDir" value="C:\Program Files\Q"/>)");
    auto property = SeedParserUtil::getPropertyElement(seed.root(), du);
    EXPECT_EQ(*property->getId(), L"InstallDir");
    EXPECT_EQ(*property->getValue(), L"C:\\Program Files\\Q");
    // This compares the pointers, so the property has to share the very DU object it was given,
    // not an equal one.
    EXPECT_EQ(property->getSourceDU(), du);

    SeedXml empty(R"(<property id="a" value=""/>)");
    // An empty value is legal and stays a present, empty text. textOf would show "<null>" if the
    // reader had dropped it, and a missing attribute is refused altogether.
    EXPECT_EQ(textOf(SeedParserUtil::getPropertyElement(empty.root(), du)->getValue()), L"");
}

TEST(SeedPropertyReaderTest, ValuesAreWidenedAsTheXmlHelpersWidenThem) {
    // Two byte strings below are split right after a hex escape, because the escape takes in every
    // hex digit that follows: without the split, the "e" after \x9F and the "b" after \xFF would
    // become part of the number.
    const struct {
        const char* name;
        std::string xml;
        std::wstring expected;
    } cases[] = {
        {"ascii", R"(<property id="a" value="plain text"/>)", L"plain text"},
        {"entities", R"(<property id="a" value="x &amp; y &lt;z&gt;"/>)", L"x & y <z>"},
        {"utf-8", "<property id=\"a\" value=\"Gr\xC3\xB6\xC3\x9F""e \xE2\x82\xAC\"/>", L"Gr\u00F6\u00DFe \u20AC"},
        {"character reference", R"(<property id="a" value="&#x1F600;!"/>)", L"\U0001F600!"},
        {"ill-formed utf-8", "<property id=\"a\" value=\"a\xFF""b\"/>", L"a\uFFFDb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeedXml seed(c.xml);
        const auto value = SeedParserUtil::getPropertyElement(seed.root(), testDU())->getValue();
        EXPECT_EQ(*value, c.expected);
        // Comparing with GetAttribute as well ties the reader to the shared helper, so a change to
        // the widening of just one of them shows up here.
        EXPECT_EQ(*value, *GetAttribute(seed.root(), "value"));
    }
}

TEST(SeedPropertyReaderTest, PropertyDeclarationStoresItsAttributesAsWritten) {
    SeedXml seed(R"(<propertyDeclaration id="Port" hidden="yes" local="" defaultValue="8080"/>)");
    auto declaration = SeedParserUtil::getPropertyDeclaration(seed.root(), testDU());
    EXPECT_EQ(*declaration->getId(), L"Port");
    // The flags are kept as text: "yes" is not turned into a boolean, an absent attribute stays
    // null and an empty one stays empty. Code that uses the declaration can therefore tell "not
    // given" from "given as empty".
    EXPECT_EQ(textOf(declaration->getHidden()), L"yes");
    EXPECT_EQ(textOf(declaration->getIsMutable()), L"<null>");
    EXPECT_EQ(textOf(declaration->getLocal()), L"");
    EXPECT_EQ(textOf(declaration->getDescription()), L"<null>");
    EXPECT_EQ(textOf(declaration->getDefaultValue()), L"8080");
}

TEST(SeedFeatureReaderTest, ReadsTheTreeInDocumentOrder) {
    // Prerequisites, features, a comment and an unknown element are mixed on purpose. Each known
    // kind is collected into its own list whatever stands between its members, and the unknown
    // element does not stop the reading.
    auto root = readFeature(R"(
        <feature id="root" name="All" description="Everything">
          <prerequisite ref="p1"/>
          <!-- a comment between children -->
          <feature id="a" display="Expand" defaultState="NOTINSTALLED">
            <instance id="ia"><deploymentUnitRef ref="du.a-4.0-core"/></instance>
          </feature>
          <unknown/>
          <feature id="b" display="hidden"/>
          <prerequisite ref="p2"/>
        </feature>)");
    EXPECT_EQ(root->getId(), L"root");
    EXPECT_EQ(root->getName(), L"All");
    EXPECT_EQ(root->getDescription(), L"Everything");
    // The root names neither display nor defaultState, so these two lines show the defaults:
    // Collapse and Install.
    EXPECT_EQ(root->getDisplay(), FeatureDisplay::Collapse);
    EXPECT_EQ(root->getDefaultState(), FeatureDefaultState::Install);
    ASSERT_EQ(root->getPrerequisites()->size(), 2u);
    // Finding "p2" at index 1 shows that document order is kept even though two features and an
    // unknown element lie between the prerequisites.
    EXPECT_EQ(*root->getPrerequisites()->at(1)->getRef(), L"p2");
    EXPECT_EQ(root->getInstance(), nullptr);

    const auto& children = *root->getChildFeatures();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->getId(), L"a");
    // The seed writes "Expand" and "NOTINSTALLED", so the words are matched without regard to
    // case.
    EXPECT_EQ(children[0]->getDisplay(), FeatureDisplay::Expand);
    EXPECT_EQ(children[0]->getDefaultState(), FeatureDefaultState::NotInstalled);
    ASSERT_NE(children[0]->getInstance(), nullptr);
    EXPECT_EQ(children[0]->getInstance()->getId(), L"ia");
    EXPECT_EQ(children[1]->getDisplay(), FeatureDisplay::Hidden);
    // A feature without prerequisites has an empty list, not a null one, so callers can loop over
    // it directly.
    EXPECT_TRUE(children[1]->getPrerequisites()->empty());
}

TEST(SeedFeatureReaderTest, UnknownWordsAreLoggedAndDefaulted) {
    testsupport::LogCapture log;
    auto feature = readFeature(R"(<feature id="f" display="open" defaultState="maybe"/>)");
    EXPECT_EQ(feature->getDisplay(), FeatureDisplay::Collapse);
    EXPECT_EQ(feature->getDefaultState(), FeatureDefaultState::Install);
    // The whole list is compared, which fixes the order of the two messages and also rules out
    // further errors. Reading goes on after the first bad word, or the second would not be
    // reported.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Unknown value for display attribute.  Expecting collapse, expand, or hidden, got: open",
                                "Unknown value for defaultState attribute.  Expecting install or notInstalled, got: maybe"}));
}

TEST(SeedFeatureReaderTest, MissingIdIsLoggedAndLeftEmpty) {
    testsupport::LogCapture log;
    auto feature = readFeature(R"(<feature name="n"/>)");
    // A missing feature id is repaired to an empty text, unlike a missing property id, which is
    // refused.
    EXPECT_EQ(feature->getId(), L"");
    EXPECT_EQ(log.errors(), std::vector<std::string>{"GetFeature(): feature element missing 'id' attribute."});
}

TEST(SeedInstanceReaderTest, PatchInstanceReadsBothReferenceKinds) {
    testsupport::LogCapture log;
    auto instance = readInstance(R"(
        <instance id="i" installType="Patch">
          <deploymentUnitRef ref="du.a-4.0-core" defaultObjectModel="64"/>
          <productDeploymentUnitRef ref="du.p-4.0-core"/>
          <deploymentUnitRef ref="du.b-4.0-en" defaultObjectModel=""/>
        </instance>)");
    EXPECT_EQ(instance->getId(), L"i");
    EXPECT_EQ(instance->getInstallType(), InstanceInstallType::Patch);
    // The product reference stands between these two but goes into a list of its own, so it takes
    // up no index here.
    ASSERT_EQ(instance->getDeploymentUnitRefs()->size(), 2u);
    EXPECT_EQ(instance->getDeploymentUnitRefs()->at(0), RefID(L"du.a-4.0-core"));
    EXPECT_EQ(instance->getDeploymentUnitRefs()->at(1), RefID(L"du.b-4.0-en"));
    // The object model is looked up by reference and comes back as a set. The "64" written on the
    // reference wins over the default of "32".
    EXPECT_EQ(*instance->getDeploymentUnitRefObjectModel(RefID(L"du.a-4.0-core")), ObjectModelTextSet{L"64"});
    // An empty object model takes the product's default.
    EXPECT_EQ(*instance->getDeploymentUnitRefObjectModel(RefID(L"du.b-4.0-en")), ObjectModelTextSet{L"32"});
    ASSERT_EQ(instance->getProductDeploymentUnitRefs()->size(), 1u);
    // This reference has no defaultObjectModel attribute at all and ends up with the same "32" as
    // the one whose attribute is empty.
    EXPECT_EQ(*instance->getProductDeploymentUnitRefObjectModel(RefID(L"du.p-4.0-core")), ObjectModelTextSet{L"32"});
    EXPECT_TRUE(log.errors().empty());
}

TEST(SeedInstanceReaderTest, ValueErrorsAreLoggedAndSkipped) {
    testsupport::LogCapture log;
    auto instance = readInstance(R"(
        <instance id="i" installType="upgrade">
          <productDeploymentUnitRef ref="du.p-4.0-core"/>
          <deploymentUnitRef ref="du.a-4.0-core"/>
          <extra/>
        </instance>)");
    // The unknown word falls back to Product, and that fallback has a consequence: product
    // references are accepted on patch instances only, so the one in this seed is dropped and
    // reported as a second error. The plain reference after it is still read.
    EXPECT_EQ(instance->getInstallType(), InstanceInstallType::Product);
    EXPECT_TRUE(instance->getProductDeploymentUnitRefs()->empty());
    EXPECT_EQ(instance->getDeploymentUnitRefs()->size(), 1u);
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Unknown value for installType attribute.  Expecting 'product' or 'patch', got: upgrade",
                  "productDeploymentUnit refs can currently only be handled on instances with installType 'patch'.",
                  "GetInstance(): Unexpected element: extra"}));
}

TEST(SeedInstanceReaderTest, MissingIdIsLogged) {
    testsupport::LogCapture log;
    auto instance = readInstance(R"(<instance/>)");
    EXPECT_EQ(instance->getId(), L"");
    EXPECT_EQ(log.errors(), std::vector<std::string>{"GetInstance(): instance element missing 'id' attribute."});
}

TEST(SeedParserUtilTest, StructuralBreachesAreRefused) {
    // These breaches leave no sensible value to fall back on, so the readers throw instead of
    // logging a default. The instance cases are wrapped in a feature, so their refusal also has to
    // pass out through the feature reader.
    const BreachCase cases[] = {
        {"property without value", R"(<property id="a"/>)", "element 'property' has no 'value' attribute"},
        {"property without id", R"(<property value="1"/>)", "element 'property' has no 'id' attribute"},
        {"property with empty id", R"(<property id="" value="1"/>)", "element 'property' has an empty 'id' attribute"},
        {"declaration without id", R"(<propertyDeclaration hidden="yes"/>)", "element 'propertyDeclaration' has no 'id' attribute"},
        {"feature with two instances", R"(<feature id="f"><instance id="1"/><instance id="2"/></feature>)",
         "Features may only have a single instance.  Feature id: f"},
        {"feature with children and an instance", R"(<feature id="g"><feature id="c"/><instance id="1"/></feature>)",
         "Only leaf features may have instances.  Feature id: g"},
        {"instance reference without ref", R"(<feature id="f"><instance id="1"><deploymentUnitRef/></instance></feature>)",
         "Instance deploymentUnitRef element missing ref attribute"},
        {"patch reference without ref",
         R"(<feature id="f"><instance id="1" installType="patch"><productDeploymentUnitRef/></instance></feature>)",
         "Instance productDeploymentUnitRef element missing ref attribute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name of the root element picks the reader, so a new case for another kind of element
        // needs its own branch here.
        EXPECT_SEED_REFUSED(
            {
                SeedXml seed(c.xml);
                const std::string name = seed.root()->name();
                if (name == "property") SeedParserUtil::getPropertyElement(seed.root(), testDU());
                else if (name == "propertyDeclaration") SeedParserUtil::getPropertyDeclaration(seed.root(), testDU());
                else if (name == "feature") SeedParserUtil::GetFeature(seed.root(), L"32", testDU());
                else SeedParserUtil::getPropertyElement(seed.root(), testDU());
            },
            c.expected);
    }
}

TEST(SeedParserUtilDeathTest, WrongElementForPropertyIsAFaultOfTheCaller) {
    // The capital "P" is the only thing wrong, as the name is compared with strcmp. Callers must
    // therefore check the element name before they call, since a wrong one ends the process
    // instead of refusing the seed.
    SeedXml seed(R"(<Property id="a" value="1"/>)");
    EXPECT_SEED_DEATH(SeedParserUtil::getPropertyElement(seed.root(), testDU()),
                      literal("Assert(0 == strcmp(propertyElement->name(), SeedParserStrings::property))"));
}

TEST(SeedParserUtilDeathTest, ElementsNeedTheirSourceDU) {
    // Id and value are both good, so the null source DU is the only thing that can trip an
    // assertion.
    SeedXml seed(R"(<property id="a" value="1"/>)");
    EXPECT_SEED_DEATH(SeedParserUtil::getPropertyElement(seed.root(), nullptr), literal("Assert(sourceDU)"));
}
