// DUSeedParser.cpp — reading a DU's seed.xml and assemblylist.xml into the DU model.
#include "seed/RequiredDUData.h"
#include <zavrel/core/seed/DUSeedParser.h>
#include "seed/DUSeedReaders.h"

#include "SeedReaderSupport.h"

#include <zavrel/core/model/DUID.h>
#include <zavrel/core/model/RefID.h>
#include "seed/AssemblyList.h"
#include "seed/DUSequences.h"
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include "seed/SeedFiles.h"
#include "seed/SeedParserStrings.h"
#include "seed/SeedParserUtil.h"
#include <zavrel/core/util/NumberParser.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/XmlHelpers.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

using namespace seedreader;
using InstallModel::ActivationType;
using InstallModel::SeedText;
using SourceDU = std::shared_ptr<const RevisionedID>;

namespace {

/// Names that only DU seeds use, beside those of SeedParserStrings.
struct DUSeedStrings {
    static constexpr char duseed[] = "duseed";
    static constexpr char requiredDeploymentUnit[] = "requiredDeploymentUnit";
    // Read only when the revision attribute is missing or empty; see GetDeploymentUnit.
    static constexpr char packageVersion[] = "packageVersion";
    static constexpr char activation[] = "activation";
    static constexpr char trigger[] = "trigger";
    static constexpr char rootFolder[] = "rootFolder";
    static constexpr char extraCost[] = "extraCost";
    static constexpr char before[] = "before";
    static constexpr char after[] = "after";
};

/// The DUs that make up the installer itself; they do not depend on the setup core DU.
bool isInstallerCoreDU(const std::wstring& coreId) { return coreId == L"setup.core" || coreId == L"setup.core.prime"; }

// The value is lowercased before it is compared, so "Management" and "management" mean the same. A
// missing or empty attribute gives Default silently, while an unknown word is logged and then also
// gives Default, so a misspelt activation does not stop the DU from being read.
ActivationType readActivation(XmlNode* element) {
    const std::wstring activation = PocoWrapper::toLower(GetAttributeOrEmpty(element, DUSeedStrings::activation));
    if (activation.empty() || activation == L"default") return ActivationType::Default;
    if (activation == L"static") return ActivationType::Static;
    if (activation == L"management") return ActivationType::Management;
    if (activation == L"productmanagement") return ActivationType::ProductManagement;
    InstallLog::Error(L"Unrecognized activation type: " + activation +
                      L".  If specified must be one of: default, static, management.");
    return ActivationType::Default;
}

/// The size in cache as the seed gives it (64-bit, so sizes of 2 GiB and more keep their
/// value); -1 when it is missing or not a number.
std::int64_t readSizeInCache(XmlNode* element, const RevisionedID& id) {
    const SeedText text = GetAttribute(element, SeedParserStrings::sizeInCache);
    if (!text) {
        InstallLog::Error(L"DU: " + id.w_str() + L" - missing sizeInCache attribute.");
        return -1;
    }
    std::int64_t size = 0;
    if (!PocoWrapper::NumberParser::tryParse64(*text, size)) {
        InstallLog::Error(L"DU: " + id.w_str() + L" - can't parse sizeInCache attribute.  Specified as: " + *text);
        return -1;
    }
    // A value such as -5 parses well but is folded into -1, so callers have a single value for an
    // unknown size and can take anything from 0 up as a real one.
    if (size < 0) {
        InstallLog::Error(L"DU: " + id.w_str() + L" - negative sizeInCache attribute.  Specified as: " + *text);
        return -1;
    }
    return size;
}

// Compares whole RefIDs, not just their core ids. GetDeploymentUnit uses it to avoid adding the
// setup core DU a second time.
bool listsRequiredDU(const InstallModel::RequiredDUList& requiredDUs, const RefID& ref) {
    return std::any_of(requiredDUs.begin(), requiredDUs.end(),
                       [&](const auto& required) { return required->getRefId() == ref; });
}

/// Sums the assembly list's file sizes per folder property, in kilobytes: each file counts its
/// whole kilobytes plus one.
std::shared_ptr<InstallModel::AssemblySizeMap> readAssemblySizes(const std::wstring& assemblyListPath,
                                                                 const ListedFile& listed,
                                                                 bool readAssemblyListAlways) {
    auto sizes = makeSeedObject<InstallModel::AssemblySizeMap>();
    // With readAssemblyListAlways the load is tried even if the file is absent, so that the loader
    // reports it. Otherwise an absent list is normal and passed over without a message. When the
    // folder was listed, a null folder pointer means the listing did not find the file, and the
    // disk is not asked again.
    const bool read = readAssemblyListAlways ||
                      (!assemblyListPath.empty() &&
                       (listed.listed ? listed.folder != nullptr : PocoWrapper::File(assemblyListPath).exists()));
    // Callers get an empty map here, not null, so a DU without an assembly list needs no special
    // case.
    if (!read) return sizes;
    // A list that was asked for but does not load has been logged by the loader; it adds nothing.
    const auto list = GetAssemblyListSizes(assemblyListPath, listed.folder != nullptr ? &listed : nullptr);
    if (!list) return sizes;
    // Each folder's total in the map, found once.
    std::vector<std::int64_t*> totals;
    totals.reserve(list->folders.size());
    // Entries refer to folders by index, so each name is looked up in the map once and not once
    // per file. The pointers are taken while later folders are still being inserted, so the map
    // type must keep the addresses of its elements stable across insertions.
    for (const auto& folder : list->folders) totals.push_back(&(*sizes)[folder]);
    // Sizes are not negative (the reader refuses those); a total beyond the largest 64-bit
    // number is kept at that number, which no disk can offer, so the cost check fails as it must.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    for (const auto& [folder, size] : list->entries) {
        std::int64_t& total = *totals[folder];
        // The extra kilobyte covers the part lost in the division: 1500 bytes give 1 + 1 = 2. It
        // is added for exact multiples too, so 2048 bytes count as 3 and an empty file as 1.
        const std::int64_t kilobytes = size / 1024 + 1;
        // The test subtracts from the limit because adding first could overflow the signed total,
        // which is undefined behaviour. The subtraction itself cannot overflow, since kilobytes is
        // at least 1.
        if (total > kLargest - kilobytes) {
            // Once a total sits at the limit, every further file of that folder lands in this
            // branch again. This check keeps the message from being repeated for each of them.
            if (total != kLargest)
                InstallLog::Error(assemblyListPath + L": the sizes of the files for " + list->folders[folder] +
                                  L" add up to more than the largest size; counted as " + std::to_wstring(kLargest) +
                                  L" kilobytes.");
            total = kLargest;
        } else {
            total += kilobytes;
        }
    }
    return sizes;
}

