// DUSeedParserTest.cpp — reading seed.xml and assemblylist.xml into the DU model: a full seed,
// the repaired values, the setup core dependency, 64-bit sizes and the structural breaches.
#include <zavrel/core/model/IActionRef.h>
#include "seed/AssemblyList.h"
#include <zavrel/core/seed/DUSeedParser.h>
#include "seed/DUSeedReaders.h"
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IRequiredDUData.h>

#include "SeedPackageFixture.h"
#include "seed/SeedXml.h"
#include <LogCapture.h>

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace seedtest;
using InstallModel::ActivationType;
using InstallModel::SeedElementType;

namespace {

// Runs GetDUModel on seeds written to a test package and checks the model, the log and the
// refusals. The fixture's read() writes the seed, optionally an assembly list beside it, and
// parses both. Expected outcomes fall into four groups: a value is repaired and usually logged, an
// unreadable seed gives a null model, a structural breach is refused with its place, and a bad
// file size throws. Files written by one read() stay for the next call in the same test, so the
// order of reads can matter.
const char kFullSeed[] = R"(<?xml version="1.0"?>
<duseed>
  <deploymentUnit id="Reports.Server-4.0-core-64" revision="4.0.1.5" schemaVersion="4" sizeInCache="1024">
    <requiredDeploymentUnit ref="Reports.Common-4.0-core"/>
  </deploymentUnit>
  <!-- comments and text between elements are skipped -->
  <properties>
    <propertyDeclaration id="ServerName" defaultValue="localhost"/>
    <propertyDeclaration id="ServerPort"/>
  </properties>
  <actionDeclaration id="Configure">
    <source name="Plenko.dll" type="sharedlib"><execute entryPoint="Configure"/></source>
  </actionDeclaration>
  <prerequisite id="diskspace" type="ERROR" description="d"><condition property="a" value="1"/></prerequisite>
  <diskCostInfo rootFolder="[InstallDir]" extraCost="2048"/>
  <diskCostInfo rootFolder="DataDir" extraCost="letters"/>
  <install>
    <actionSequence ref="InstallFiles">
      <action id="InstallDUBundle"><arg name="bundle" value="s.msi"/></action>
    </actionSequence>
    <actionSequenceDeclaration id="ConfigureServer" after="ConfigureProducts">
      <property id="Configured" value="true"/>
      <action id="Configure"/>
    </actionSequenceDeclaration>
  </install>
  <uninstall/>
</duseed>)";

/// A seed whose deploymentUnit element has the given attributes and children.
std::string seedWith(const std::string& attributes, const std::string& children = "") {
    // Empty install and uninstall elements are always added because a seed lacking either is
    // refused; callers can then vary the deploymentUnit alone. The attributes are inserted as
    // given, so a test can also leave some out.
    return "<duseed><deploymentUnit " + attributes + ">" + children +
           "</deploymentUnit><install/><uninstall/></duseed>";
}

// Keeps the model's order, so a comparison also checks where the setup core DU stands.
std::vector<std::wstring> requiredRefs(const InstallModel::IDeploymentUnit& du) {
    std::vector<std::wstring> refs;
    for (const auto& required : *du.getRequiredDUs()) refs.push_back(required->getRefId().w_str());
    return refs;
}

class DUSeedParserTest : public SeedPackageFixture {
protected:
    // Overwrites du\seed.xml on each call. An empty assemblyList writes no file and does not
    // remove one written earlier. With readAssemblyListAlways false, a missing list passes without
    // an error; with true, it is logged.
    std::shared_ptr<InstallModel::IDeploymentUnit> read(const std::string& seed, const std::string& assemblyList = "",
                                                        bool readAssemblyListAlways = false) {
        const std::wstring seedPath = writeSeed(L"du\\seed.xml", seed);
        if (!assemblyList.empty()) writeSeed(L"du\\assemblylist.xml", assemblyList);
        return GetDUModel(seedPath, L"C:\\du\\assemblylist.xml", readAssemblyListAlways);
    }
};

}  // namespace

