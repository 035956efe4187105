/*
 * Gives actions their arguments, product-scoped properties, disk costs and messages, and evaluates
 * install conditions against property banks. Property names are qualified with one product scope
 * through the resolver before the bank is read or written, while argument and condition texts pass
 * through RawArgFormatter with the same scope. Arguments are formatted on first read and cached,
 * so later property changes do not alter them. Conditions are evaluated recursively:
 * EvaluateProductCondition prepares a chain of banks, one function judges a single condition, and
 * operators reach their children through EvaluateConditionOperatable.
 */
#include <zavrel/core/sequence/ProductContext.h>

#include <zavrel/core/cost/DiskCoster.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/RawArgFormatter.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>

namespace {
// Shared by the context and the condition code, so that a property written through SetProperty is
// found under the same id by getProperty and by the conditions, given the same bank and resolver.
const std::wstring kProductScope = L"$$product";
}

// The logger, argument provider, disk coster and message dialogs may be null; their users test for
// it. The bank and the resolver are dereferenced without a test, so both must be given.
ProductContext::ProductContext(std::shared_ptr<IFeatureInfo> rootFeature, std::shared_ptr<IPropertyBank> bank,
                               std::shared_ptr<IArgProvider> argProvider, std::shared_ptr<ILogger> logger,
                               std::shared_ptr<IPropertyResolver> resolver,
                               std::shared_ptr<IStringResolver> stringResolver,
                               std::shared_ptr<DiskCoster::DiskCoster> diskCoster,
                               std::shared_ptr<IMessageDialogProvider> messageDialogs,
                               std::shared_ptr<IPropertyAttributeProvider> attributes)
    : rootFeature_(std::move(rootFeature)),
      bank_(std::move(bank)),
      argProvider_(std::move(argProvider)),
      logger_(std::move(logger)),
      resolver_(std::move(resolver)),
      stringResolver_(std::move(stringResolver)),
      diskCoster_(std::move(diskCoster)),
      messageDialogs_(std::move(messageDialogs)),
      attributes_(std::move(attributes)) {}

void ProductContext::LogMessage(Severity severity, const std::wstring& message) {
    if (logger_) logger_->LogMessage(severity, message);
}

// Never returns null: a missing argument or a failed format gives an empty string. That result is
// cached too, so a missing argument is logged as an error on its first read only. The returned
// string is the cached object itself, and a caller that changes it changes what later reads see.
std::shared_ptr<std::wstring> ProductContext::GetArgument(const std::wstring& name) {
    const auto cached = argCache_.find(name);
    if (cached != argCache_.end()) return cached->second;
    std::shared_ptr<std::wstring> raw = argProvider_ ? argProvider_->GetArg(name) : nullptr;
    if (!raw) {
        InstallLog::Error(L"ProductContext: Attempt to read non-context argument: " + name);
        raw = std::make_shared<std::wstring>();
    }
    auto value = RawArgFormatter::Format(*raw, bank_, kProductScope, resolver_);
    if (!value) value = std::make_shared<std::wstring>();
    argCache_[name] = value;
    return value;
}

void ProductContext::SetProperty(const std::wstring& name, const std::wstring& value) {
    bank_->setValue(resolver_->GetQualifiedId(name, kProductScope), value);
}

std::shared_ptr<std::list<std::wstring>> ProductContext::GetInstalledProducts() {
    InstallLog::Error(
        L"IProductContext::GetInstalledProducts() called.  This function is deprecated and does nothing.");
    return std::make_shared<std::list<std::wstring>>();
}

// The id is ignored and the answer is fixed, so it says nothing about what is really installed.
// The same holds for GetDUInstallingState, which answers Install.
InstalledState ProductContext::GetDUInstalledState(const std::wstring&) {
    InstallLog::Error(L"IProductContext::GetDUInstalledState() called.  This function is deprecated and does nothing.");
    return InstalledState::Absent;
}

InstallingState ProductContext::GetDUInstallingState(const std::wstring&) {
    InstallLog::Error(
        L"IProductContext::GetDUInstallingState() called.  This function is deprecated and does nothing.");
    return InstallingState::Install;
}

