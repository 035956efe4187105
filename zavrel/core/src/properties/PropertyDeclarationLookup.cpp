// PropertyDeclarationLookup.cpp — declarations, attributes, defaults and bank dumps.
#include <zavrel/core/properties/PropertyDeclarationLookup.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/IPropertyAttributes.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/properties/PropertyUtil.h>

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/seed/IPropertyDeclarationRef.h>

#include <zavrel/shared/InstallLog.h>

#include <algorithm>

namespace {

// Finds the declaration behind a property id and derives from it attributes, default values and
// the decision whether a value may be logged. An id is first qualified from the product scope;
// scope "_" then leads to the product's declarations and other scopes to a DU's, where a matching
// product-level ref may override what the DU states. GetDefaultProperties uses the same path to
// fill a bank, and PropertyAttributeProvider binds the models so that others need pass only an id.
// The secrecy checks in turn ask such a provider.
const std::wstring kProductScope = L"$$product";

// Attribute values as the declarations state them; the defaults when they say nothing.
struct DeclaredAttributes {
    bool hidden = false;
    bool isMutable = true;
    std::shared_ptr<const std::wstring> description;
    std::shared_ptr<const std::wstring> defaultValue;
};

// A null text stays null, so "not stated" remains distinct from an empty text.
template <typename Text>
std::shared_ptr<const std::wstring> copyText(const Text& text) {
    return text ? std::make_shared<const std::wstring>(*text) : nullptr;
}

// A flag that is not stated leaves the earlier value alone, which lets a ref be applied on top of
// a declaration. Text that is neither true nor false gives the defaults: not hidden, mutable.
template <typename Declaration>
void applyFlags(DeclaredAttributes& attributes, const Declaration& declaration) {
    if (const auto hidden = declaration.getHidden()) attributes.hidden = StringUtil::IsTrue(*hidden);
    if (const auto isMutable = declaration.getIsMutable()) attributes.isMutable = !StringUtil::IsFalse(*isMutable);
}

template <typename Declaration>
void applyAll(DeclaredAttributes& attributes, const Declaration& declaration) {
    applyFlags(attributes, declaration);
    // Unlike the flags, the texts are replaced even when the declaration has none.
    attributes.description = copyText(declaration.getDescription());
    attributes.defaultValue = copyText(declaration.getDefaultValue());
}

// The word must already be lower case, because only the text is folded.
bool containsAsciiInsensitive(const std::wstring& text, const std::wstring& word) {
    return StringUtil::ToLowerAscii(text).find(word) != std::wstring::npos;
}

}  // namespace