TEST_F(DUSeedParserTest, ReadsAWholeSeed) {
    testsupport::LogCapture log;
    // The first two entries name the same folder, once with brackets and once without, to show
    // that both spellings add to one total.
    const auto du = read(kFullSeed, R"(<assembly><sourcedir>
        <file name="a.exe" installdir="[InstallDir]" size="2048"/>
        <file name="b.dll" installdir="InstallDir" size="100"/>
        <file name="c.dat" installdir="[DataDir]" size="0"/>
      </sourcedir></assembly>)");
    ASSERT_NE(du, nullptr);
    // The full id is the id attribute in lower case, a comma and the revision. The other tests
    // compare ids and references in lower case for the same reason.
    EXPECT_EQ(du->getId().w_str(), L"reports.server-4.0-core-64,4.0.1.5");
    EXPECT_EQ(du->getRevision(), L"4.0.1.5");
    EXPECT_EQ(du->getVariant(), L"0");
    EXPECT_EQ(du->getSchemaVersion(), L"4");
    EXPECT_EQ(du->getActivationType(), ActivationType::Default);
    EXPECT_EQ(du->getSizeInCache(), 1024);

    // The seed lists one required DU; the second entry is appended by the reader.
    EXPECT_EQ(requiredRefs(*du), (std::vector<std::wstring>{L"reports.common-4.0-core", L"setup.core-4.0-core"}));

    const auto data = du->getIAFData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->propertyDeclarations.size(), 2u);
    EXPECT_EQ(*data->propertyDeclarations[1]->getId(), L"ServerPort");
    ASSERT_EQ(data->actionDeclarations.size(), 1u);
    // The directory of an action's source is the folder of the seed that declares it.
    EXPECT_EQ(*data->actionDeclarations[0]->getSourceDir(), L"C:\\du\\");
    ASSERT_EQ(data->prerequisites.size(), 1u);
    // The seed says ERROR in capitals; the model holds the type in lower case.
    EXPECT_EQ(*data->prerequisites[0]->getPrerequisiteType(), L"error");

    const auto& diskCosts = *du->getDiskCostInfo();
    ASSERT_EQ(diskCosts.size(), 2u);
    // Brackets around a folder are stripped here as well, so disk costs and assembly sizes use the
    // same form of name, as with InstallDir.
    EXPECT_EQ(*diskCosts[0]->rootFolder, L"InstallDir");
    EXPECT_EQ(diskCosts[0]->extraCost, 2048);
    EXPECT_EQ(*diskCosts[1]->rootFolder, L"DataDir");
    // The cost "letters" cannot be parsed: it counts as 0, the entry stays in the list, and the
    // error is checked at the end of the test.
    EXPECT_EQ(diskCosts[1]->extraCost, 0);

    const auto install = data->installRootSequence;
    EXPECT_EQ(install->getRootSequenceType(), InstallModel::RootSequenceType::Install);
    EXPECT_EQ(install->getSourceDU()->w_str(), du->getId().w_str());
    const auto& elements = *install->getChildElements();
    ASSERT_EQ(elements.size(), 2u);
    ASSERT_EQ(elements[0]->GetType(), SeedElementType::SequenceRef);
    // The first child refers to a sequence by ref and the second declares one with an id and a
    // position. They are told apart by GetType before the cast.
    auto ref = std::dynamic_pointer_cast<InstallModel::ISequenceRef>(elements[0]);
    EXPECT_EQ(*ref->getRefId(), L"InstallFiles");
    EXPECT_EQ(ref->getChildElements()->at(0)->GetType(), SeedElementType::ActionRef);
    ASSERT_EQ(elements[1]->GetType(), SeedElementType::SequenceDeclaration);
    auto declaration = std::dynamic_pointer_cast<InstallModel::ISequenceDeclaration>(elements[1]);
    EXPECT_EQ(*declaration->getId(), L"ConfigureServer");
    // The declaration gives after alone, so before must be null and not empty.
    EXPECT_EQ(declaration->getBefore(), nullptr);
    EXPECT_EQ(*declaration->getAfter(), L"ConfigureProducts");
    ASSERT_EQ(declaration->getChildElements()->size(), 2u);
    EXPECT_EQ(declaration->getChildElements()->at(0)->GetType(), SeedElementType::PropertyElement);
    EXPECT_EQ(data->uninstallRootSequence->getRootSequenceType(), InstallModel::RootSequenceType::Uninstall);
    // An empty uninstall element gives an existing sequence with an empty child list, so callers
    // can walk it without a special case.
    EXPECT_TRUE(data->uninstallRootSequence->getChildElements()->empty());

    // 2048 bytes count 3 KB, 100 bytes 1 KB, an empty file 1 KB; brackets are optional.
    const auto& sizes = *du->getAssemblySizes();
    // The three files fold into two folders: InstallDir gets 3 + 1 = 4 and DataDir gets 1.
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.at(L"InstallDir"), 4);
    EXPECT_EQ(sizes.at(L"DataDir"), 1);
    EXPECT_TRUE(contains(log.errors(), "can't parse extraCost attribute.  Specified as: letters"));
}