std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> ProductContext::GetDiskCost() {
    // Without a coster the result is an empty list, not null.
    if (!diskCoster_) return NetDiskCostByFolder({}, {}, bank_);
    // The calculation runs on each call and comes before the two getters, so that they are read
    // after it has finished.
    diskCoster_->CalculateCost(rootFeature_, StringUtil::IsTrueText(getValue(L"$debug")));
    return NetDiskCostByFolder(diskCoster_->GetInstallCost(), diskCoster_->GetUninstallCost(), bank_);
}

std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> NetDiskCostByFolder(
    const std::map<std::wstring, std::int64_t>& install, const std::map<std::wstring, std::int64_t>& uninstall,
    const std::shared_ptr<IPropertyBank>& bank) {
    std::map<std::wstring, std::int64_t> net = install;
    for (const auto& [key, size] : uninstall) {
        // `net[key]` creates a zero entry for a key that is only uninstalled, so its folder is
        // still listed. Installing a=100 and uninstalling a=30, b=50 gives a=70 and b=0. The floor
        // at zero applies per key, before keys are merged into folders, so space freed under one
        // key never offsets another: if a and b name the same folder, it gets 70, not 20.
        std::int64_t& entry = net[key];
        entry -= size;
        if (entry < 0) entry = 0;
    }
    std::map<std::wstring, std::int64_t> folders;
    for (const auto& [key, size] : net) {
        std::wstring folder = bank->getValue(key);
        // A key without a value in the bank stands in as its own folder name, so its size still
        // shows up in the result.
        if (folder.empty()) {
            folder = key;
            InstallLog::Error(L"ProductContext::GetDiskCost:" + key + L" could not be resolved.");
        }
        // Several keys may resolve to one folder, whose sizes are added up. The map also puts the
        // resulting list in ascending folder order.
        folders[folder] += size;
    }
    InstallLog::Info("ProductContext::GetDiskCost results");
    auto result = std::make_shared<std::list<std::shared_ptr<DiskCostInfo>>>();
    for (const auto& [folder, size] : folders) {
        auto info = std::make_shared<DiskCostInfo>();
        info->folder = std::make_shared<std::wstring>(folder);
        info->size = size;
        result->push_back(info);
        InstallLog::Info(L"  " + folder + L": " + std::to_wstring(size));
    }
    InstallLog::Info("ProductContext::GetDiskCost results completed");
    return result;
}

// The second parameter is not used. Without a string resolver the text comes back untranslated.
std::wstring ProductContext::FormatString(const std::wstring& text, const std::wstring&) {
    return stringResolver_ ? stringResolver_->Translate(text) : text;
}

void ProductContext::RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                                    std::int32_t flags) {
    // A user error is what an action wants the user to see: it is logged and shown, never
    // dropped.
    InstallLog::Error(L"User error raised by action (flags " + std::to_wstring(flags) + L"): " + text);
    if (texts)
        for (const std::wstring& detail : *texts) InstallLog::Error(L"  " + detail);
    // Only `text` reaches the dialog; the detail texts and the flags go to the log alone. The
    // dialog's result is discarded, so the action does not learn how the user answered.
    if (messageDialogs_) (void)MessageDialogHelper::ShowMessageWithDefaultTitle(messageDialogs_, stringResolver_, text);
}

std::shared_ptr<Property> ProductContext::getProperty(const std::wstring& name) {
    return bank_->getProperty(resolver_->GetQualifiedId(name, kProductScope));
}

std::shared_ptr<std::vector<std::wstring>> ProductContext::getPropertyIds() { return bank_->getPropertyIds(); }

// An unset property and one set to empty text both read as empty here; getProperty is the call
// that can tell them apart, by returning null for the first.
std::wstring ProductContext::getValue(const std::wstring& name) {
    const auto property = getProperty(name);
    return property ? property->GetValue() : std::wstring();
}

