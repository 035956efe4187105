// PropertyResolver.h — property resolution over a product model and a DU index.
#pragma once

#include <zavrel/core/properties/IPropertyResolver.h>

#include <map>
#include <memory>
#include <set>

namespace InstallModel {
class IProduct;
class IDUIndex;
}  // namespace InstallModel

/// Learns, one scope at a time and only when first asked, which scopes declare each name
/// visible from that scope: from the product scope the product's own declarations and those
/// of the DUs its feature tree uses; from a DU scope the declarations of the DU and of the
/// DUs it requires (never the product's own). A scope once computed is kept for the
/// resolver's whole life. Main thread only; lookups modify the resolver.
class PropertyResolver : public IPropertyResolver {
public:
    /// Both must be present (assertion).
    PropertyResolver(std::shared_ptr<InstallModel::IDUIndex> duMap, std::shared_ptr<InstallModel::IProduct> product);

    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring& scope) override;
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring& scope) override;
    bool IsDeclared(const std::wstring& id, const std::wstring& scope) override;

    /// Fills the entry of a scope with the declaring scopes of every name visible from it.
    void GetPotentialDeclaringDUs(const std::wstring& scope);

private:
    using DeclaringScopes = std::set<std::wstring>;
    using NameToScopes = std::map<std::wstring, std::shared_ptr<DeclaringScopes>>;

    std::wstring resolve(const std::wstring& id, const std::wstring& scope, bool quiet);
    static void addDeclaringScope(NameToScopes& names, const std::wstring& name, const std::wstring& declaringScope);

    std::shared_ptr<InstallModel::IDUIndex> duMap_;
    std::shared_ptr<InstallModel::IProduct> product_;
    std::map<std::wstring, std::shared_ptr<NameToScopes>> scopeToPropertyToDeclsMap_;
};