TEST_F(DUSeedParserTest, RequiredDUsEndWithTheSetupCoreUnlessListed) {
    struct Case {
        const char* name;
        std::string seed;
        std::vector<std::wstring> expected;
    };
    // The listed setup core is written in capitals, so it must be matched without regard to case
    // or it would be added a second time. The setup core DU and its prime are exempt: appending
    // would make the setup core require itself, and would make the prime require a DU that in turn
    // requires it.
    const Case cases[] = {
        {"product DU gets the setup core appended",
         seedWith(R"(id="reports.server-4.0-core-64" revision="1" schemaVersion="4" sizeInCache="1")",
                  R"(<requiredDeploymentUnit ref="Reports.Common-4.0-core"/>)"),
         {L"reports.common-4.0-core", L"setup.core-4.0-core"}},
        {"a listed setup core is kept once, in its place",
         seedWith(R"(id="reports.server-4.0-core-64" revision="1" schemaVersion="4" sizeInCache="1")",
                  R"(<requiredDeploymentUnit ref="SETUP.CORE-4.0-core"/><requiredDeploymentUnit ref="x-4.0-core"/>)"),
         {L"setup.core-4.0-core", L"x-4.0-core"}},
        {"the prime core DU gets nothing",
         seedWith(R"(id="setup.core.prime-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1")"), {}},
        {"the setup core DU gets nothing",
         seedWith(R"(id="setup.core-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1")",
                  R"(<requiredDeploymentUnit ref="setup.core.prime-4.0-core"/>)"),
         {L"setup.core.prime-4.0-core"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto du = read(c.seed);
        ASSERT_NE(du, nullptr);
        EXPECT_EQ(requiredRefs(*du), c.expected);
    }
}

TEST_F(DUSeedParserTest, RepairableValuesTakeTheirDefaults) {
    struct Case {
        const char* name;
        std::string attributes;
        std::wstring revision;
        ActivationType activation;
        std::int64_t sizeInCache;
        std::wstring schemaVersion;
        const char* error;  // expected Error line (part), or "" for none
    };
    // Several repairs are easy to confuse. A missing, unreadable or negative size in cache becomes
    // -1, so -1 stands for unknown and not for a size. The revisions "banana" and the schema
    // version "four" are logged but kept as written, while a missing revision or 0.1 is replaced
    // by 0.0.0.0. An unknown activation falls back to the default. In the last row the schema
    // version drops from 4 to 3 without an error.
    const Case cases[] = {
        {"package version stands in for the revision",
         R"(id="x-4.0-core-nu" packageVersion="1.2.3.4" schemaVersion="4" sizeInCache="5")", L"1.2.3.4",
         ActivationType::Default, 5, L"4", ""},
        {"no revision at all", R"(id="x-4.0-core-nu" schemaVersion="4" sizeInCache="5")", L"0.0.0.0",
         ActivationType::Default, 5, L"4", "No revision attribute found for du x-4.0-core-nu.  Overriding to 0.0.0.0"},
        {"old revision 0.1", R"(id="x-4.0-core-nu" revision="0.1" schemaVersion="4" sizeInCache="5")", L"0.0.0.0",
         ActivationType::Default, 5, L"4", "Old revision attribute (0.1) found for du x-4.0-core-nu."},
        {"activation in capitals", R"(id="x-4.0-core-nu" revision="1" schemaVersion="3" activation="MANAGEMENT" sizeInCache="5")",
         L"1", ActivationType::Management, 5, L"3", ""},
        {"product management", R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" activation="productmanagement" sizeInCache="5")",
         L"1", ActivationType::ProductManagement, 5, L"4", ""},
        {"static", R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" activation="Static" sizeInCache="5")", L"1",
         ActivationType::Static, 5, L"4", ""},
        {"unknown activation", R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" activation="sometimes" sizeInCache="5")",
         L"1", ActivationType::Default, 5, L"4", "Unrecognized activation type: sometimes."},
        {"missing size in cache", R"(id="x-4.0-core-nu" revision="1" schemaVersion="4")", L"1", ActivationType::Default, -1,
         L"4", "DU: x-4.0-core-nu,1 - missing sizeInCache attribute."},
        {"size in cache not a number", R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="big")", L"1",
         ActivationType::Default, -1, L"4", "can't parse sizeInCache attribute.  Specified as: big"},
        {"negative size in cache", R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="-4096")", L"1",
         ActivationType::Default, -1, L"4", "DU: x-4.0-core-nu,1 - negative sizeInCache attribute.  Specified as: -4096"},
        {"schema version not a number", R"(id="x-4.0-core-nu" revision="1" schemaVersion="four" sizeInCache="5")", L"1",
         ActivationType::Default, 5, L"four", "Could not parse schema version from DU: x-4.0-core-nu,1"},
        {"a revision that is not a dotted number", R"(id="x-4.0-core-nu" revision="banana" schemaVersion="4" sizeInCache="5")",
         L"banana", ActivationType::Default, 5, L"4",
         "Revision attribute \"banana\" of du x-4.0-core-nu is not a dotted number (such as 4.0.1.5)"},
        {"management from schema 4 without a trigger drops to 3",
         R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" activation="management" sizeInCache="5")", L"1",
         ActivationType::Management, 5, L"3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        const auto du = read(seedWith(c.attributes));
        ASSERT_NE(du, nullptr);
        EXPECT_EQ(du->getRevision(), c.revision);
        // The repaired revision must also reach the id, since the id is built from it; otherwise
        // the two would disagree.
        EXPECT_EQ(du->getId().Revision(), c.revision);
        EXPECT_EQ(du->getActivationType(), c.activation);
        EXPECT_EQ(du->getSizeInCache(), c.sizeInCache);
        EXPECT_EQ(du->getSchemaVersion(), c.schemaVersion);
        const auto errors = log.errors();
        // An empty expectation demands an empty log. A given text has to appear among the errors,
        // which leaves room for others.
        if (*c.error == '\0') {
            // The front element is read while building a failure message, which happens when the
            // vector is not empty, so it exists at that point.
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            EXPECT_TRUE(contains(errors, c.error));
        }
    }
}

TEST_F(DUSeedParserTest, TriggersOfManagementDUs) {
    {
        testsupport::LogCapture log;
        // Before schema version 4 a trigger is reported as unsupported, yet the flag is still set
        // in the model and the DU is still returned.
        const auto du = read(seedWith(R"(id="m-4.0-core-nu" revision="1" schemaVersion="3" activation="management" sizeInCache="1")",
                                      R"(<requiredDeploymentUnit ref="t-4.0-core" trigger="true"/>)"));
        ASSERT_NE(du, nullptr);
        EXPECT_TRUE(du->getRequiredDUs()->at(0)->isTrigger());
        // The second entry is the setup core added by the reader, which must not become a trigger.
        EXPECT_FALSE(du->getRequiredDUs()->at(1)->isTrigger());
        EXPECT_TRUE(contains(log.errors(), "This is not supported for DUs prior to schemaVersion 4."));
    }
    {
        testsupport::LogCapture log;
        // The spaces and capitals in " YES " show that the value is trimmed and compared without
        // regard to case.
        const auto du = read(seedWith(R"(id="m-4.0-core-nu" revision="1" schemaVersion="4" activation="management" sizeInCache="1")",
                                      R"(<requiredDeploymentUnit ref="t-4.0-core" trigger=" YES "/>)"));
        ASSERT_NE(du, nullptr);
        EXPECT_TRUE(du->getRequiredDUs()->at(0)->isTrigger());
        // Having a trigger is what keeps the version at 4; the same activation without one drops
        // to 3 in the table of repairs above.
        EXPECT_EQ(du->getSchemaVersion(), L"4");
        EXPECT_TRUE(log.errors().empty());
    }
}

TEST_F(DUSeedParserTest, SizesAndCostsOfTwoGibibytesAndMoreKeepTheirValue) {
    testsupport::LogCapture log;
    // 3000000000 is above 2147483647, the largest signed 32-bit number, and so are both file
    // sizes, so a narrower type anywhere on the way would change the results.
    const auto du = read(seedWith(R"(id="big-4.0-core-64" revision="1" schemaVersion="4" sizeInCache="3000000000")") +
                             "",
                         R"(<assembly><sourcedir>
                              <file name="huge.bin" installdir="[InstallDir]" size="3221225472"/>
                              <file name="edge.bin" installdir="[InstallDir]" size="2147483648"/>
                            </sourcedir></assembly>)");
    ASSERT_NE(du, nullptr);
    // 3 GiB = 3145728 KB, 2 GiB = 2097152 KB, each plus one.
    EXPECT_EQ(du->getAssemblySizes()->at(L"InstallDir"), 3145729 + 2097153);
    EXPECT_EQ(du->getSizeInCache(), 3000000000LL);
    // 5368709120 is five times 1073741824 and does not fit an unsigned 32-bit number either.
    const auto fiveGiB = read(seedWith(R"(id="huge-4.0-core-64" revision="1" schemaVersion="4" sizeInCache="5368709120")"));
    ASSERT_NE(fiveGiB, nullptr);
    EXPECT_EQ(fiveGiB->getSizeInCache(), 5368709120LL);

    // 4294967296 is 2 to the power 32 and would turn into 0 if cut to 32 bits. The other cost,
    // -2147483649, is one below the smallest signed 32-bit number.
    const auto costly = read(R"(<duseed><deploymentUnit id="c-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1"/>
        <diskCostInfo rootFolder="[InstallDir]" extraCost="4294967296"/>
        <diskCostInfo rootFolder="[InstallDir]" extraCost="-2147483649"/>
        <install/><uninstall/></duseed>)");
    ASSERT_NE(costly, nullptr);
    EXPECT_EQ(costly->getDiskCostInfo()->at(0)->extraCost, 4294967296LL);
    // A negative extra cost is kept with its sign, whereas a negative size in cache is replaced by
    // -1.
    EXPECT_EQ(costly->getDiskCostInfo()->at(1)->extraCost, -2147483649LL);
    // Checks the whole log, not just the errors, because a size that was rejected or changed would
    // be mentioned by attribute name.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("sizeInCache"), std::string::npos) << line;
}

TEST_F(DUSeedParserTest, AssemblyLists) {
    {
        SCOPED_TRACE("a list that was asked for but is missing adds nothing and keeps the DU");
        testsupport::LogCapture log;
        // This read has to come first: the last block writes du\assemblylist.xml and read() does
        // not delete it, so running later would find a list. The result must be an empty map and
        // not null.
        const auto du = read(seedWith(R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1")"), "", true);
        ASSERT_NE(du, nullptr);
        ASSERT_NE(du->getAssemblySizes(), nullptr);
        EXPECT_TRUE(du->getAssemblySizes()->empty());
        EXPECT_TRUE(contains(log.errors(), "Could not open file C:\\du\\assemblylist.xml"));
    }
    {
        SCOPED_TRACE("entries without an attribute or with an empty size are skipped");
        testsupport::LogCapture log;
        // A folder of its own keeps this list away from the one read() uses. The first entry lacks
        // both name and size but is reported for the name alone, so checking stops at the first
        // missing attribute. The unknown element is passed over without an error.
        writeSeed(L"list\\assemblylist.xml", R"(<assembly>text<sourcedir>
            <file installdir="[A]"/>
            <file name="n" size="1"/>
            <file name="n" installdir="[A]"/>
            <file name="e" installdir="[A]" size=""/>
            <other/>
          </sourcedir><sourcedir><file name="last" installdir="[AppDir]" size="7"/></sourcedir></assembly>)");
        const auto entries = GetAssemblyListData(L"C:\\list\\assemblylist.xml");
        ASSERT_NE(entries, nullptr);
        // The one good entry sits in the second sourcedir, so the reader has to go through all of
        // them and carry on after the skipped entries.
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ(entries->at(0).name, L"last");
        EXPECT_EQ(entries->at(0).installDir, L"AppDir");
        EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                    "GetAssemblyListData(): language element missing name attribute.",
                                    "GetAssemblyListData(): language element missing installdir attribute.",
                                    "GetAssemblyListData(): language element missing size attribute.",
                                    "C:\\list\\assemblylist.xml is invalid: e has empty file size.",
                                }));
    }
    {
        SCOPED_TRACE("a size that is not a number or is negative leaves the reader, naming file, entry and value");
        // 12kb must not be read as 12 with the rest ignored. The last value is above
        // 9223372036854775807, the largest signed 64-bit number, and is reported as unreadable
        // instead of being cut to fit.
        const char* cases[][2] = {
            {"12kb", "C:\\du\\assemblylist.xml is invalid: a has unreadable file size: 12kb."},
            {"-5000", "C:\\du\\assemblylist.xml is invalid: a has negative file size: -5000."},
            {"99999999999999999999",
             "C:\\du\\assemblylist.xml is invalid: a has unreadable file size: 99999999999999999999."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c[0]);
            testsupport::LogCapture log;
            // The exception passes through GetDUModel to the caller, so no model comes back. An
            // empty size, by contrast, just skips its entry.
            EXPECT_THROW(read(seedWith(R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1")"),
                              std::string(R"(<assembly><sourcedir><file name="a" installdir="[A]" size=")") + c[0] +
                                  R"("/></sourcedir></assembly>)"),
                         Poco::SyntaxException);
            // Exactly one error is expected, so the layers the exception passes through must not
            // log it again.
            EXPECT_EQ(log.errors(), std::vector<std::string>{c[1]});
        }
    }
}

