// ProductSeedParser.cpp — reading product.seed.xml and its companion productsequences.xml.
#include "model/Product.h"
#include <zavrel/core/seed/ProductSeedParser.h>

#include "SeedReaderSupport.h"

#include "model/Feature.h"
#include <zavrel/core/model/ObjectModel.h>
#include "model/impl/PropertyDeclaration.h"
#include "seed/ProductSeedReaders.h"
#include "seed/ProductSeedStrings.h"
#include "seed/SeedFiles.h"
#include "seed/SeedParserStrings.h"
#include "seed/SeedParserUtil.h"
#include <zavrel/core/util/NumberParser.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/XmlHelpers.h>

#include <array>
#include <cstdint>

using namespace seedreader;
using InstallModel::SeedText;

namespace {

constexpr wchar_t ProductSequencesFileName[] = L"productsequences.xml";
constexpr char ProductContext[] = "GetProductModel()";
// Limits the placeholders, that is the sequences without child elements; sequences with content
// are not counted against it. Reaching it is also what triggers the companion file.
constexpr int MaxRootProductSequences = 3;

/// A property id that the engine declares itself, with the message that refuses a product seed
/// declaring the id too. Ids compare without regard to case.
struct ReservedPropertyId {
    // Held by reference, so the string must live as long as the static table that refers to it.
    const std::wstring& id;
    const wchar_t* message;
};

// Serves both as a reserved id and as the id of a built-in declaration. The lower case does not
// narrow the check: a seed declaring "DialogArgument" is refused too.
const std::wstring DialogArgumentProperty = L"dialogargument";

// The ids here are the same seven that appendBuiltInPropertyDeclarations declares. The two lists
// must be changed together, or a seed could declare an id that the engine then adds a second time.
const std::array<ReservedPropertyId, 7>& reservedPropertyIds() {
    static const std::array<ReservedPropertyId, 7> reserved{{
        {InstallerConstants::FeaturesProperty,
         L"Property Declaration with id \"features\" is disallowed at product level."},
        {InstallerConstants::SelectedLanguagePacksProperty,
         L"Property Declaration with id \"SelectedLanguagePacks\" is disallowed at product level."},
        {DialogArgumentProperty, L"Property Declaration with id \"DialogArgument\" is disallowed at product level."},
        {InstallerConstants::MessageTitleKey,
         L"Property Declaration with id \"MSGDLG_TITLE\" is disallowed at product level."},
        {InstallerConstants::MessageSubtitleKey,
         L"Property Declaration with id \"MSGDLG_SUBTITLE\" is disallowed at product level."},
        {InstallerConstants::MessageTextKey,
         L"Property Declaration with id \"MSGDLG_TEXT\" is disallowed at product level."},
        {InstallerConstants::MessageFooterKey,
         L"Property Declaration with id \"MSGDLG_FOOTER\" is disallowed at product level."},
    }};
    return reserved;
}

// Runs for the seed's own declarations only, before each is stored. The built-in ones are appended
// without passing through here, since each of them would be refused.
void requireNotReserved(const std::wstring& id, const XmlNode* declarationElement) {
    for (const auto& reserved : reservedPropertyIds()) {
        const bool isReservedId = PocoWrapper::icompare(id, reserved.id) == 0;
        SEED_REQUIRE(!isReservedId, declarationElement, reserved.message);
    }
}

/// The declarations the engine adds to every product, after the seed's own, in this order.
void appendBuiltInPropertyDeclarations(InstallModel::PropertyDeclarationList& declarations) {
    // Two different values: `empty` points to a text of length zero, `none` is a null pointer.
    // Declarations given `none` have no default value at all, while those given `empty` have a
    // default that is the empty text.
    const SeedText empty = std::make_shared<const std::wstring>();
    const SeedText none;
    const SeedText languagePacksDescription =
        std::make_shared<const std::wstring>(L"#property.SelectedLanguagePacks.description#");
    // The three flags hidden, isMutable and local get the empty text for every built-in
    // declaration; only id, description and default value vary.
    auto declare = [&](const std::wstring& id, const SeedText& description, const SeedText& defaultValue) {
        declarations.push_back(makeSeedObject<InstallModel::PropertyDeclaration>(
            InstallModel::PropertyDeclaration::Fields{.id = std::make_shared<const std::wstring>(id),
                                                      .hidden = empty,
                                                      .isMutable = empty,
                                                      .local = empty,
                                                      .description = description,
                                                      .defaultValue = defaultValue}));
    };
    declare(InstallerConstants::FeaturesProperty, empty, none);
    declare(InstallerConstants::SelectedLanguagePacksProperty, languagePacksDescription, empty);
    declare(DialogArgumentProperty, empty, none);
    // The message page keys carry the language-pack description id, not one of their own.
    declare(InstallerConstants::MessageTitleKey, languagePacksDescription, empty);
    declare(InstallerConstants::MessageSubtitleKey, languagePacksDescription, empty);
    declare(InstallerConstants::MessageTextKey, languagePacksDescription, empty);
    declare(InstallerConstants::MessageFooterKey, languagePacksDescription, empty);
}

/// True when the element has an element child; text and comments alone leave a placeholder.
bool hasChildElement(const XmlNode* element) {
    for (const XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element) return true;
    }
    return false;
}

