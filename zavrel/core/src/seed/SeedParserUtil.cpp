// SeedParserUtil.cpp — readers of properties, property declarations, features and instances.
#include "seed/SeedParserUtil.h"

#include "SeedReaderSupport.h"

#include <zavrel/core/model/RefID.h>
#include "model/Feature.h"
#include "model/Instance.h"
#include "model/impl/PropertyDeclaration.h"
#include "model/impl/PropertyElement.h"
#include <zavrel/core/util/StringUtil.h>
#include "seed/SeedParserStrings.h"
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace seedreader;
using InstallModel::SeedText;

namespace seedreader {

namespace {
// The longest text the readers make themselves (a default, a folder, a lower-cased copy) that
// is looked up among the arena's texts; longer ones are kept as they come.
constexpr std::size_t kLongestSharedText = 512;
}  // namespace

// Scans the attributes in order and returns the first match. A value with a non-ASCII byte goes
// through the converter and makeText; a pure ASCII value is widened directly, in the arena when
// one is active on this path and on the heap otherwise. Callers rely on null meaning absent and an
// empty text meaning present but empty.
SeedText attributeText(const XmlNode* node, std::string_view name) {
    for (const rapidxml::xml_attribute<char>* attribute = node->first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute()) {
        if (attribute->name_size() != name.size() || std::memcmp(attribute->name(), name.data(), name.size()) != 0) continue;
        const char* value = attribute->value();
        const std::size_t size = attribute->value_size();
        bool ascii = true;
        // The cast matters where char is signed: the byte 0xC3 would otherwise be negative, pass
        // as below 0x80 and be widened as if it were ASCII. The loop stops at the first byte that
        // fails.
        for (std::size_t i = 0; i < size && ascii; ++i) ascii = static_cast<unsigned char>(value[i]) < 0x80;
        if (!ascii) return makeText(PocoWrapper::toWide(std::string(value, size)));
        // Like the converter, the text ends at an embedded NUL (an entity such as &#0;).
        const std::size_t length = std::find(value, value + size, '\0') - value;
        // Only the part before a NUL is handed on: a five-byte value "ab", NUL, "cd" has length 2
        // and yields "ab".
        if (SeedArenaScope* scope = SeedArenaScope::current()) return scope->asciiText(std::string_view(value, length));
        // Copying byte by byte into wide characters is correct only because the value is known to
        // be ASCII here, where one byte is one character.
        return std::make_shared<const std::wstring>(value, value + length);
    }
    return nullptr;
}

// Chooses among three places: the heap without an arena, the arena's ASCII texts for short ASCII
// content, and the arena's general texts for the rest. A text holding a NUL fails the c > 0 test
// and so takes the general path at its full length.
SeedText makeText(std::wstring text) {
    SeedArenaScope* scope = SeedArenaScope::current();
    if (scope == nullptr) return std::make_shared<const std::wstring>(std::move(text));
    // An ASCII text is the arena's one text of its bytes, as an attribute's text would be.
    if (text.size() <= kLongestSharedText &&
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c > 0 && c < 0x80; })) {
        // The buffer gets no terminator, so a text of exactly 512 characters still fits; the view
        // below carries the length. Narrowing loses nothing, since each character was checked to
        // be below 0x80.
        char ascii[kLongestSharedText];
        std::copy(text.begin(), text.end(), ascii);
        return scope->asciiText(std::string_view(ascii, text.size()));
    }
    return scope->text(std::move(text));
}

namespace {
// Both variables are per thread, so readers on different threads neither add to each other's depth
// nor count into each other's tally. The tally pointer is null while no tally lives on the thread.
thread_local int tNestingDepth = 0;
thread_local UnrecognizedElementTally* tTally = nullptr;

// How many different "unrecognized element" lines one seed file logs; a seed full of unknown
// elements must not fill the log with one line each.
constexpr std::size_t kMaxListedUnrecognized = 100;
}  // namespace

// The element's name pointer goes into the exception as the place of the damage; readLocated later
// completes the same exception with the path and the document. A null element gives a null place.
void refuseSeed(const XmlNode* element, std::wstring reason) {
    throw DamagedSeedException(std::move(reason), element != nullptr ? element->name() : nullptr);
}