/// The DU model of a parsed seed whose root is `root`.
std::shared_ptr<InstallModel::IDeploymentUnit> readDUSeed(XmlNode* root, const std::wstring& seedFilePath,
                                                          const std::wstring& assemblyListPath,
                                                          const ListedFile& assemblyListFile, bool readAssemblyListAlways);

}  // namespace

// Reads the identity, activation, cache size and required DUs of a 'deploymentUnit' element. The
// disk costs, sequences and assembly sizes are left unset; readDUSeed fills them in afterwards.
// The element must not be null and must have that name, both asserted.
std::shared_ptr<InstallModel::DeploymentUnit> GetDeploymentUnit(XmlNode* deploymentUnitElement) {
    INSTALL_ASSERT(deploymentUnitElement);
    INSTALL_ASSERT(0 == strcmp(deploymentUnitElement->name(), SeedParserStrings::deploymentUnit));

    auto du = makeSeedObject<InstallModel::DeploymentUnit>();
    // Lowercased like the ref texts of the required DUs below, so ids that differ only in case
    // compare equal, and so isInstallerCoreDU can compare with lowercase literals.
    const std::wstring id = PocoWrapper::toLower(GetAttributeOrEmpty(deploymentUnitElement, SeedParserStrings::id));
    std::wstring revision = GetAttributeOrEmpty(deploymentUnitElement, SeedParserStrings::revision);
    std::wstring variant = GetAttributeOrEmpty(deploymentUnitElement, SeedParserStrings::variant);
    const std::wstring schemaVersion = GetAttributeOrEmpty(deploymentUnitElement, SeedParserStrings::schemaVersion);

    if (variant.empty()) variant = L"0";
    if (revision.empty()) {
        revision = GetAttributeOrEmpty(deploymentUnitElement, DUSeedStrings::packageVersion);
        if (revision.empty()) {
            InstallLog::Error(L"No revision attribute found for du " + id + L".  Overriding to 0.0.0.0");
            revision = L"0.0.0.0";
        }
    } else if (revision == L"0.1") {
        InstallLog::Error(L"Old revision attribute (0.1) found for du " + id + L".  Overriding to 0.0.0.0");
        revision = L"0.0.0.0";
    }
    // Kept as it is (it names the DU's folders and cache entries), but said: such a revision
    // compares with others as if its odd parts were 0, so upgrades of this DU are misjudged.
    if (!IsDottedRevision(revision))
        InstallLog::Error(L"Revision attribute \"" + revision + L"\" of du " + id +
                          L" is not a dotted number (such as 4.0.1.5); it compares with other revisions as if each "
                          L"part that is not a number were 0.");

    // One id object is shared: the DU holds it, and readDUSeed later hands it as sourceDU to the
    // readers of the other elements. It is const because so many objects refer to it.
    const auto sharedId = makeSeedObject<const RevisionedID>(ResolvedID(id), revision);
    const RevisionedID& revisionedId = *sharedId;
    const ActivationType activationType = readActivation(deploymentUnitElement);
    const std::int64_t sizeInCache = readSizeInCache(deploymentUnitElement, revisionedId);

    du->setId(sharedId);
    du->setVariant(variant);
    du->setRevision(revision);
    du->setSchemaVersion(schemaVersion);
    du->setActivationType(activationType);
    du->setSizeInCache(sizeInCache);

    // The number is used only for the checks in this function; the model keeps the attribute's
    // text. Text that does not parse counts as version 1, which makes any trigger attribute below
    // worth a message and rules out the change to version 3 at the end.
    int schemaVersionNumber = 1;
    if (!PocoWrapper::NumberParser::tryParse(schemaVersion, schemaVersionNumber)) {
        InstallLog::Error(L"Could not parse schema version from DU: " + revisionedId.w_str());
        // Set again so that the fallback holds whatever the failed parse left in the variable.
        schemaVersionNumber = 1;
    }

    auto requiredDUs = makeSeedObject<InstallModel::RequiredDUList>();
    requiredDUs->reserve(countChildElements(deploymentUnitElement) + 1);  // and the setup core
    bool anyTrigger = false;
    forEachChildElement(deploymentUnitElement, [&](XmlNode* child) {
        if (!nameIs(child, DUSeedStrings::requiredDeploymentUnit)) {
            reportUnrecognized("GetDeploymentUnit(): unrecognized element under element 'deploymentUnit': " +
                               elementName(child));
            return;
        }
        const std::wstring refText =
            PocoWrapper::toLower(GetRequiredAttribute(child, SeedParserStrings::ref, "GetDeploymentUnit()"));
        const RefID ref(refText);
        bool trigger = false;
        // The checks inside depend on the attribute being present, not on its value:
        // trigger="false" on a DU without management activation is refused just like
        // trigger="true". An absent attribute simply means false. A schema version below 4 is only
        // logged, and the trigger value is kept.
        if (const SeedText triggerText = GetAttribute(child, DUSeedStrings::trigger)) {
            trigger = isTrueText(triggerText);
            if (schemaVersionNumber < 4) {
                InstallLog::Error(L"Trigger attribute on requiredDeploymentUnit reference detected in DU: " +
                                  revisionedId.w_str() +
                                  L".  This is not supported for DUs prior to schemaVersion 4.");
            }
            SEED_REQUIRE(activationType == ActivationType::Management, child,
                         L"Trigger attribute on requiredDeploymentUnit reference detected in DU: " + revisionedId.w_str() +
                             L".  This is currently only handled for DUs which specify management activation.");
        }
        anyTrigger = anyTrigger || trigger;
        // A reference without a core id cannot name a DU, so it is logged and left out of the
        // list, while the remaining references are still read.
        if (ref.CoreID().empty()) {
            InstallLog::Error(L"Short du id detected in requiredDeploymentUnit element: " + refText);
            return;
        }
        requiredDUs->push_back(makeSeedObject<InstallModel::RequiredDUData>(ref, trigger));
    });

    // Every product DU runs on the setup core DU. A seed that lists it already keeps its own
    // entry (with its trigger) and gets no second one. The added entry is the same for every
    // DU and never changes: all DUs share one.
    static const std::shared_ptr<InstallModel::IRequiredDUData> setupCore =
        std::make_shared<InstallModel::RequiredDUData>(RefID(SetupCoreDURef), false);
    // This has to come after the loop, because only then is it known whether the seed names the
    // setup core DU itself. The installer's own DUs are left out, since otherwise the setup core
    // would come to require itself.
    if (!isInstallerCoreDU(revisionedId.CoreID()) && !listsRequiredDU(*requiredDUs, setupCore->getRefId())) {
        requiredDUs->push_back(setupCore);
    }
    du->setRequiredDUs(requiredDUs);

    // Applies to a management DU of schema version 4 or later in which no requiredDeploymentUnit
    // had a true trigger. Such a DU with schemaVersion "4" is stored as "3", overwriting the text
    // set earlier, so this must stay after the loop that works out anyTrigger.
    if (activationType == ActivationType::Management && schemaVersionNumber > 3 && !anyTrigger) {
        InstallLog::Info(L"TEMP: DUs with management activation and schemaVersion 4 or later must have at least one "
                         L"required DU with trigger=true.  DUId: " +
                         revisionedId.w_str() + L".  Changing to version 3 for now.");
        du->setSchemaVersion(L"3");
    }
    return du;
}