/// Stores a declaration under its id; a repeated id is logged and the later one kept.
template <typename Map, typename Declaration>
void storeById(Map& map, const Declaration& declaration, const wchar_t* duplicateMessage) {
    // The id is dereferenced unchecked, so a declaration must arrive here with its id set. A
    // repeated id is an error in the log but does not refuse the seed.
    const std::wstring id = *declaration->getId();
    if (map.count(id) != 0) InstallLog::Error(duplicateMessage + id);
    map[id] = declaration;
}

/// Everything one reading of a product seed collects before it is handed to the product.
class ProductSeedReading {
public:
    explicit ProductSeedReading(std::wstring seedPath)
        : seedPath_(std::move(seedPath)), companionPath_(companionPathOf(seedPath_)) {}

    // Reads the children in document order into the members, then checks, completes and hands over
    // what was collected. Nothing resets the members, so one object serves for one seed and read()
    // is to be called once.
    std::shared_ptr<InstallModel::IProduct> read(XmlNode* root) {
        forEachChildElement(root, [&](XmlNode* child) { readRootChild(child); });
        // Can only be decided after the whole root has been read, because the 'product' element
        // may stand anywhere among its siblings.
        SEED_REQUIRE(sawProduct_, root, L"the product seed has no 'product' element");
        appendBuiltInPropertyDeclarations(*propertyDeclarations_);

        product_->setDialogDeclarations(dialogDeclarations_);
        product_->setDialogDeclarations2(dialogDeclarations2_);
        product_->setValidatorDeclarations(validatorDeclarations_);
        product_->setActionDeclarations(actionDeclarations_);
        product_->setPropertyDeclarations(propertyDeclarations_);
        product_->setPropertyDeclarationRefs(propertyDeclarationRefs_);
        product_->setPrerequisites(prerequisites_);
        product_->setRootProductSequences(rootProductSequences_);
        product_->setRootFeature(rootFeature_);

        // Reported once for the whole seed, however many such elements readProperties met.
        if (sawPropertyElement_) {
            InstallLog::Error(
                L"GetProduct(): unsupported 'property' element found under 'properties' element.  Ignoring...");
        }
        // Comes last, when every setter has run; earlier the product would be checked while still
        // incomplete.
        product_->checkInvariants();
        return product_;
    }

private:
    /// The seed path with "product.seed.xml" replaced by "productsequences.xml".
    static std::wstring companionPathOf(const std::wstring& seedPath) {
        // Cuts by length alone, so the path has to end in the seed file name. From
        // "C:\pkg\product.seed.xml" the last 16 of 23 characters go, which leaves "C:\pkg\" and
        // gives "C:\pkg\productsequences.xml". The size test keeps the unsigned subtraction from
        // wrapping round; a shorter path yields the bare companion name.
        const std::size_t nameLength = InstallerConstants::ProductSeedFileName.size();
        const std::wstring folder = seedPath.size() >= nameLength ? seedPath.substr(0, seedPath.size() - nameLength)
                                                                  : std::wstring();
        return folder + ProductSequencesFileName;
    }