TEST_F(DUSeedParserTest, AssemblySizeTotalsStopAtTheLargestSize) {
    // 1,025 files of the largest size overflow a 64-bit total of kilobytes; the total stays at
    // the largest number, with one error naming the list and the folder.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    std::string list = "<assembly><sourcedir>";
    // Each file counts 9223372036854775807 / 1024, rounded down, plus one, which is 2 to the power
    // 53. File 1024 brings the sum to 2 to the power 63, one above the limit. File 1025 then adds
    // to a total that is already capped, which must neither wrap around nor cause a second error.
    for (int i = 0; i < 1025; ++i)
        list += "<file name=\"f" + std::to_string(i) + "\" installdir=\"[Big]\" size=\"" + std::to_string(kLargest) + "\"/>";
    list += "<file name=\"small\" installdir=\"[Small]\" size=\"1\"/></sourcedir></assembly>";
    testsupport::LogCapture log;
    const auto du = read(seedWith(R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1")"), list);
    ASSERT_NE(du, nullptr);
    EXPECT_EQ(du->getAssemblySizes()->at(L"Big"), kLargest);
    // The cap belongs to one folder: Small still gets 0 + 1 = 1.
    EXPECT_EQ(du->getAssemblySizes()->at(L"Small"), 1);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "C:\\du\\assemblylist.xml: the sizes of the files for Big add up to more than the largest "
                                "size; counted as 9223372036854775807 kilobytes.",
                            }));
}