// The element must not be null; its name is asserted. Unlike the readers below, this one accepts a
// null sourceDU, which is used only in the log message and then appears as an empty text.
std::shared_ptr<ExtraDiskCostInfo> GetExtraDiskCostInfo(XmlNode* extraDiskCostInfoElement, const SourceDU& sourceDU) {
    INSTALL_ASSERT(0 == strcmp(extraDiskCostInfoElement->name(), SeedParserStrings::diskCostInfo));
    const std::wstring rootFolder =
        GetRequiredAttribute(extraDiskCostInfoElement, DUSeedStrings::rootFolder, "GetExtraDiskCostInfo()");
    const std::wstring extraCostText =
        GetRequiredAttribute(extraDiskCostInfoElement, DUSeedStrings::extraCost, "GetExtraDiskCostInfo()");
    // The cost is kept at its full 64-bit value: a cost of 2 GiB or more must not wrap.
    std::int64_t extraCost = 0;
    if (!PocoWrapper::NumberParser::tryParse64(extraCostText, extraCost)) {
        InstallLog::Error(L"DU: " + (sourceDU ? sourceDU->w_str() : std::wstring()) +
                          L" - can't parse extraCost attribute.  Specified as: " + extraCostText);
        // An unreadable cost does not drop the entry: it is still returned for its folder, with a
        // cost of 0.
        extraCost = 0;
    }
    // Removing the brackets turns "[InstallDir]" into "InstallDir", the same form the assembly
    // list's folder properties have as keys of the size map, so both kinds of cost can be matched
    // by folder.
    return makeSeedObject<ExtraDiskCostInfo>(makeText(StripPropertyBrackets(rootFolder)), extraCost);
}