    bool companionExists() const { return PocoWrapper::File(companionPath_).exists(); }

    // Sends each child of the root to its reader by element name. Declarations of dialogs and
    // validators go into maps by id, where a later one replaces an earlier; actions and
    // prerequisites go into lists that keep document order. An unknown element refuses the whole
    // seed here, whereas under 'properties' it is only reported.
    void readRootChild(XmlNode* child) {
        const auto& source = ProductSourceDU();
        if (nameIs(child, SeedParserStrings::dialogDeclaration)) {
            storeById(*dialogDeclarations_, SeedParserUtil::GetDialogDeclaration(child, source, false),
                      L"Multiple dialog declarations found with id: ");
        } else if (nameIs(child, ProductSeedStrings::dialogDeclaration2)) {
            storeById(*dialogDeclarations2_, GetDialogDeclaration2(source, child),
                      L"Multiple dialog declarations V2 found with id: ");
        } else if (nameIs(child, SeedParserStrings::actionDeclaration)) {
            actionDeclarations_->push_back(SeedParserUtil::getActionDeclaration(child, source, seedPath_));
        } else if (nameIs(child, ProductSeedStrings::validatorDeclaration)) {
            storeById(*validatorDeclarations_, GetValidatorDeclaration(source, child),
                      L"Multiple validator declarations found with id: ");
        } else if (nameIs(child, SeedParserStrings::properties)) {
            readProperties(child);
        } else if (nameIs(child, SeedParserStrings::prerequisite)) {
            auto prerequisite = SeedParserUtil::getPrerequisite(child, source);
            // A null ref means the attribute was absent. The check stands before the push, so that
            // a prerequisite that merely refers to another one does not reach the product's list.
            SEED_REQUIRE(!prerequisite->getRef(), child,
                         L"Prerequisite with ref attribute found on product.  Prerequisites with ref attributes are "
                         L"only allowed on features.");
            prerequisites_->push_back(prerequisite);
        } else if (nameIs(child, ProductSeedStrings::productSequence)) {
            readRootProductSequence(child);
        } else if (nameIs(child, ProductSeedStrings::product)) {
            readProduct(child);
        } else {
            refuseSeed(child, L"GetProductModel(): unrecognized element under root element 'productSeed': " +
                                  PocoWrapper::toWide(elementName(child)));
        }
    }

    void readProperties(XmlNode* propertiesElement) {
        forEachChildElement(propertiesElement, [&](XmlNode* child) {
            if (nameIs(child, SeedParserStrings::propertyDeclaration)) {
                auto declaration = SeedParserUtil::getPropertyDeclaration(child, ProductSourceDU());
                // Tested before the declaration is stored, and against the element itself, so that
                // the refusal can point to the place in the seed.
                requireNotReserved(*declaration->getId(), child);
                InstallLog::Trace(L"Found in product seed file:  property declaration " + *declaration->getId());
                propertyDeclarations_->push_back(declaration);
            } else if (nameIs(child, ProductSeedStrings::propertyDeclarationRef)) {
                auto ref = GetProductPropertyDeclarationRef(child);
                InstallLog::Trace(L"Found in product seed file:  property declaration ref " + *ref->getId());
                propertyDeclarationRefs_->push_back(ref);
            } else if (nameIs(child, SeedParserStrings::property)) {
                // Only remembered: the element's content is ignored, and read() logs the message
                // at the end.
                sawPropertyElement_ = true;
            } else {
                reportUnrecognized("GetProductModel(): unrecognized element under top-level element 'properties': " +
                                   elementName(child));
            }
        });
    }