// Accepts only a text that is present and not empty, and words the refusal differently for the two
// failures. Unlike refuseSeed it needs a non-null element when it fails, because the message reads
// the element's name.
void requireText(const SeedText& text, const XmlNode* element, const char* attribute) {
    if (text && !text->empty()) return;
    refuseSeed(element, L"element '" + PocoWrapper::toWide(elementName(element)) + L"' has " +
                            (text ? L"an empty '" : L"no '") + PocoWrapper::toWide(attribute) + L"' attribute");
}

// Pushes this tally on a per-thread stack linked through outer_. Tallies must therefore end in
// reverse order of their creation and on the thread that made them.
UnrecognizedElementTally::UnrecognizedElementTally() : outer_(tTally) { tTally = this; }

// Hands counting back to the outer tally, then logs the totals. Since the first sighting was
// logged at once and is not in repeats, a line reported four times ends with "repeated 3 more
// times".
UnrecognizedElementTally::~UnrecognizedElementTally() {
    tTally = outer_;
    for (const Line& line : lines_)
        if (line.repeats > 0) InstallLog::Error(line.text + " (repeated " + std::to_string(line.repeats) + " more times)");
    if (unlisted_ > 0)
        InstallLog::Error(std::to_string(unlisted_) + " more unrecognized elements of other kinds were not listed.");
}

// The search comes before the limit check so that lines already listed go on being counted when
// the list is full. The limit also bounds this linear search to 100 entries.
void UnrecognizedElementTally::report(const std::string& line) {
    for (Line& seen : lines_) {
        if (seen.text == line) {
            ++seen.repeats;
            return;
        }
    }
    // With 100 different lines listed, the next new one is only counted. Its text is not kept, so
    // the same new line reported twice adds 2 to unlisted_.
    if (lines_.size() >= kMaxListedUnrecognized) {
        ++unlisted_;
        return;
    }
    lines_.push_back({line, 0});
    InstallLog::Error(line);
}

void reportUnrecognized(const std::string& line) {
    if (tTally != nullptr) tTally->report(line);
    else InstallLog::Error(line);
}

// Tests before counting: 256 guards may live at once on a thread, and the next one finds a depth
// of 256 and throws.
NestingGuard::NestingGuard(const XmlNode* element) {
    // A refused level is not counted: its destructor never runs.
    if (tNestingDepth >= kMaxSeedNesting)
        refuseSeed(element, L"Seed elements are nested more than " + std::to_wstring(kMaxSeedNesting) +
                                L" levels deep at element: " + PocoWrapper::toWide(elementName(element)));
    ++tNestingDepth;
}

// Also runs while an exception unwinds the readers, so a refusal deep inside a seed leaves the
// thread's depth correct for the next seed.
NestingGuard::~NestingGuard() { --tNestingDepth; }

bool isTrueText(const SeedText& text) { return text && StringUtil::IsTrue(*text); }

}  // namespace seedreader