namespace {

/// The declarations of a "properties" element, appended to `declarations`.
void readPropertyDeclarations(XmlNode* propertiesElement, const SourceDU& sourceDU,
                              InstallModel::PropertyDeclarationList& declarations) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(propertiesElement);
    INSTALL_ASSERT(0 == strcmp(propertiesElement->name(), SeedParserStrings::properties));
    // The child count is an upper limit, as unrecognized children add nothing. The list's present
    // size is included because this function appends and does not clear.
    declarations.reserve(declarations.size() + countChildElements(propertiesElement));
    forEachChildElement(propertiesElement, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::propertyDeclaration)) {
            declarations.push_back(SeedParserUtil::getPropertyDeclaration(child, sourceDU));
        } else {
            reportUnrecognized("GetPropertyDeclarations(): unrecognized element under element 'properties': " +
                               elementName(child));
        }
    });
}

}  // namespace

// For callers that want a list of their own. readDUSeed uses readPropertyDeclarations directly
// instead, so the declarations land in the list that is later moved into the IAFData.
std::shared_ptr<InstallModel::PropertyDeclarationList> GetPropertyDeclarations(XmlNode* propertiesElement,
                                                                               const SourceDU& sourceDU) {
    auto declarations = makeSeedObject<InstallModel::PropertyDeclarationList>();
    readPropertyDeclarations(propertiesElement, sourceDU, *declarations);
    return declarations;
}