    // A sequence is either written out in the seed or left as a placeholder without child
    // elements. Written-out ones are stored as they come and exclude a companion file;
    // placeholders are counted, and the third one brings in the companion file if there is one.
    void readRootProductSequence(XmlNode* sequenceElement) {
        if (hasChildElement(sequenceElement)) {
            // Two sources for the same sequences would leave it open which one counts. The check
            // also means that the list holds nothing but placeholders when readCompanionFile
            // clears it.
            SEED_REQUIRE(!companionExists(), sequenceElement,
                         L"Cannot have non-empty product sequence nodes AND a productsequences.xml document at the "
                         L"same time.");
            auto sequence = GetProductSequence(sequenceElement);
            // Can only be tested once the sequence is parsed; a null condition means that none was
            // given.
            SEED_REQUIRE(!sequence->GetCondition(), sequenceElement, L"Conditions are not allowed on root product sequences.");
            rootProductSequences_->push_back(sequence);
            return;
        }
        // Counted before the test, so the value includes this element: the third placeholder gives
        // 3 and is accepted, a fourth gives 4 and refuses the seed.
        ++placeholderCount_;
        SEED_REQUIRE(placeholderCount_ <= MaxRootProductSequences, sequenceElement, L"Too many ProductSequence nodes.");
        // With a companion file, placeholders one and two are stored as ordinary sequences, and
        // the third is not stored but starts readCompanionFile, which drops the other two. Without
        // the file, all three remain in the list.
        if (placeholderCount_ == MaxRootProductSequences && companionExists()) {
            readCompanionFile();
        } else {
            rootProductSequences_->push_back(GetProductSequence(sequenceElement));
        }
    }

    /// The companion file replaces the placeholders. It is loaded before anything is removed,
    /// and a file that exists but does not load stops the reading: a product without its
    /// sequences must never pass for a complete one. (The loader has logged why it failed.)
    void readCompanionFile() {
        // The document stays in this local until the reading below is done, because the nodes
        // being read belong to it.
        const LoadedXmlDocument document =
            LoadXmlDocument(companionPath_, ProductSeedStrings::productSequences, false);
        // Harsher than for the product seed itself, where a document without a root just makes
        // GetProductModel return null. The file is known to exist at this point, so the failure
        // cannot be taken for a missing file.
        if (document.root == nullptr)
            throw DamagedSeedException(L"The product sequences file " + companionPath_ + L" exists but could not be loaded.",
                                       companionPath_);
        // Stays in force until this function returns, nested inside the context that
        // GetProductModel opened for the product seed.
        SeedFileContext context(companionPath_);
        // Empties the list in place instead of replacing it: the pointer is const, and read()
        // later hands this same list to the product.
        rootProductSequences_->clear();
        readLocated(companionPath_, document, [&] {
            // The dialog and validator maps are passed as filled so far, so they hold the
            // declarations that stood before the third placeholder in the seed, not those that
            // follow it.
            AddProductSequencesDocument(document, rootProductSequences_, ProductSourceDU(), dialogDeclarations2_,
                                        validatorDeclarations_);
        });
    }

    /// Refuses the product unless its required attribute `name` (read as `value`) is set.
    static void requireProductText(const std::wstring& value, XmlNode* productElement, const char* name) {
        SEED_REQUIRE(!value.empty(), productElement,
                     L"element 'product' has no '" + PocoWrapper::toWide(name) + L"' attribute, or an empty one");
    }