TEST_F(DUSeedParserTest, SeedsThatCannotBeReadGiveNoModel) {
    testsupport::LogCapture log;
    EXPECT_EQ(GetDUModel(L"C:\\none\\seed.xml", L"C:\\none\\assemblylist.xml", false), nullptr);
    // The deploymentUnit element is never closed, so this is not well-formed XML. The next seed is
    // well-formed but has the wrong root. Both give null, unlike the structural breaches further
    // down, which are refused.
    EXPECT_EQ(read("<duseed><deploymentUnit id=\"x-4.0-core-nu\"></duseed>"), nullptr);
    EXPECT_EQ(read("<seed><deploymentUnit id=\"x-4.0-core-nu\"/></seed>"), nullptr);
    EXPECT_EQ(log.errors().size(), 3u);  // the missing file itself is not logged
}

TEST_F(DUSeedParserTest, UnknownElementsAndLocalizedDeclarationsAreLogged) {
    testsupport::LogCapture log;
    // RequiredDeploymentUnit and Install differ from known names by their capital alone, so
    // element names are case-sensitive. The properly written install element that follows must
    // still be read. The de in the id is what makes the DU localized.
    const auto du = read(R"(<duseed>
        <deploymentUnit id="x-4.0-de-nu" revision="1" schemaVersion="4" sizeInCache="1"><RequiredDeploymentUnit/></deploymentUnit>
        <properties><propertyDeclaration id="p"/><property id="q" value="1"/></properties>
        <Install/>
        <install><step/><property id="a" value="b"/></install>
        <uninstall/>
      </duseed>)");
    ASSERT_NE(du, nullptr);
    // The declaration in the localized DU is reported but stays in the model; the property element
    // beside it is dropped.
    EXPECT_EQ(du->getIAFData()->propertyDeclarations.size(), 1u);
    // The step element is dropped and the property after it is kept.
    EXPECT_EQ(du->getIAFData()->installRootSequence->getChildElements()->size(), 1u);
    EXPECT_TRUE(contains(log.errors(), "GetDeploymentUnit(): unrecognized element under element 'deploymentUnit': RequiredDeploymentUnit"));
    EXPECT_TRUE(contains(log.errors(), "GetPropertyDeclarations(): unrecognized element under element 'properties': property"));
    EXPECT_TRUE(contains(log.errors(), "GetDUModel(): unrecognized element under root element 'deploymentUnit': Install"));
    EXPECT_TRUE(contains(log.errors(), "GetSeedElementList(): unrecognized element under element 'install': step"));
    EXPECT_TRUE(contains(log.errors(), "property declarations found in localized DU."));
}