// Reads the children of a root sequence, a sequence reference or a sequence declaration. It calls
// GetSequenceRef and GetSequenceDeclaration, which call it again for their own children, so a
// nested sequence is built from the inside out. Elements keep document order, and a sequence
// without children gives an empty list, not null.
std::shared_ptr<InstallModel::DUSeedElementList> GetSeedElementList(XmlNode* sequenceElement,
                                                                    const SourceDU& sourceDU) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(sequenceElement);
    auto elements = makeSeedObject<InstallModel::DUSeedElementList>();
    elements->reserve(countChildElements(sequenceElement));
    forEachChildElement(sequenceElement, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::actionSequence)) {
            elements->push_back(GetSequenceRef(child, sourceDU));
        } else if (nameIs(child, SeedParserStrings::actionSequenceDeclaration)) {
            elements->push_back(GetSequenceDeclaration(child, sourceDU));
        } else if (nameIs(child, SeedParserStrings::action)) {
            elements->push_back(SeedParserUtil::getActionRef(child, sourceDU));
        } else if (nameIs(child, SeedParserStrings::property)) {
            elements->push_back(SeedParserUtil::getPropertyElement(child, sourceDU));
        } else {
            // The message names the parent as well, because this function serves several kinds of
            // parent element and the child's name alone would not tell where it stands.
            reportUnrecognized("GetSeedElementList(): unrecognized element under element '" +
                               elementName(sequenceElement) + "': " + elementName(child));
        }
    });
    return elements;
}

std::shared_ptr<InstallModel::ISequenceRef> GetSequenceRef(XmlNode* sequenceRefElement, const SourceDU& sourceDU) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(sequenceRefElement);
    INSTALL_ASSERT(0 == strcmp(sequenceRefElement->name(), SeedParserStrings::actionSequence));
    // Must be a named local declared before the children are read, so that it is alive during the
    // whole recursion through GetSeedElementList. A temporary would be destroyed at the end of its
    // own statement.
    const NestingGuard nesting(sequenceRefElement);
    std::shared_ptr<const InstallModel::DUSeedElementList> children = GetSeedElementList(sequenceRefElement, sourceDU);
    const SeedText refId = attributeText(sequenceRefElement, SeedParserStrings::ref);
    // The ref is required, but it is checked only after the children have been read, so a problem
    // in a nested element is met before a missing ref here.
    requireText(refId, sequenceRefElement, SeedParserStrings::ref);
    return makeSeedObject<InstallModel::SequenceRef>(refId, std::move(children), sourceDU);
}

// Works like GetSequenceRef, with the nesting guard around the recursion, but for an element that
// declares a sequence under its own id. Only the id is required; before and after are passed on as
// read, without a check that they are present.
std::shared_ptr<InstallModel::ISequenceDeclaration> GetSequenceDeclaration(XmlNode* sequenceDeclarationElement,
                                                                           const SourceDU& sourceDU) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(sequenceDeclarationElement);
    INSTALL_ASSERT(0 == strcmp(sequenceDeclarationElement->name(), SeedParserStrings::actionSequenceDeclaration));
    const NestingGuard nesting(sequenceDeclarationElement);
    auto children = GetSeedElementList(sequenceDeclarationElement, sourceDU);
    const SeedText id = attributeText(sequenceDeclarationElement, SeedParserStrings::id);
    requireText(id, sequenceDeclarationElement, SeedParserStrings::id);
    return makeSeedObject<InstallModel::SequenceDeclaration>(InstallModel::SequenceDeclaration::Fields{
        .id = id,
        .before = attributeText(sequenceDeclarationElement, DUSeedStrings::before),
        .after = attributeText(sequenceDeclarationElement, DUSeedStrings::after),
        .childElements = std::move(children),
        .sourceDU = sourceDU});
}

