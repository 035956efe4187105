// TransformerTest.cpp — DU references renamed through the rename map, in DU seeds and in the
// product seed, on real files through the XML library.
#include "XmlTestSupport.h"

#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/RenameDeploymentUnitTransform.h>
#include <zavrel/tools/oemparser/XmlText.h>

#include "SourceTree.h"

#include <xercesc/dom/DOM.hpp>

using namespace OemParser;

namespace {

// References carry no platform suffix, while unit ids end in one such as -32 or -nu. The id
// reports.broken-4.0-core lacks it on purpose, and reports.common is referenced twice to show that
// repeats are renamed too.
const char kSeed[] = R"(<?xml version="1.0" encoding="utf-8"?>
<seed>
  <deploymentUnit id="reports.server-4.0-core-32" revision="1">
    <requiredDeploymentUnit ref="reports.common-4.0-core"/>
    <requiredDeploymentUnit ref="setup.core-4.0-core"/>
    <requiredDeploymentUnit ref="reports.common-4.0-core"/>
  </deploymentUnit>
  <deploymentUnit id="reports.broken-4.0-core"/>
  <deploymentUnit id="reports.common-4.0-core-nu"/>
</seed>
)";

// Takes the library's own character type, so the names from OemStrings() can be passed directly.
// The node list belongs to the document and must not be deleted. It holds only elements, which
// makes the cast valid, and an absent attribute reads as empty text.
std::vector<std::wstring> attributeValues(xercesc::DOMDocument* document, const XMLCh* element, const XMLCh* attribute) {
    std::vector<std::wstring> values;
    auto* list = document->getElementsByTagName(element);
    for (XMLSize_t i = 0; i < list->getLength(); ++i)
        values.push_back(FromXMLChString(static_cast<xercesc::DOMElement*>(list->item(i))->getAttribute(attribute)));
    return values;
}

}  // namespace

using TransformerTest = XmlFilesTest;

TEST_F(TransformerTest, SeedTransformRenamesReferencesAndActionIdsKeepingObjectModel) {
    const auto& names = OemStrings();
    auto document = loadDomDocument(plant("pkg/seed.xml", kSeed));
    ASSERT_TRUE(document);
    auto transform = std::make_shared<RenameDeploymentUnitTransform>();
    transform->addRename(RefID(L"reports.common-4.0-core"), RefID(L"oem.common-4.0-core"));
    transform->addRename(RefID(L"reports.server-4.0-core"), RefID(L"oem.server-4.0-core"));
    // The class can be run as a seed transform, whose apply tells whether anything changed, or as
    // an ITransform for product seeds. The interface used for the call decides which one runs.
    std::shared_ptr<ISeedTransform> seedTransform = transform;

    bool changed = false;
    const auto [out, err] = captureConsole([&] { changed = seedTransform->apply(document.get()); });
    EXPECT_TRUE(changed);
    // setup.core is not in the map and stays, between two references that are renamed.
    EXPECT_EQ(attributeValues(document.get(), names.requiredDeploymentUnit, names.ref),
              (std::vector<std::wstring>{L"oem.common-4.0-core", L"setup.core-4.0-core", L"oem.common-4.0-core"}));
    // A unit id is looked up without its suffix, which is then put back:
    // reports.server-4.0-core-32 is found as reports.server-4.0-core and becomes
    // oem.server-4.0-core-32.
    EXPECT_EQ(attributeValues(document.get(), names.deploymentUnit, names.id),
              (std::vector<std::wstring>{L"oem.server-4.0-core-32", L"reports.broken-4.0-core", L"oem.common-4.0-core-nu"}));
    EXPECT_NE(out.find("[Trace] Rename DU reports.server-4.0-core-32 to oem.server-4.0-core-32\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[Trace] Rename DU reports.common-4.0-core to oem.common-4.0-core\n"), std::string::npos);
    // An id without a suffix is reported and skipped, and the run goes on: the common unit behind
    // it is still renamed.
    EXPECT_EQ(err,
              "[Error] Attempting to convert ResolvedID to RefID, but found an invalid ResolvedID : "
              "reports.broken-4.0-core. Skipping... \n");
}

TEST_F(TransformerTest, SeedWithNothingToRenameIsNotChanged) {
    auto document = loadDomDocument(plant("pkg/seed.xml", kSeed));
    ASSERT_TRUE(document);
    RenameDeploymentUnitTransform transform;
    transform.addRename(RefID(L"unrelated-4.0-core"), RefID(L"other-4.0-core"));
    // Starts as true so that the false expected below can only come from the call.
    bool changed = true;
    captureConsole([&] { changed = static_cast<ISeedTransform&>(transform).apply(document.get()); });
    EXPECT_FALSE(changed);
}

TEST_F(TransformerTest, ProductSeedTransformRenamesDeploymentUnitRefsAndListsTheMap) {
    const auto& names = OemStrings();
    const std::string seed = testsupport::readFile(testsupport::samplePackageFolder() /
                                                   "dunit/quenex.reports-4.0-core-nu/product.seed.xml");
    const std::wstring path = plant("pkg/product.seed.xml", seed);
    auto document = loadDomDocument(path);
    ASSERT_TRUE(document);
    RenameDeploymentUnitTransform transform;
    transform.addRename(RefID(L"reports.server-4.0-core"), RefID(L"oem.server-4.0-core"));
    transform.addRename(RefID(L"reports.server-4.0-core"), RefID(L"ignored-4.0-core"));  // first entry wins

    // The cast selects the product seed form, which lists the rename map and works on
    // deploymentUnitRef elements.
    const auto [out, err] = captureConsole([&] { static_cast<ITransform&>(transform).apply(document.get()); });
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find("[Trace] Deployment Units to rename:\n[Trace] SourceID : TargetId\n"
                       "[Trace] reports.server-4.0-core : oem.server-4.0-core\n"),
              std::string::npos)
        << out;
    // Saving and loading again checks the names in the written file and not just in the document
    // in memory.
    ASSERT_TRUE(saveDomDocument(document.get(), path));
    auto saved = loadDomDocument(path);
    ASSERT_TRUE(saved);
    // The first reference has the target of the first entry, so the later one for the same source
    // was ignored. reports.common has no entry and stays.
    EXPECT_EQ(attributeValues(saved.get(), names.deploymentUnitRef, names.ref),
              (std::vector<std::wstring>{L"oem.server-4.0-core", L"reports.common-4.0-core"}));
}

TEST_F(TransformerTest, LookupYieldsTheTargetOrTheEmptyId) {
    Transformer transform;
    transform.addRename(RefID(L"a-4.0-core"), RefID(L"b-4.0-core"));
    EXPECT_EQ(transform.renameTarget(RefID(L"a-4.0-core")).w_str(), L"b-4.0-core");
    // The lookup goes one way: b is a target and not a source, so it yields the empty id, which
    // stands for no rename.
    EXPECT_TRUE(transform.renameTarget(RefID(L"b-4.0-core")).IsEmpty());
}
