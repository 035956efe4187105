// PropertyDeclarationLookup.h — finds the seed declaration of a property, builds its
// declared attributes, loads every declared default into a bank and dumps a bank.
//
// Every failure to find a scope, a DU or a declaration is logged (Error for a broken
// reference, Info for a missing declaration) and gives null; nothing throws.
#pragma once

#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/properties/IPropertyAttributeProvider.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace InstallModel {
class IProduct;
class IDUIndex;
class IDeploymentUnit;
class IPropertyDeclaration;
class IPropertyDeclarationRef;
}  // namespace InstallModel

class IPropertyBank;
class IPropertyProvider;
class IPropertyResolver;
class BasicPropertyBank;

namespace PropertyUtil {

/// The property declarations of a DU's action-framework data; empty for a null DU or one
/// without such data.
std::vector<std::shared_ptr<InstallModel::IPropertyDeclaration>> DeclarationsOf(
    const std::shared_ptr<InstallModel::IDeploymentUnit>& du);

/// True when the two ids are equal after ASCII lower-casing.
bool IdsEqual(const std::wstring& a, const std::wstring& b);

/// The attributes of a property: the id is qualified from the product scope; a product
/// property takes them from the product's declaration, a DU property from the DU's
/// declaration overridden by a product restatement (propertyDeclarationRef). Null when the
/// id cannot be qualified or has no declaration.
std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id,
                                                          const std::shared_ptr<InstallModel::IProduct>& product,
                                                          const std::shared_ptr<InstallModel::IDUIndex>& duIndex,
                                                          const std::shared_ptr<IPropertyResolver>& resolver,
                                                          ObjectModel objectModel);

/// The declaration of a DU-scoped property in the DU found for the scope (the highest
/// revision under any object model for the neutral model); null when none.
std::shared_ptr<InstallModel::IPropertyDeclaration> GetPropertyDeclaration(
    const std::wstring& id, const std::shared_ptr<InstallModel::IDUIndex>& duIndex, ObjectModel objectModel);
std::shared_ptr<InstallModel::IPropertyDeclaration> GetPropertyDeclaration(
    const std::wstring& id, const std::shared_ptr<InstallModel::IDUIndex>& duIndex);

/// The product's declaration of a "_"-scoped property; null when none.
std::shared_ptr<InstallModel::IPropertyDeclaration> GetProductPropertyDeclaration(
    const std::wstring& id, const std::shared_ptr<InstallModel::IProduct>& product);

/// The first product restatement whose id qualifies (from the product scope) to `id`.
std::shared_ptr<InstallModel::IPropertyDeclarationRef> GetPropertyDeclarationRef(
    const std::wstring& id, const std::shared_ptr<InstallModel::IProduct>& product,
    const std::shared_ptr<IPropertyResolver>& resolver);

/// True when a property's value must never be written in clear to a log or trace: it is
/// declared hidden, or its name says it is a password. Undeclared properties are not
/// covered here (see DumpPropertyBank).
bool IsSecret(const std::wstring& id, const std::shared_ptr<IPropertyAttributeProvider>& provider);

/// The non-empty values in `bank` of its secret properties (IsSecret), each once, the longest
/// first (so a value that holds another is hidden whole); never null, empty without a bank.
std::shared_ptr<std::vector<std::wstring>> SecretValues(const std::shared_ptr<IPropertyProvider>& bank,
                                                        const std::shared_ptr<IPropertyAttributeProvider>& provider);

/// The text that stands for a masked value in logs.
inline constexpr const wchar_t* kMaskedValue = L"********";

/// The most characters of a value that a log line shows.
inline constexpr std::size_t kLoggedValueChars = 512;

/// A value as log lines show it: the value itself, or, when it is longer than
/// kLoggedValueChars characters, its first kLoggedValueChars characters followed by
/// "... (<n> characters)". A value may be logged at every step that dumps the banks; cut short,
/// a long one (a response file line may hold 128 KiB) costs each of those lines little. Secret
/// values are never passed here: they are masked (IsSecret).
std::wstring LoggedValue(const std::wstring& value);

/// Writes a framed Debug block: the number of ids, then one line per non-special property.
/// Secret properties (IsSecret) are always written as "********"; properties without a
/// declaration are masked as well unless "$debug" is true in the bank; without a provider
/// every value is masked. Shown values are cut short as LoggedValue cuts them.
void DumpPropertyBank(const std::shared_ptr<IPropertyProvider>& bank,
                      const std::shared_ptr<IPropertyAttributeProvider>& provider);

}  // namespace PropertyUtil

/// A new bank with every declared default value of the DUs of `dus` (when null, the DUs the
/// product's feature tree uses) under "<ref id>$<name>", then the product's own defaults
/// under "_$<name>".
std::shared_ptr<BasicPropertyBank> GetDefaultProperties(const std::shared_ptr<std::set<RevisionedID>>& dus,
                                                        const std::shared_ptr<InstallModel::IProduct>& product,
                                                        const std::shared_ptr<InstallModel::IDUIndex>& duIndex,
                                                        const std::shared_ptr<IPropertyResolver>& resolver);

/// The attribute lookup over the seeds' declarations, for the aggregate bank, the pages and
/// the response-file writer.
class PropertyAttributeProvider : public IPropertyAttributeProvider {
public:
    PropertyAttributeProvider(std::shared_ptr<InstallModel::IProduct> product,
                              std::shared_ptr<InstallModel::IDUIndex> duIndex,
                              std::shared_ptr<IPropertyResolver> resolver);
    /// PropertyUtil::GetPropertyAttributes with the neutral object model.
    std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) const override;

private:
    std::shared_ptr<InstallModel::IProduct> product_;
    std::shared_ptr<InstallModel::IDUIndex> duIndex_;
    std::shared_ptr<IPropertyResolver> resolver_;
};

std::shared_ptr<IPropertyAttributeProvider> CreatePropertyAttributeProvider(
    std::shared_ptr<InstallModel::IProduct> product, std::shared_ptr<InstallModel::IDUIndex> duIndex,
    std::shared_ptr<IPropertyResolver> resolver);