// For callers that have only paths. The ListedFile records are left at their defaults, and
// GetListedDUModel does the rest.
std::shared_ptr<InstallModel::IDeploymentUnit> GetDUModel(const std::wstring& seedFilePath,
                                                          const std::wstring& assemblyListPath,
                                                          bool readAssemblyListAlways) {
    return GetListedDUModel(seedFilePath, ListedFile{}, assemblyListPath, ListedFile{}, readAssemblyListAlways);
}

std::shared_ptr<InstallModel::IDeploymentUnit> GetListedDUModel(const std::wstring& seedFilePath, const ListedFile& seedFile,
                                                                const std::wstring& assemblyListPath,
                                                                const ListedFile& assemblyListFile,
                                                                bool readAssemblyListAlways) {
    // A seed that is not there gives null without a message from this function. When the folder
    // was listed, the listing's answer is used; only without one is the disk asked.
    if (seedFile.listed ? seedFile.folder == nullptr : !PocoWrapper::File(seedFilePath).exists()) return nullptr;
    const LoadedXmlDocument document = seedFile.folder != nullptr
                                           ? LoadListedXmlDocument(seedFilePath, seedFile, DUSeedStrings::duseed)
                                           : LoadXmlDocument(seedFilePath, DUSeedStrings::duseed, false);
    return ReadDUSeedDocument(document, seedFilePath, assemblyListPath, assemblyListFile, readAssemblyListAlways);
}

// Entry point for a document that is already loaded. A document without a root, which is what a
// failed load leaves, gives null. The root pointer belongs to the document, so the document has to
// outlive this call.
std::shared_ptr<InstallModel::IDeploymentUnit> ReadDUSeedDocument(const LoadedXmlDocument& document,
                                                                  const std::wstring& seedFilePath,
                                                                  const std::wstring& assemblyListPath,
                                                                  const ListedFile& assemblyListFile,
                                                                  bool readAssemblyListAlways) {
    if (document.root == nullptr) return nullptr;
    // The context and the arena scope are named locals so that both stay in force until readDUSeed
    // has returned; the model's objects are created inside that call.
    SeedFileContext context(seedFilePath);
    const SeedArenaScope arena;
    return readLocated(seedFilePath, document, [&] {
        return readDUSeed(document.root, seedFilePath, assemblyListPath, assemblyListFile, readAssemblyListAlways);
    });
}