    // Works in three steps: fetch every attribute, check them all, and only then fill the product.
    // Keep new attributes in that order, so that no setter sees a value that has not been checked.
    // The root feature comes last, because it needs the checked object model.
    void readProduct(XmlNode* productElement) {
        const std::wstring id = GetRequiredAttribute(productElement, SeedParserStrings::id, ProductContext);
        const std::wstring type = GetRequiredAttribute(productElement, SeedParserStrings::type, ProductContext);
        const std::wstring revision = GetRequiredAttribute(productElement, SeedParserStrings::revision, ProductContext);
        const std::wstring defaultObjectModel =
            GetRequiredAttribute(productElement, SeedParserStrings::defaultObjectModel, ProductContext);
        const std::wstring shortName =
            GetRequiredAttribute(productElement, ProductSeedStrings::productShortName, ProductContext);
        // Optional attributes are fetched with GetAttributeOrEmpty and skip the checks below. Here
        // a missing attribute and an empty one come out the same.
        const std::wstring productType = GetAttributeOrEmpty(productElement, ProductSeedStrings::productType);
        const std::wstring installiverseId =
            GetRequiredAttribute(productElement, ProductSeedStrings::installiverseId, ProductContext);
        const std::wstring schemaVersion =
            GetRequiredAttribute(productElement, SeedParserStrings::schemaVersion, ProductContext);
        const std::wstring minimumZavrelVersion =
            GetRequiredAttribute(productElement, ProductSeedStrings::minimumZavrelVersion, ProductContext);
        const std::wstring variant = GetAttributeOrEmpty(productElement, SeedParserStrings::variant);
        const std::wstring true64 = GetAttributeOrEmpty(productElement, ProductSeedStrings::true64);
        const std::wstring sizeInCache = GetAttributeOrEmpty(productElement, SeedParserStrings::sizeInCache);
        // Tells read() that the element was present; whether its content is acceptable is decided
        // by the checks that follow.
        sawProduct_ = true;
        requireProductText(id, productElement, SeedParserStrings::id);
        requireProductText(type, productElement, SeedParserStrings::type);
        requireProductText(revision, productElement, SeedParserStrings::revision);
        requireProductText(shortName, productElement, ProductSeedStrings::productShortName);
        requireProductText(installiverseId, productElement, ProductSeedStrings::installiverseId);
        requireProductText(schemaVersion, productElement, SeedParserStrings::schemaVersion);
        requireProductText(minimumZavrelVersion, productElement, ProductSeedStrings::minimumZavrelVersion);
        // Has a check of its own because not being empty is not enough: the text must be one that
        // ObjectModel accepts. It is passed on to the root feature below as its default.
        SEED_REQUIRE(ObjectModel::isValidObjectModelString(defaultObjectModel), productElement,
                     L"element 'product' has an invalid 'defaultObjectModel': " + defaultObjectModel);

        // The revision goes into the product's id as well as into its own field, so both must come
        // from the same attribute.
        product_->setId(RevisionedID(ResolvedID(id), revision));
        product_->setType(type);
        product_->setRevision(revision);
        product_->setDefaultObjectModel(defaultObjectModel);
        product_->setProductShortName(shortName);
        product_->setProductType(productType);
        product_->setInstalliverseId(installiverseId);
        product_->setSchemaVersion(schemaVersion);
        product_->setMinimumZavrelVersion(minimumZavrelVersion);
        // A product without a variant, or with an empty one, gets "0", so the stored variant is
        // never empty.
        product_->setVariant(variant.empty() ? L"0" : variant);
        // An exact comparison: "Yes", "true" or a missing attribute all give false.
        product_->setIsTrue64BitProduct(true64 == L"yes");
        // A bad size is logged but does not refuse the product. If the text does not parse, or
        // parses to a negative number such as -1, the setter is not called and the product keeps
        // the size it was constructed with; the same holds, without a message, when the attribute
        // is missing.
        std::int64_t size = 0;
        if (!sizeInCache.empty()) {
            if (!PocoWrapper::NumberParser::tryParse64(sizeInCache, size)) {
                InstallLog::Error(L"Product seed file " + seedPath_ +
                                  L" - can't parse sizeInCache attribute of element product.  Specified as: " +
                                  sizeInCache);
            } else if (size < 0) {
                InstallLog::Error(L"Product seed file " + seedPath_ +
                                  L" - negative sizeInCache attribute of element product.  Specified as: " + sizeInCache);
            } else {
                product_->setSizeInCache(size);
            }
        }

        // A missing root feature is an error in the log, not a refusal: rootFeature_ then keeps
        // the default Feature it was created with.
        if (XmlNode* feature = GetSingleChildElement(productElement, SeedParserStrings::feature)) {
            rootFeature_ = SeedParserUtil::GetFeature(feature, defaultObjectModel, ProductSourceDU());
        } else {
            InstallLog::Error(L"Product seed file has no root feature.");
        }
    }