TEST_F(DUSeedParserTest, RepeatedUnknownElementsAreLoggedOnceWithACount) {
    // 100,000 unknown elements of one kind under "install", and 150 kinds under the root: one
    // line each for the first 100 kinds, a count for the repeats and for the kinds not listed.
    std::string seed = R"(<duseed><deploymentUnit id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1"/><install>)";
    // The steps come before the other kinds in the document, so they take the first of the 100
    // places for listed kinds.
    for (int i = 0; i < 100000; ++i) seed += "<step/>";
    seed += "</install><uninstall/>";
    for (int i = 0; i < 150; ++i) seed += "<kind" + std::to_string(i) + "/>";
    seed += "</duseed>";
    testsupport::LogCapture log;
    ASSERT_NE(read(seed), nullptr);
    // One line for the first step and one for the 99999 repeats make two.
    EXPECT_EQ(countLines(log.errors(), "unrecognized element under element 'install': step"), 2);
    EXPECT_TRUE(contains(log.errors(), "GetSeedElementList(): unrecognized element under element 'install': step (repeated 99999 more times)"));
    // The limit is shared by the whole seed: step used one place, which leaves 99 for the kinds
    // under the root, and 150 - 99 = 51 go into the closing count.
    EXPECT_EQ(countLines(log.errors(), "unrecognized element under root element 'deploymentUnit': kind"), 99);
    EXPECT_TRUE(contains(log.errors(), "51 more unrecognized elements of other kinds were not listed."));
    // The lines above come to 2 + 99 + 1 = 102. The bound leaves a little room, but would catch a
    // log that grows with the number of unknown elements.
    EXPECT_LT(log.errors().size(), 110u);
}