namespace {

std::shared_ptr<InstallModel::IDeploymentUnit> readDUSeed(XmlNode* root, const std::wstring& seedFilePath,
                                                          const std::wstring& assemblyListPath,
                                                          const ListedFile& assemblyListFile, bool readAssemblyListAlways) {
    auto diskCosts = makeSeedObject<InstallModel::DiskCostInfoList>();
    InstallModel::PrerequisiteList prerequisites;
    // The optional tells a seed without a 'properties' element from one with an empty element,
    // which is what the check for a second element needs.
    InstallModel::ActionDeclarationList actionDeclarations;
    // Read straight into the list the DU's declarations are kept in (IAFData).
    std::optional<InstallModel::PropertyDeclarationList> propertyDeclarations;
    std::shared_ptr<InstallModel::IRootSequence> installRootSequence;
    std::shared_ptr<InstallModel::IRootSequence> uninstallRootSequence;

    // Read ahead of the other children, wherever it stands in the seed, because each of them is
    // given the DU's id as its source. The loop below therefore passes over this element.
    XmlNode* deploymentUnitElement = GetSingleChildElement(root, SeedParserStrings::deploymentUnit);
    SEED_REQUIRE(deploymentUnitElement, root, L"the seed has no 'deploymentUnit' element");
    const auto du = GetDeploymentUnit(deploymentUnitElement);
    const SourceDU sourceDU = du->sharedId();
    const std::wstring duText = sourceDU->w_str();

    forEachChildElement(root, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::deploymentUnit)) {
            return;  // read above
        } else if (nameIs(child, SeedParserStrings::diskCostInfo)) {
            diskCosts->push_back(GetExtraDiskCostInfo(child, sourceDU));
        } else if (nameIs(child, SeedParserStrings::prerequisite)) {
            auto prerequisite = SeedParserUtil::getPrerequisite(child, sourceDU);
            // The prerequisite reader is told nothing about where the element stands, so the rule
            // that a DU's prerequisites carry no ref is applied here, on its result.
            SEED_REQUIRE(!prerequisite->getRef(), child,
                         L"Prerequisite with ref attribute found on DU: " + duText +
                             L".  Prerequisites with ref attributes are only allowed on features.");
            prerequisites.push_back(prerequisite);
        } else if (nameIs(child, SeedParserStrings::actionDeclaration)) {
            actionDeclarations.push_back(SeedParserUtil::getActionDeclaration(child, sourceDU, seedFilePath));
        } else if (nameIs(child, SeedParserStrings::properties)) {
            SEED_REQUIRE(!propertyDeclarations, child, L"Multiple top-level 'properties' elements found.  DU: " + duText);
            // The emplace call creates the list and returns a reference to it, so the optional is
            // already set while the declarations are being read into it.
            readPropertyDeclarations(child, sourceDU, propertyDeclarations.emplace());
        } else if (nameIs(child, SeedParserStrings::install)) {
            installRootSequence = makeSeedObject<InstallModel::RootSequence>(
                InstallModel::RootSequenceType::Install, GetSeedElementList(child, sourceDU), sourceDU);
        } else if (nameIs(child, SeedParserStrings::uninstall)) {
            uninstallRootSequence = makeSeedObject<InstallModel::RootSequence>(
                InstallModel::RootSequenceType::Uninstall, GetSeedElementList(child, sourceDU), sourceDU);
        } else {
            reportUnrecognized("GetDUModel(): unrecognized element under root element 'deploymentUnit': " +
                               elementName(child));
        }
    });

    if (propertyDeclarations && sourceDU->Locale() != L"core") {
        InstallLog::Error(L"GetDUModel(): property declarations found in localized DU.  These cannot currently be "
                          L"handled and will be ignored.  DU: " +
                          duText);
    }
    // Both elements must be present, but they may be empty: an empty 'uninstall' still gives a
    // root sequence, with no elements in it. The check waits until the loop is done because the
    // two can come in any order.
    SEED_REQUIRE(installRootSequence, root, L"Missing top-level element 'install' in " + duText);
    SEED_REQUIRE(uninstallRootSequence, root, L"Missing top-level element 'uninstall' in " + duText);

    du->setDiskCostInfo(diskCosts);
    // Without a 'properties' element the optional is still empty, and dereferencing it below would
    // be undefined behaviour. An empty list takes its place.
    if (!propertyDeclarations) propertyDeclarations.emplace();
    // The three lists are moved, not copied, so they must not be read after this statement. The
    // IAFData is const from here on, which is why it is built only when all its parts are
    // complete.
    du->setIAFData(makeSeedObject<const InstallModel::IAFData>(
        InstallModel::IAFData{.propertyDeclarations = std::move(*propertyDeclarations),
                              .prerequisites = std::move(prerequisites),
                              .actionDeclarations = std::move(actionDeclarations),
                              .installRootSequence = installRootSequence,
                              .uninstallRootSequence = uninstallRootSequence}));
    // Done last, so a seed that fails one of the checks above costs no reading of the assembly
    // list. A size in that list that is negative or not a number throws Poco::SyntaxException out
    // of this call, and then no DU is returned at all.
    du->setAssemblySizes(readAssemblySizes(assemblyListPath, assemblyListFile, readAssemblyListAlways));
    return du;
}

}  // namespace
