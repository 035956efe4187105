// PropertyResolver.cpp — finds the one scope that declares a plain property name.
#include <zavrel/core/properties/PropertyResolver.h>

#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/IPropertyDeclaration.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <utility>

namespace {

// Turns a plain property name into a qualified id by finding which scope declares it, as seen from
// a given starting scope. The first query for a scope builds a table from lower-case names to
// declaring scopes, and later queries reuse it, so declarations added afterwards are not noticed.
// Exactly one declaring scope gives an answer; none or several give an empty string. The public
// methods differ in how they log or present that result.
const std::wstring kProductScopeArgument = L"$$product";
const std::wstring kProductScopeText = L"_";

bool isProductScope(const std::wstring& scope) { return scope.empty() || scope == kProductScopeArgument; }

}  // namespace

PropertyResolver::PropertyResolver(std::shared_ptr<InstallModel::IDUIndex> duMap,
                                   std::shared_ptr<InstallModel::IProduct> product)
    : duMap_(std::move(duMap)), product_(std::move(product)) {
    // The checks use the members, because the parameters have already been moved from.
    INSTALL_ASSERT_MSG(product_, L"Property Resolver is initialized without product model.");
    INSTALL_ASSERT_MSG(duMap_, L"Property Resolver is initialized without du map.");
}

void PropertyResolver::addDeclaringScope(NameToScopes& names, const std::wstring& name,
                                         const std::wstring& declaringScope) {
    // Folding the name here must match the folding in resolve, or lookups would miss.
    auto& scopes = names[StringUtil::ToLowerAscii(name)];
    if (!scopes) scopes = std::make_shared<DeclaringScopes>();
    scopes->insert(declaringScope);
}

// Fills the table for one scope: the product's own declarations plus the DUs its root feature
// requires, or a DU together with the DUs it requires.
void PropertyResolver::GetPotentialDeclaringDUs(const std::wstring& scope) {
    auto& entry = scopeToPropertyToDeclsMap_[scope];
    if (!entry) {
        entry = std::make_shared<NameToScopes>();
        if (isProductScope(scope)) {
            // The empty string and "$$product" both mean the product, so both keys share one table
            // and it is built only once.
            scopeToPropertyToDeclsMap_[kProductScopeArgument] = entry;
            scopeToPropertyToDeclsMap_[L""] = entry;
        }
    }
    const std::shared_ptr<NameToScopes> names = entry;

    DUSet dus;
    if (isProductScope(scope)) {
        auto featureDUs = std::make_shared<DUSet>();
        InstallModelHelper::CollectRequiredDUsOfFeature(featureDUs, product_->getRootFeature(), duMap_);
        dus = std::move(*featureDUs);
        if (const auto declarations = product_->getPropertyDeclarations()) {
            for (const auto& declaration : *declarations) {
                addDeclaringScope(*names, *declaration->getId(), kProductScopeText);
            }
        }
    } else {
        const RevisionedID duId(scope);
        if (!duMap_->getDeploymentUnit(duId)) {
            InstallLog::Error(L"PropertyResolver::GetPotentialDeclaringDUs(): could not find du model for " + scope);
            // The empty table stays registered, so resolve still finds an entry, and names in this
            // scope count as undeclared without another attempt.
            return;
        }
        const ObjectModel model = ObjectModel::FromString(duId.ObjectModel());
        if (model == ObjectModel::nu) {
            // For ObjectModel::nu the requirements of both the _32 and _64 models are gathered.
            CollectRequiredDUIds(duMap_, duId.GetRefID(), dus, ObjectModel::_32);
            CollectRequiredDUIds(duMap_, duId.GetRefID(), dus, ObjectModel::_64);
        } else {
            CollectRequiredDUIds(duMap_, duId.GetRefID(), dus, model);
        }
        // The DU's own declarations count as well as those of its requirements.
        dus.insert(duId);
    }

    for (const RevisionedID& id : dus) {
        const auto du = duMap_->getDeploymentUnit(id);
        if (!du) {
            InstallLog::Error(L"PropertyResolver::GetPotentialDeclaringDUs(): could not find du model for " + id.w_str());
            continue;
        }
        // Only the ref id is recorded, so DUs sharing one count as a single scope and do not make
        // a name ambiguous.
        const std::wstring declaringScope = du->getId().GetRefID().w_str();
        for (const auto& declaration : PropertyUtil::DeclarationsOf(du)) {
            addDeclaringScope(*names, *declaration->getId(), declaringScope);
        }
    }
}

// If only DU1 declares "Port", the result is "DU1$Port"; if the product declares it too, the
// result is empty. The quiet flag affects only the log level of the ambiguity message.
std::wstring PropertyResolver::resolve(const std::wstring& propId, const std::wstring& scope, bool quiet) {
    INSTALL_ASSERT(!propId.empty());
    // Scoped, special and invalid ids come back unchanged, without a check that they are declared.
    if (PropertyId::GetIdType(propId) != PropertyIdType::Plain) return propId;

    auto scopeToPropertyToDeclsMapIt = scopeToPropertyToDeclsMap_.find(scope);
    if (scopeToPropertyToDeclsMapIt == scopeToPropertyToDeclsMap_.end()) {
        GetPotentialDeclaringDUs(scope);
        scopeToPropertyToDeclsMapIt = scopeToPropertyToDeclsMap_.find(scope);
    }
    INSTALL_ASSERT(scopeToPropertyToDeclsMapIt != scopeToPropertyToDeclsMap_.end());

    const NameToScopes& names = *scopeToPropertyToDeclsMapIt->second;
    const auto found = names.find(StringUtil::ToLowerAscii(propId));
    if (found == names.end()) {
        InstallLog::Info(L"P-Resolver: No declarations found for property: " + propId);
        return {};
    }
    const auto& refIds = found->second;
    // The caller's spelling of the name is kept; only the lookup ignores case.
    if (refIds->size() == 1) return PropertyId::QualifyWithScope(propId, *refIds->begin());
    INSTALL_ASSERT(!refIds->empty ());

    const auto log = [quiet](const std::wstring& line) {
        if (quiet) InstallLog::Info(line); else InstallLog::Error(line);
    };
    log(L"Multiple property declarations found for property: " + propId + L" in the following scopes:");
    for (const std::wstring& declaringScope : *refIds) {
        const bool product = declaringScope.empty() || declaringScope == kProductScopeText;
        log(L"\t\t" + (product ? std::wstring(L"<product-level>") : declaringScope));
    }
    return {};
}

std::wstring PropertyResolver::ResolvePropertyId(const std::wstring& id, const std::wstring& scope) {
    return resolve(id, scope, false);
}

std::wstring PropertyResolver::GetQualifiedId(const std::wstring& propId, const std::wstring& scope) {
    INSTALL_ASSERT(!propId.empty());
    const std::wstring resolved = ResolvePropertyId(propId, scope);  // virtual: a derived resolver decides
    // On failure the plain id comes back instead of an empty string, so callers have to test
    // IsQualified, as GetPropertyAttributes does.
    return PropertyId::IsQualified(resolved) ? resolved : propId;
}

bool PropertyResolver::IsDeclared(const std::wstring& id, const std::wstring& scope) {
    // An ambiguous name gives false, just like an unknown one, and an id that is not plain gives
    // true without a lookup.
    return !resolve(id, scope, true).empty();
}