    // Must stay declared before companionPath_: members are initialized in declaration order, and
    // the companion path is computed from this member after the constructor argument has been
    // moved into it.
    const std::wstring seedPath_;
    const std::wstring companionPath_;
    // The pointer is const but the product is not. This and the collections below are created once
    // and filled in place, so every helper that gets one of them works on the object read() hands
    // over.
    const std::shared_ptr<InstallModel::Product> product_ = makeSeedObject<InstallModel::Product>();
    const std::shared_ptr<InstallModel::DialogDeclarationMap> dialogDeclarations_ =
        makeSeedObject<InstallModel::DialogDeclarationMap>();
    const std::shared_ptr<InstallModel::DialogDeclaration2Map> dialogDeclarations2_ =
        makeSeedObject<InstallModel::DialogDeclaration2Map>();
    const std::shared_ptr<InstallModel::ValidatorDeclarationMap> validatorDeclarations_ =
        makeSeedObject<InstallModel::ValidatorDeclarationMap>();
    const std::shared_ptr<InstallModel::ActionDeclarationList> actionDeclarations_ =
        makeSeedObject<InstallModel::ActionDeclarationList>();
    const std::shared_ptr<InstallModel::PropertyDeclarationList> propertyDeclarations_ =
        makeSeedObject<InstallModel::PropertyDeclarationList>();
    const std::shared_ptr<InstallModel::PropertyDeclarationRefList> propertyDeclarationRefs_ =
        makeSeedObject<InstallModel::PropertyDeclarationRefList>();
    const std::shared_ptr<InstallModel::PrerequisiteList> prerequisites_ =
        makeSeedObject<InstallModel::PrerequisiteList>();
    const std::shared_ptr<InstallModel::ProductSequenceList> rootProductSequences_ =
        makeSeedObject<InstallModel::ProductSequenceList>();
    // Not const, unlike the others, because readProduct replaces it. The default object means the
    // product is given a Feature even when the seed has none.
    std::shared_ptr<InstallModel::IFeature> rootFeature_ = makeSeedObject<InstallModel::Feature>();
    // Counts the sequences without child elements across the whole root, so it must live here and
    // not in readRootProductSequence.
    int placeholderCount_ = 0;
    bool sawPropertyElement_ = false;
    bool sawProduct_ = false;
};

}  // namespace

std::shared_ptr<InstallModel::IProduct> GetProductModel(const std::wstring& productSeedPath) {
    InstallLog::Info(L"Parsing product seed file: " + productSeedPath);
    const LoadedXmlDocument document = LoadXmlDocument(productSeedPath, ProductSeedStrings::productSeed, false);
    // A seed that could not be loaded gives a null model, which InstallModelManager keeps for the
    // folder and the package loader leaves out of its products. A seed that loads but breaks a
    // rule is refused by an exception instead.
    if (document.root == nullptr) return nullptr;
    SeedFileContext context(productSeedPath);
    // Has to be in place before ProductSeedReading is constructed, since its member initializers
    // already create seed objects.
    const seedreader::SeedArenaScope arena;
    // The reading object is a temporary that ends with this expression; the product outlives it
    // through the returned shared pointer. The nodes it walks belong to `document`, which
    // therefore has to stay alive until the lambda returns.
    return readLocated(productSeedPath, document, [&] { return ProductSeedReading(productSeedPath).read(document.root); });
}

std::shared_ptr<InstallModel::PropertyDeclarationRef> GetProductPropertyDeclarationRef(
    XmlNode* propertyDeclarationRefElement) {
    // The caller has to pick the element by name first, as readProperties does; these assertions
    // only state that contract.
    INSTALL_ASSERT(propertyDeclarationRefElement);
    INSTALL_ASSERT(0 == strcmp(propertyDeclarationRefElement->name(), ProductSeedStrings::propertyDeclarationRef));
    const SeedText id = attributeText(propertyDeclarationRefElement, SeedParserStrings::id);
    // Needed before the object is built: readProperties dereferences the id for its trace line
    // without testing it.
    requireText(id, propertyDeclarationRefElement, SeedParserStrings::id);
    // The other attributes are optional and passed on as read, with no default filled in.
    // Designated initializers must follow the order in which Fields declares its members, so a new
    // field goes in at its declared place.
    return makeSeedObject<InstallModel::PropertyDeclarationRef>(InstallModel::PropertyDeclarationRef::Fields{
        .id = id,
        .hidden = attributeText(propertyDeclarationRefElement, SeedParserStrings::hidden),
        .isMutable = attributeText(propertyDeclarationRefElement, SeedParserStrings::isMutable),
        .description = attributeText(propertyDeclarationRefElement, SeedParserStrings::description),
        .defaultValue = attributeText(propertyDeclarationRefElement, SeedParserStrings::defaultValue)});
}
