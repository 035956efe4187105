// ProductContext.h — the context of an action or page run from a product sequence, and the
// evaluation of the conditions that guard branches, sequences and prerequisites.
#pragma once

#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/model/ICondition.h>
#include <zavrel/core/properties/IProductContext.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class IArgProvider;
class IFeatureInfo;
class IMessageDialogProvider;
class IPropertyAttributeProvider;
class IPropertyBank;
class IPropertyResolver;
class IStringResolver;

namespace DiskCoster {
class DiskCoster;
}

/// Reads arguments through `argProvider` and the raw-argument formatter in the product scope
/// (each name formatted once, then cached), writes product-scope properties into `bank`,
/// answers the net disk cost of the feature selection per folder through `diskCoster` (may be
/// null: no cost) and translates texts through `stringResolver`. A user error an action raises
/// is logged at Error and, when `messageDialogs` is set, shown through it. It is also an
/// ISecretValues: the values in `bank` of the properties `attributes` declares hidden or whose
/// names say password (without `attributes`, the latter only).
class ProductContext final : public IProductContext, public ISecretValues {
public:
    ProductContext(std::shared_ptr<IFeatureInfo> rootFeature, std::shared_ptr<IPropertyBank> bank,
                   std::shared_ptr<IArgProvider> argProvider, std::shared_ptr<ILogger> logger,
                   std::shared_ptr<IPropertyResolver> resolver, std::shared_ptr<IStringResolver> stringResolver,
                   std::shared_ptr<DiskCoster::DiskCoster> diskCoster,
                   std::shared_ptr<IMessageDialogProvider> messageDialogs = nullptr,
                   std::shared_ptr<IPropertyAttributeProvider> attributes = nullptr);

    void LogMessage(Severity severity, const std::wstring& message) override;
    /// Never null: a name the provider does not know logs an Error and reads as empty.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override;
    void SetProperty(const std::wstring& name, const std::wstring& value) override;
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }

    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override;
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return rootFeature_; }
    InstalledState GetDUInstalledState(const std::wstring& duId) override;
    InstallingState GetDUInstallingState(const std::wstring& duId) override;
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override;
    std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) override;

    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override;

    std::shared_ptr<Property> getProperty(const std::wstring& name) override;
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& name) override;
    /// Read afresh on every call, so a value an action set a moment ago is covered.
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override;

private:
    std::shared_ptr<IFeatureInfo> rootFeature_;
    std::shared_ptr<IPropertyBank> bank_;
    std::shared_ptr<IArgProvider> argProvider_;
    std::shared_ptr<ILogger> logger_;
    std::shared_ptr<IPropertyResolver> resolver_;
    std::shared_ptr<IStringResolver> stringResolver_;
    std::shared_ptr<DiskCoster::DiskCoster> diskCoster_;
    std::shared_ptr<IMessageDialogProvider> messageDialogs_;
    std::shared_ptr<IPropertyAttributeProvider> attributes_;
    std::map<std::wstring, std::shared_ptr<std::wstring>> argCache_;
};

/// The disk cost of a selection per folder: for each folder key (the qualified id of a folder
/// property) the install size less the uninstall size, never below 0; keys resolve to folders
/// through `bank` (a key without a value stands for itself, with an Error line); folders that
/// several keys resolve to add up. The result lines are logged at Info.
std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> NetDiskCostByFolder(
    const std::map<std::wstring, std::int64_t>& install, const std::map<std::wstring, std::int64_t>& uninstall,
    const std::shared_ptr<IPropertyBank>& bank);

/// Evaluates a condition (must be set) over `bank` (may be null) without changing it: reads
/// see the bank, writes go to a private bank dropped on return. Missing properties never
/// throw; a malformed condition logs an Error and is false.
bool EvaluateProductCondition(const std::shared_ptr<InstallModel::ICondition>& condition,
                              const std::shared_ptr<IPropertyBank>& bank,
                              const std::shared_ptr<IPropertyResolver>& resolver);

namespace ProductConditions {
/// The steps of EvaluateProductCondition over a bank used as given.
bool EvaluateProductConditionInternal(const std::shared_ptr<InstallModel::ICondition>& condition,
                                      const std::shared_ptr<IPropertyBank>& bank,
                                      const std::shared_ptr<IPropertyResolver>& resolver);
bool EvaluateConditionOperatable(const std::shared_ptr<InstallModel::IConditionOperatable>& operatable,
                                 const std::shared_ptr<IPropertyBank>& bank,
                                 const std::shared_ptr<IPropertyResolver>& resolver);
bool EvaluateConditionOperator(const std::shared_ptr<InstallModel::IConditionOperator>& conditionOperator,
                               const std::shared_ptr<IPropertyBank>& bank,
                               const std::shared_ptr<IPropertyResolver>& resolver);
}  // namespace ProductConditions