TEST_F(DUSeedParserTest, ALaterRootSequenceReplacesAnEarlierOne) {
    const auto du = read(R"(<duseed><deploymentUnit id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1"/>
        <install><property id="first" value="1"/></install>
        <install><property id="second" value="1"/><property id="third" value="1"/></install>
        <uninstall/></duseed>)");
    ASSERT_NE(du, nullptr);
    // Two children show that the second install element replaced the first; merging them would
    // give three, and keeping the first would give one.
    EXPECT_EQ(du->getIAFData()->installRootSequence->getChildElements()->size(), 2u);
}

using DUSeedParserDeathTest = DUSeedParserTest;

TEST_F(DUSeedParserTest, StructuralBreachesAreRefusedWithFileAndLine) {
    struct Case {
        const char* name;
        std::string seed;
        std::string expected;
    };
    // A valid unit for the rows that break something else, so the breach under test is the one
    // that is found.
    const std::string du = R"(<deploymentUnit id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1"/>)";
    const Case cases[] = {
        {"no deploymentUnit", "<duseed><install/><uninstall/></duseed>", "the seed has no 'deploymentUnit' element @ C:\\du\\seed.xml:1"},
        {"no install", "<duseed>" + du + "<uninstall/></duseed>", "Missing top-level element 'install' in x-4.0-core-nu,1"},
        {"no uninstall", "<duseed>" + du + "<install/></duseed>", "Missing top-level element 'uninstall' in x-4.0-core-nu,1"},
        {"two properties", "<duseed>" + du + "<properties/><properties/><install/><uninstall/></duseed>",
         "Multiple top-level 'properties' elements found.  DU: x-4.0-core-nu,1"},
        {"prerequisite with ref", "<duseed>" + du + R"(<prerequisite ref="p"/><install/><uninstall/></duseed>)",
         "Prerequisites with ref attributes are only allowed on features."},
        {"empty sequence ref", "<duseed>" + du + R"(<install><actionSequence ref=""/></install><uninstall/></duseed>)",
         "element 'actionSequence' has an empty 'ref' attribute @ C:\\du\\seed.xml:1"},
        {"sequence declaration without id", "<duseed>" + du + R"(<install><actionSequenceDeclaration/></install><uninstall/></duseed>)",
         "element 'actionSequenceDeclaration' has no 'id' attribute @ C:\\du\\seed.xml:1"},
        {"trigger without management activation",
         seedWith(R"(id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1")",
                  R"(<requiredDeploymentUnit ref="t-4.0-core" trigger="false"/>)"),
         "This is currently only handled for DUs which specify management activation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written before the checked call, so the refusal expected below has to come
        // from GetDUModel itself.
        const std::wstring path = writeSeed(L"du\\seed.xml", c.seed);
        EXPECT_SEED_REFUSED((void)GetDUModel(path, L"", false), c.expected);
    }
}