namespace PropertyUtil {

std::vector<std::shared_ptr<InstallModel::IPropertyDeclaration>> DeclarationsOf(
    const std::shared_ptr<InstallModel::IDeploymentUnit>& du) {
    const auto data = du ? du->getIAFData() : nullptr;
    // A null DU and one without data both count as having no declarations, so callers can loop
    // over the result unchecked.
    if (!data) return {};
    return data->propertyDeclarations;
}

bool IdsEqual(const std::wstring& a, const std::wstring& b) {
    return StringUtil::ToLowerAscii(a) == StringUtil::ToLowerAscii(b);
}

// Looks up a DU's own declaration. Plain, special and product ids have no DU scope and give null,
// as does a missing index.
std::shared_ptr<InstallModel::IPropertyDeclaration> GetPropertyDeclaration(
    const std::wstring& id, const std::shared_ptr<InstallModel::IDUIndex>& duIndex, ObjectModel objectModel) {
    const std::wstring scope = PropertyId::GetScope(id);
    if (scope.empty() || !duIndex) return nullptr;
    const RefID ref(scope);
    // ObjectModel::nu leaves the choice of DU to SelectHighestRevisions; other models form the
    // exact id from the ref and the model's suffix.
    const auto du = objectModel == ObjectModel::nu ? SelectHighestRevisions(ref, duIndex)
                                                   : duIndex->getDeploymentUnit(ResolvedID(ref, ObjectModel::ToSuffix(objectModel)));
    if (!du) return nullptr;
    const std::wstring name = PropertyId::GetDUPropertyName(id);
    for (const auto& declaration : PropertyUtil::DeclarationsOf(du)) {
        // The first declaration whose name matches, ignoring case, wins.
        if (IdsEqual(*declaration->getId(), name)) return declaration;
    }
    return nullptr;
}

std::shared_ptr<InstallModel::IPropertyDeclaration> GetPropertyDeclaration(
    const std::wstring& id, const std::shared_ptr<InstallModel::IDUIndex>& duIndex) {
    return GetPropertyDeclaration(id, duIndex, ObjectModel::nu);
}

std::shared_ptr<InstallModel::IPropertyDeclaration> GetProductPropertyDeclaration(
    const std::wstring& id, const std::shared_ptr<InstallModel::IProduct>& product) {
    const std::wstring name = PropertyId::GetProductPropertyName(id);
    // The name is empty unless the scope is "_", so a DU id or a plain name ends here.
    if (name.empty() || !product) return nullptr;
    if (const auto declarations = product->getPropertyDeclarations()) {
        for (const auto& declaration : *declarations) {
            if (IdsEqual(*declaration->getId(), name)) return declaration;
        }
    }
    return nullptr;
}

// Finds the product's restatement of a DU property. The id passed in must already be qualified,
// since it is compared with fully qualified ref ids.
std::shared_ptr<InstallModel::IPropertyDeclarationRef> GetPropertyDeclarationRef(
    const std::wstring& id, const std::shared_ptr<InstallModel::IProduct>& product,
    const std::shared_ptr<IPropertyResolver>& resolver) {
    if (!PropertyId::IsQualified(id)) {
        InstallLog::Error(L"PropertyUtil::GetPropertyDeclarationRef: Unresolved id passed as resolved id.  Id: " + id);
        return nullptr;
    }
    const auto refs = product ? product->getPropertyDeclarationRefs() : nullptr;
    if (!refs || !resolver) return nullptr;
    for (const auto& ref : *refs) {
        const std::wstring refId = *ref->getId();
        // Refs may use plain names: a ref "Port" that resolves to "DU1$Port" matches the id
        // "du1$port". If resolving fails, the resolver hands back the plain name, which the next
        // test catches.
        const std::wstring qualified = resolver->GetQualifiedId(refId, kProductScope);
        if (!PropertyId::IsQualified(qualified)) {
            InstallLog::Error(
                L"PropertyUtil::GetPropertyDeclarationRef: Could not resolve DU for propertyDeclarationRef element.  Id: " +
                refId);
            // One unresolvable ref must not hide a later one that matches.
            continue;
        }
        if (IdsEqual(qualified, id)) return ref;
    }
    return nullptr;
}

// Null means that the id could not be qualified or has no declaration, and callers must expect it.
// A special id such as "$debug" counts as qualified but has no scope, so it ends as an undeclared
// DU property.
std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id,
                                                          const std::shared_ptr<InstallModel::IProduct>& product,
                                                          const std::shared_ptr<InstallModel::IDUIndex>& duIndex,
                                                          const std::shared_ptr<IPropertyResolver>& resolver,
                                                          ObjectModel objectModel) {
    // Without a resolver the id is used as it stands and must already carry its scope.
    const std::wstring resolved = resolver ? resolver->GetQualifiedId(id, kProductScope) : id;
    if (!PropertyId::IsQualified(resolved)) {
        InstallLog::Error(L"PropertyUtil::GetPropertyAttributes: Could not resolve scope for id: " + id);
        return nullptr;
    }

    DeclaredAttributes attributes;
    if (PropertyId::GetScopeText(resolved) == L"_") {
        const auto declaration = GetProductPropertyDeclaration(resolved, product);
        if (!declaration) {
            InstallLog::Info(L"PropertyUtil::GetPropertyAttributes: No declaration found for product property.  Id: " + id);
            return nullptr;
        }
        // Refs play no part for product properties; the declaration alone decides.
        applyAll(attributes, *declaration);
    } else {
        const auto declaration = GetPropertyDeclaration(resolved, duIndex, objectModel);
        if (!declaration) {
            InstallLog::Info(L"PropertyUtil::GetPropertyAttributes: No declaration found for du property.  Id: " + id);
            if (resolved != id) {
                // The 37 spaces equal the length of "PropertyUtil::GetPropertyAttributes: ", so
                // the text lines up with the message above.
                InstallLog::Info(std::wstring(37, L' ') + L"(resolved to: " + resolved + L")");
            }
            return nullptr;
        }
        applyAll(attributes, *declaration);
        if (const auto restatement = GetPropertyDeclarationRef(resolved, product, resolver)) {
            // Order matters: the ref comes second, so its flags win where stated. If the DU says
            // hidden and the ref says nothing about it, the property stays hidden.
            applyFlags(attributes, *restatement);
            attributes.description = copyText(restatement->getDescription());
            // The ref's texts replace the DU's outright, so a ref without a default leaves the
            // property with none.
            attributes.defaultValue = copyText(restatement->getDefaultValue());
        }
    }
    return CreatePropertyAttributes(resolved, attributes.hidden, attributes.isMutable, attributes.description,
                                    attributes.defaultValue);
}