namespace {

// An absent attribute gives Collapse silently; an unknown word, including an empty one, gives
// Collapse after an Error line. The comparison uses a lower-cased copy, while the log shows the
// seed's own spelling.
InstallModel::FeatureDisplay readDisplay(XmlNode* featureElement) {
    const SeedText display = attributeText(featureElement, SeedParserStrings::display);
    if (!display) return InstallModel::FeatureDisplay::Collapse;
    const std::wstring word = PocoWrapper::toLower(*display);
    if (word == L"collapse") return InstallModel::FeatureDisplay::Collapse;
    if (word == L"expand") return InstallModel::FeatureDisplay::Expand;
    if (word == L"hidden") return InstallModel::FeatureDisplay::Hidden;
    InstallLog::Error(L"Unknown value for display attribute.  Expecting collapse, expand, or hidden, got: " + *display);
    return InstallModel::FeatureDisplay::Collapse;
}

// Follows the same pattern as readDisplay, with Install as the fallback and a comparison that
// ignores case.
InstallModel::FeatureDefaultState readDefaultState(XmlNode* featureElement) {
    const SeedText state = attributeText(featureElement, SeedParserStrings::defaultState);
    if (!state) return InstallModel::FeatureDefaultState::Install;
    if (PocoWrapper::icompare(*state, L"install") == 0) return InstallModel::FeatureDefaultState::Install;
    if (PocoWrapper::icompare(*state, L"notInstalled") == 0) return InstallModel::FeatureDefaultState::NotInstalled;
    InstallLog::Error(L"Unknown value for defaultState attribute.  Expecting install or notInstalled, got: " + *state);
    return InstallModel::FeatureDefaultState::Install;
}

// The fallback to Product has an effect beyond this value: GetInstance skips
// productDeploymentUnitRef children unless the result is Patch, so a misspelt "patch" also drops
// those references.
InstanceInstallType readInstallType(XmlNode* instanceElement) {
    const SeedText installType = attributeText(instanceElement, SeedParserStrings::installType);
    if (!installType) return InstanceInstallType::Product;
    if (PocoWrapper::icompare(*installType, L"product") == 0) return InstanceInstallType::Product;
    if (PocoWrapper::icompare(*installType, L"patch") == 0) return InstanceInstallType::Patch;
    InstallLog::Error(L"Unknown value for installType attribute.  Expecting 'product' or 'patch', got: " +
                      *installType);
    return InstanceInstallType::Product;
}

/// The reference of a "deploymentUnitRef" or "productDeploymentUnitRef" and the object model
/// text written on it (empty when absent).
struct DURefText {
    RefID ref;
    std::wstring objectModel;
};

// Each caller passes its own message so that a refusal names the kind of reference. Only an absent
// ref is refused here. An absent object model comes back empty, and the caller hands the default
// to the instance alongside it.
DURefText readDURef(XmlNode* refElement, const wchar_t* missingRefMessage) {
    const SeedText wstringRef = attributeText(refElement, SeedParserStrings::ref);
    SEED_REQUIRE(wstringRef, refElement, missingRefMessage);
    return {RefID(*wstringRef), GetAttributeOrEmpty(refElement, SeedParserStrings::defaultObjectModel)};
}

}  // namespace

std::shared_ptr<InstallModel::IPropertyElement> SeedParserUtil::getPropertyElement(XmlNode* propertyElement,
                                                                                   const SourceDU& sourceDU) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(propertyElement);
    INSTALL_ASSERT(0 == strcmp(propertyElement->name(), SeedParserStrings::property));
    const SeedText id = attributeText(propertyElement, SeedParserStrings::id);
    requireText(id, propertyElement, SeedParserStrings::id);
    const SeedText value = attributeText(propertyElement, SeedParserStrings::value);
    // Only absence is refused, not emptiness: value="" is how a seed sets a property to an empty
    // text, so requireText would be too strict here.
    SEED_REQUIRE(value, propertyElement, L"element 'property' has no 'value' attribute");
    return makeSeedObject<InstallModel::PropertyElement>(sourceDU, id, value);
}

std::shared_ptr<InstallModel::IPropertyDeclaration> SeedParserUtil::getPropertyDeclaration(
    XmlNode* declarationElement, const SourceDU& sourceDU) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(declarationElement);
    INSTALL_ASSERT(0 == strcmp(declarationElement->name(), SeedParserStrings::propertyDeclaration));
    const SeedText id = attributeText(declarationElement, SeedParserStrings::id);
    requireText(id, declarationElement, SeedParserStrings::id);
    // The optional texts are passed on as written, null when absent; flags such as hidden are not
    // turned into truth values here.
    return makeSeedObject<InstallModel::PropertyDeclaration>(InstallModel::PropertyDeclaration::Fields{
        .id = id,
        .hidden = attributeText(declarationElement, SeedParserStrings::hidden),
        .isMutable = attributeText(declarationElement, SeedParserStrings::isMutable),
        .local = attributeText(declarationElement, SeedParserStrings::local),
        .description = attributeText(declarationElement, SeedParserStrings::description),
        .defaultValue = attributeText(declarationElement, SeedParserStrings::defaultValue)});
}