std::shared_ptr<std::vector<std::wstring>> ProductContext::GetSecretValues() {
    return PropertyUtil::SecretValues(bank_, attributes_);
}

// ---------------------------------------------------------------------------------------------
// Conditions

bool EvaluateProductCondition(const std::shared_ptr<InstallModel::ICondition>& condition,
                              const std::shared_ptr<IPropertyBank>& bank,
                              const std::shared_ptr<IPropertyResolver>& resolver) {
    std::vector<std::shared_ptr<IPropertyBank>> banks;
    if (bank) banks.push_back(bank);
    // The chain ends in a fresh bank because only the last bank of a chain is written: anything
    // set during evaluation lands there and vanishes with it, leaving `bank` untouched. It also
    // means the chain has a bank when `bank` is null.
    banks.push_back(std::make_shared<BasicPropertyBank>());
    return ProductConditions::EvaluateProductConditionInternal(condition, CreateChainedPropertyBank(banks), resolver);
}

namespace ProductConditions {

namespace {

std::wstring Formatted(const std::wstring& raw, const std::shared_ptr<IPropertyBank>& bank,
                       const std::shared_ptr<IPropertyResolver>& resolver) {
    const auto value = RawArgFormatter::Format(raw, bank, kProductScope, resolver);
    return value ? *value : std::wstring();
}

// Looks in the product scope only. Null means not found, and an empty qualified id is treated the
// same way without asking the bank.
std::shared_ptr<Property> ProductProperty(const std::wstring& name, const std::shared_ptr<IPropertyBank>& bank,
                                          const std::shared_ptr<IPropertyResolver>& resolver) {
    if (name.empty()) return nullptr;  // an empty name is no property (and no valid id)
    const std::wstring id = resolver->GetQualifiedId(name, kProductScope);
    return id.empty() ? nullptr : bank->getProperty(id);
}

}  // namespace

// The forms are tried in a fixed order, and the first one present decides alone: child operator,
// property comparison, is-set, is-true, is-false. A condition carrying both a property and an
// is-set name is judged by the comparison only.
bool EvaluateProductConditionInternal(const std::shared_ptr<InstallModel::ICondition>& condition,
                                      const std::shared_ptr<IPropertyBank>& bank,
                                      const std::shared_ptr<IPropertyResolver>& resolver) {
    if (const auto child = condition->getConditionOperator()) return EvaluateConditionOperator(child, bank, resolver);
    if (const auto name = condition->getProperty()) {
        // The name is first looked up exactly as written and only then in the product scope, so an
        // id that is already qualified works and wins over a product property of the same name.
        std::shared_ptr<Property> property = name->empty() ? nullptr : bank->getProperty(*name);
        if (!property) property = ProductProperty(*name, bank, resolver);
        const auto value = condition->getValue();
        if (!property) {
            InstallLog::Info(L"EvaluateProductConditionInternal: no property has been set named: " + *name);
            // An unset property matches only an expected value that is present and empty. The raw
            // text is tested here, before any formatting.
            return value && value->empty();
        }
        if (!value) {
            InstallLog::Error(
                "EvaluateProductConditionInternal: expecting value attribute to be set when property is set.");
            return false;
        }
        std::wstring actual = property->GetValue();
        std::wstring expected = Formatted(*value, bank, resolver);
        // By default the comparison is case-sensitive and untrimmed. Both switches are formatted
        // like the value before being read as true or false. An actual " Yes " equals an expected
        // "yes" only with trimming on and case sensitivity off.
        bool caseSensitive = true;
        if (const auto text = condition->getCaseSensitive())
            caseSensitive = StringUtil::IsTrueText(Formatted(*text, bank, resolver));
        if (const auto text = condition->getTrim(); text && StringUtil::IsTrueText(Formatted(*text, bank, resolver))) {
            actual = PocoWrapper::trim(actual);
            expected = PocoWrapper::trim(expected);
        }
        if (!caseSensitive) {
            actual = PocoWrapper::toLower(actual);
            expected = PocoWrapper::toLower(expected);
        }
        return actual == expected;
    }
    if (const auto name = condition->getIsSet()) {
        const auto property = ProductProperty(*name, bank, resolver);
        // Set means holding non-empty text; a property that exists with an empty value counts as
        // not set.
        return property && !property->GetValue().empty();
    }
    if (const auto name = condition->getIsTrue()) {
        const auto property = ProductProperty(*name, bank, resolver);
        return property && StringUtil::IsTrueText(property->GetValue());
    }
    if (const auto name = condition->getIsFalse()) {
        const auto property = ProductProperty(*name, bank, resolver);
        // The exact opposite of the is-true test, so a missing property or an empty name makes
        // this condition hold.
        return !(property && StringUtil::IsTrueText(property->GetValue()));
    }
    InstallLog::Error(
        "EvaluateProductConditionInternal: Don't know how to evaluate condition based on available elements / "
        "attributes.");
    return false;
}

// Passes a child on by its declared type, and the cast must agree with that type. A null child,
// another type or a failed cast is logged and gives false. That false is an ordinary result to the
// caller: an enclosing "not" turns it into true.
bool EvaluateConditionOperatable(const std::shared_ptr<InstallModel::IConditionOperatable>& operatable,
                                 const std::shared_ptr<IPropertyBank>& bank,
                                 const std::shared_ptr<IPropertyResolver>& resolver) {
    if (operatable) {
        if (operatable->GetType() == InstallModel::SeedElementType::Condition)
            if (const auto condition = std::dynamic_pointer_cast<InstallModel::ICondition>(operatable))
                return EvaluateProductConditionInternal(condition, bank, resolver);
        if (operatable->GetType() == InstallModel::SeedElementType::ConditionOperator)
            if (const auto op = std::dynamic_pointer_cast<InstallModel::IConditionOperator>(operatable))
                return EvaluateConditionOperator(op, bank, resolver);
    }
    InstallLog::Error("EvaluateConditionOperatable: Unhandled condition operatable.");
    return false;
}

bool EvaluateConditionOperator(const std::shared_ptr<InstallModel::IConditionOperator>& conditionOperator,
                               const std::shared_ptr<IPropertyBank>& bank,
                               const std::shared_ptr<IPropertyResolver>& resolver) {
    switch (conditionOperator->getOperatorType()) {
        case InstallModel::ConditionOperatorType::And: {
            const auto op = std::dynamic_pointer_cast<InstallModel::IAndConditionOperator>(conditionOperator);
            // A failed cast leaves the switch and ends in the shared error below; the other two
            // operators do the same.
            if (!op) break;
            // `held` keeps the list alive for the whole loop; a temporary dereferenced in the
            // range expression could be destroyed before the first child is read. The first false
            // child ends the evaluation, so later children are neither evaluated nor logged. With
            // no children the result is true.
            for (const auto held = op->getConditionOperatables(); const auto& child : *held)
                if (!EvaluateConditionOperatable(child, bank, resolver)) return false;
            return true;
        }
        case InstallModel::ConditionOperatorType::Or: {
            const auto op = std::dynamic_pointer_cast<InstallModel::IOrConditionOperator>(conditionOperator);
            if (!op) break;
            // Mirrors the "and" case: the first true child decides, and no children gives false.
            for (const auto held = op->getConditionOperatables(); const auto& child : *held)
                if (EvaluateConditionOperatable(child, bank, resolver)) return true;
            return false;
        }
        case InstallModel::ConditionOperatorType::Not: {
            const auto op = std::dynamic_pointer_cast<InstallModel::INotConditionOperator>(conditionOperator);
            if (!op) break;
            // A not without a readable operand is malformed: false, like any malformed condition,
            // rather than the negation of nothing.
            const auto operand = op->getConditionOperatable();
            if (!operand) {
                InstallLog::Error("EvaluateConditionOperatable: Unhandled condition operatable.");
                return false;
            }
            return !EvaluateConditionOperatable(operand, bank, resolver);
        }
    }
    InstallLog::Error("EvaluateConditionOperator: Unhandled condition operator.");
    return false;
}

}  // namespace ProductConditions