bool IsSecret(const std::wstring& id, const std::shared_ptr<IPropertyAttributeProvider>& provider) {
    // Whatever the declarations say, a value named as a password never reaches a log.
    if (containsAsciiInsensitive(id, L"password") || containsAsciiInsensitive(id, L"passwd")) return true;
    // An undeclared property has no attributes and is not secret by this test; DumpPropertyBank
    // adds its own check for those.
    const auto attributes = provider ? provider->GetPropertyAttributes(id) : nullptr;
    return attributes && attributes->IsHidden();
}

// Returns the distinct non-empty secret values, longest first, so a value always precedes any
// shorter one contained in it. The result is never null, even for a null bank.
std::shared_ptr<std::vector<std::wstring>> SecretValues(const std::shared_ptr<IPropertyProvider>& bank,
                                                        const std::shared_ptr<IPropertyAttributeProvider>& provider) {
    auto values = std::make_shared<std::vector<std::wstring>>();
    if (!bank) return values;
    const auto ids = bank->getPropertyIds();
    for (const std::wstring& id : *ids) {
        if (!IsSecret(id, provider)) continue;
        std::wstring value = bank->getValue(id);
        if (!value.empty()) values->push_back(std::move(value));
    }
    std::sort(values->begin(), values->end(), [](const std::wstring& a, const std::wstring& b) {
        // Ties in length are ordered by text. That puts equal values side by side, which
        // std::unique needs: "abc", "abcdef", "abc" becomes "abcdef", "abc".
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    values->erase(std::unique(values->begin(), values->end()), values->end());
    return values;
}

std::wstring LoggedValue(const std::wstring& value) {
    // A value of exactly the limit is logged whole. A longer one is cut there and followed by its
    // full length, not the number of characters dropped.
    if (value.size() <= kLoggedValueChars) return value;
    return value.substr(0, kLoggedValueChars) + L"... (" + std::to_wstring(value.size()) + L" characters)";
}

// The bank must not be null, whereas a null provider merely masks everything.
void DumpPropertyBank(const std::shared_ptr<IPropertyProvider>& bank,
                      const std::shared_ptr<IPropertyAttributeProvider>& provider) {
    const InstallLog::LineRun lines;  // the dump's lines: only values are read in between
    InstallLog::Debug("+====== DUMP FOR PROPERTYBANK =======");
    const auto ids = bank->getPropertyIds();
    InstallLog::Debug(L"| Number of properties: " + std::to_wstring(static_cast<int>(ids->size())));
    // The switch comes from the dumped bank itself, so it takes effect only if that bank can
    // answer for special ids.
    const bool debug = StringUtil::IsTrue(bank->getValue(L"$debug"));
    for (const std::wstring& id : *ids) {
        // Special ids are left out although the number logged above includes them, so fewer lines
        // than that may follow.
        if (!id.empty() && id[0] == L'$') continue;
        // Debug mode reveals the values of properties known to be undeclared, never those of
        // hidden ones or passwords; without a provider nothing is known, so nothing is shown.
        const bool masked = !provider || IsSecret(id, provider) || (!debug && IsPropertyHidden(provider, id));
        if (masked) {
            InstallLog::Debug(PocoWrapper::format(L"| Property: %25s = %s", id, std::wstring(kMaskedValue)));
        } else if (const auto property = bank->getProperty(id)) {
            property->Dump();
        }
    }
    InstallLog::Debug("+====================================");
}

}  // namespace PropertyUtil

// Builds a bank of default values for the given DUs and the product. A null set means the DUs
// required by the root feature; an empty set means none, leaving only product defaults. The
// product and the index must not be null.
std::shared_ptr<BasicPropertyBank> GetDefaultProperties(const std::shared_ptr<std::set<RevisionedID>>& dus,
                                                        const std::shared_ptr<InstallModel::IProduct>& product,
                                                        const std::shared_ptr<InstallModel::IDUIndex>& duIndex,
                                                        const std::shared_ptr<IPropertyResolver>& resolver) {
    auto bank = std::make_shared<BasicPropertyBank>();
    DUSet collected;
    if (dus) {
        collected = *dus;
    } else {
        auto featureDUs = std::make_shared<DUSet>();
        InstallModelHelper::CollectRequiredDUsOfFeature(featureDUs, product->getRootFeature(), duIndex);
        collected = std::move(*featureDUs);
    }

    if (collected.empty()) {
        InstallLog::Warn("No default properties loaded for dus...");
    }
    for (const RevisionedID& duId : collected) {
        const auto du = duIndex->getDeploymentUnit(duId);
        if (!du) {
            InstallLog::Error(L"GetDefaultProperties -- could not load du model for du with id: " + duId.w_str());
            // A DU without a model loses its defaults, but the others are still loaded.
            continue;
        }
        const std::wstring scope = du->getId().GetRefID().w_str();
        // Passing the DU's own object model makes the lookup read this DU, not whichever one
        // SelectHighestRevisions would pick.
        const ObjectModel objectModel = ObjectModel::FromString(du->getId().ObjectModel());
        for (const auto& declaration : PropertyUtil::DeclarationsOf(du)) {
            // The id is qualified at once, so a name declared by several DUs cannot become
            // ambiguous: "DU1$Port" and "DU2$Port" each get their own default.
            const std::wstring id = scope + L"$" + *declaration->getId();
            // Going through the attributes instead of reading the declaration directly lets a
            // product ref change the default.
            const auto attributes = PropertyUtil::GetPropertyAttributes(id, product, duIndex, resolver, objectModel);
            if (attributes && attributes->GetDefaultValue()) bank->setValue(id, *attributes->GetDefaultValue());
        }
    }

    if (const auto declarations = product->getPropertyDeclarations()) {
        for (const auto& declaration : *declarations) {
            // Product declarations are read directly, since no ref applies to them. Without a
            // default no entry is made, while an empty default does create one.
            if (const auto defaultValue = declaration->getDefaultValue()) {
                bank->setValue(L"_$" + *declaration->getId(), *defaultValue);
            }
        }
    }
    return bank;
}

PropertyAttributeProvider::PropertyAttributeProvider(std::shared_ptr<InstallModel::IProduct> product,
                                                     std::shared_ptr<InstallModel::IDUIndex> duIndex,
                                                     std::shared_ptr<IPropertyResolver> resolver)
    : product_(std::move(product)), duIndex_(std::move(duIndex)), resolver_(std::move(resolver)) {}

std::shared_ptr<IPropertyAttributes> PropertyAttributeProvider::GetPropertyAttributes(const std::wstring& id) const {
    // ObjectModel::nu is fixed because the id alone does not tell which model is meant.
    return PropertyUtil::GetPropertyAttributes(id, product_, duIndex_, resolver_, ObjectModel::nu);
}

std::shared_ptr<IPropertyAttributeProvider> CreatePropertyAttributeProvider(
    std::shared_ptr<InstallModel::IProduct> product, std::shared_ptr<InstallModel::IDUIndex> duIndex,
    std::shared_ptr<IPropertyResolver> resolver) {
    return std::make_shared<PropertyAttributeProvider>(std::move(product), std::move(duIndex), std::move(resolver));
}