// Walks the children once for each kind it reads: prerequisites, then child features by recursion,
// then the instance. The result therefore does not depend on how the seed mixes these kinds, while
// order within a kind is kept.
std::shared_ptr<InstallModel::IFeature> SeedParserUtil::GetFeature(XmlNode* featureElement,
                                                                   const std::wstring& defaultObjectModel,
                                                                   const SourceDU& sourceDU) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(featureElement);
    INSTALL_ASSERT(0 == strcmp(featureElement->name(), SeedParserStrings::feature));
    // Must stay alive for the whole call, since the recursion below happens inside its lifetime
    // and each open feature counts as one level.
    const NestingGuard nesting(featureElement);
    auto feature = makeSeedObject<InstallModel::Feature>();
    const std::wstring id = GetRequiredAttribute(featureElement, SeedParserStrings::id, "GetFeature()");
    feature->setId(id);
    feature->setName(GetAttributeOrEmpty(featureElement, SeedParserStrings::name));
    feature->setDescription(GetAttributeOrEmpty(featureElement, SeedParserStrings::description));

    auto prerequisites = makeSeedObject<InstallModel::PrerequisiteList>();
    forEachChildElement(featureElement, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::prerequisite)) prerequisites->push_back(getPrerequisite(child, sourceDU));
    });
    feature->setPrerequisites(prerequisites);
    feature->setDisplay(readDisplay(featureElement));
    feature->setDefaultState(readDefaultState(featureElement));

    bool hasChildFeatures = false;
    forEachChildElement(featureElement, [&](XmlNode* child) {
        if (!nameIs(child, SeedParserStrings::feature)) return;
        feature->addChildFeature(GetFeature(child, defaultObjectModel, sourceDU));
        hasChildFeatures = true;
    });

    // The walk only remembers the element, so a second instance is refused before the first one is
    // read.
    XmlNode* instanceElement = nullptr;
    forEachChildElement(featureElement, [&](XmlNode* child) {
        if (!nameIs(child, SeedParserStrings::instance)) return;
        SEED_REQUIRE(instanceElement == nullptr, child, L"Features may only have a single instance.  Feature id: " + id);
        instanceElement = child;
    });
    if (instanceElement != nullptr) {
        // This is checked after all children were seen, so a feature is refused whether its
        // instance stands before or after a child feature.
        SEED_REQUIRE(!hasChildFeatures, instanceElement, L"Only leaf features may have instances.  Feature id: " + id);
        feature->setInstance(GetInstance(instanceElement, defaultObjectModel));
    }
    return feature;
}

std::shared_ptr<IInstance> SeedParserUtil::GetInstance(XmlNode* instanceElement_,
                                                       const std::wstring& defaultObjectModel) {
    INSTALL_ASSERT(instanceElement_);
    INSTALL_ASSERT(0 == strcmp(instanceElement_->name(), SeedParserStrings::instance));
    auto instance = makeSeedObject<InstallModel::Instance>();
    const std::wstring id = GetRequiredAttribute(instanceElement_, SeedParserStrings::id, "GetInstance()");
    // Needed before the children are walked, because it decides whether product references are
    // accepted.
    const InstanceInstallType installType = readInstallType(instanceElement_);

    std::vector<RefID> duRefs;
    std::vector<RefID> productDURefs;
    forEachChildElement(instanceElement_, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::deploymentUnitRef)) {
            DURefText ref = readDURef(child, L"Instance deploymentUnitRef element missing ref attribute");
            // The object model must be registered before the next line moves the reference into
            // the list and leaves ref.ref in a moved-from state. The product branch keeps the same
            // order.
            instance->addDeploymentUnitRefObjectModel(ref.ref, ref.objectModel, defaultObjectModel);
            duRefs.push_back(std::move(ref.ref));
        } else if (nameIs(child, SeedParserStrings::productDeploymentUnitRef)) {
            if (installType != InstanceInstallType::Patch) {
                InstallLog::Error(
                    "productDeploymentUnit refs can currently only be handled on instances with installType 'patch'.");
                // Leaves only the visitor for this child: the reference is skipped and the walk
                // goes on with the next sibling.
                return;
            }
            DURefText ref = readDURef(child, L"Instance productDeploymentUnitRef element missing ref attribute");
            instance->addProductDeploymentUnitRefObjectModel(ref.ref, ref.objectModel, defaultObjectModel);
            productDURefs.push_back(std::move(ref.ref));
        } else {
            reportUnrecognized("GetInstance(): Unexpected element: " + elementName(child));
        }
    });

    instance->setId(id);
    instance->setInstallType(installType);
    instance->setDeploymentUnitRefs(duRefs);
    instance->setProductDeploymentUnitRefs(productDURefs);
    return instance;
}
