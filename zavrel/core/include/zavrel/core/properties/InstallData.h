// InstallData.h — the engine's per-run hub of property state: run folders, the base,
// overlay, special, cached and default banks, the two property resolvers, the attribute
// provider, the UI-text string resolver and the message dialog provider.
//
// The engine driver makes one at start and fills the optional members as the run proceeds;
// they may be replaced later. Banks handed out by the compositions are new objects over the
// current members: a later setter does not change a chain already handed out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Held only; callers that use the provider include <zavrel/core/ui/MessageDialogProvider.h>.
class IMessageDialogProvider;

class IPropertyProvider;
class IPropertyBank;
class IPropertyResolver;
class IPropertyAttributeProvider;
class IStringResolver;

/// An action of the install transaction that ran and failed (result 1).
struct FailedAction {
    std::wstring element;      ///< the element it ran as (its coordinates in its phase); may be empty
    std::wstring description;  ///< "<action id> of <DU id>"
    bool operator==(const FailedAction&) const = default;
};

/// Keeps the noted actions where a resumed run finds them: called with every action noted so
/// far each time one is noted, before NoteFailedAction returns. It throws when it cannot keep
/// them; the exception passes to NoteFailedAction's caller.
using FailedActionKeeper = std::function<void(const std::vector<FailedAction>&)>;

class InstallData {
public:
    /// Creates the empty base bank; every optional member starts null.
    InstallData(std::wstring engineFolder, std::wstring bootstrapperFolder,
                std::shared_ptr<IMessageDialogProvider> messageDialogProvider);

    std::wstring GetEngineFolder() const { return engineFolder_; }
    std::wstring GetBootstrapperFolder() const { return bootstrapperFolder_; }
    std::wstring GetLogsFolder() const { return logsFolder_; }
    void SetLogsFolder(const std::wstring& folder) { logsFolder_ = folder; }

    std::shared_ptr<IMessageDialogProvider> GetMessageDialogProvider() const { return messageDialogProvider_; }
    std::shared_ptr<IPropertyResolver> GetPropertyResolver() const { return resolver_; }
    std::shared_ptr<IPropertyResolver> GetBaseStatePropertyResolver() const { return baseStateResolver_; }
    std::shared_ptr<IPropertyAttributeProvider> GetPropertyAttributeProvider() const { return attributeProvider_; }
    std::shared_ptr<IStringResolver> GetStringResolver() const { return stringResolver_; }
    std::shared_ptr<IPropertyBank> GetOverlayPropBank() const { return overlayBank_; }

    void SetBasePropBank(std::shared_ptr<IPropertyBank> bank) { baseBank_ = std::move(bank); }
    void SetOverlayPropBank(std::shared_ptr<IPropertyBank> bank) { overlayBank_ = std::move(bank); }
    void SetSpecialPropBank(std::shared_ptr<IPropertyBank> bank) { specialBank_ = std::move(bank); }
    void SetCachedPropBank(std::shared_ptr<IPropertyProvider> bank) { cachedBank_ = std::move(bank); }
    void SetDefaultPropBank(std::shared_ptr<IPropertyProvider> bank) { defaultBank_ = std::move(bank); }
    void SetBaseStatePropertyResolver(std::shared_ptr<IPropertyResolver> r) { baseStateResolver_ = std::move(r); }
    void SetPropertyResolver(std::shared_ptr<IPropertyResolver> r) { resolver_ = std::move(r); }
    void SetStringResolver(std::shared_ptr<IStringResolver> r) { stringResolver_ = std::move(r); }
    void SetPropertyAttributeProvider(std::shared_ptr<IPropertyAttributeProvider> p) { attributeProvider_ = std::move(p); }

    /// The base bank itself without an overlay; else a chain of the base bank with the
    /// overlay on top (reads see the overlay first, writes go to it).
    std::shared_ptr<IPropertyBank> GetBasePropBank() const;
    /// The special bank below the base bank (and the overlay above, when set). The special
    /// bank must be set (assertion).
    std::shared_ptr<IPropertyBank> GetBasePropBankWithSpecials() const;
    /// A new aggregate bank over GetBasePropBank, the cache and the defaults.
    std::shared_ptr<IPropertyBank> GetPropBank() const;
    /// A new aggregate bank over GetBasePropBankWithSpecials, the cache and the defaults.
    std::shared_ptr<IPropertyBank> GetPropBankWithSpecials() const;

    /// Notes an action of the install transaction that ran and failed (result 1). The walk of
    /// its sequence goes on past it; the run reports the noted actions at its end and does not
    /// report plain success (see the driver's exit codes). A note of the same element and
    /// description as an earlier one is that note again (a resumed run runs the element again
    /// whose completion the stopped run had not recorded): the action is named once. With a
    /// keeper set, the keeper has kept the whole list when this returns (its exception passes;
    /// the note stays in memory).
    void NoteFailedAction(std::wstring description, std::wstring element = {});
    /// The descriptions of the actions noted so far, in the order they failed.
    std::vector<std::wstring> GetFailedActions() const;
    /// The actions noted so far with their elements, in the order they failed.
    const std::vector<FailedAction>& GetFailedActionRecords() const { return failedActions_; }
    /// Takes the actions an interrupted run of the same transaction noted, as the first ones of
    /// this run (the keeper is not called).
    void RestoreFailedActions(std::vector<FailedAction> actions) { failedActions_ = std::move(actions); }
    /// Sets (or, with an empty keeper, clears) what keeps every noted action durably.
    void SetFailedActionKeeper(FailedActionKeeper keeper) { failedActionKeeper_ = std::move(keeper); }

private:
    std::shared_ptr<IPropertyBank> aggregateOver(std::shared_ptr<IPropertyBank> baseChain) const;

    std::wstring engineFolder_;
    std::wstring bootstrapperFolder_;
    std::shared_ptr<IMessageDialogProvider> messageDialogProvider_;
    std::wstring logsFolder_;
    std::shared_ptr<IPropertyBank> baseBank_;
    std::shared_ptr<IPropertyBank> overlayBank_;
    std::shared_ptr<IPropertyBank> specialBank_;
    std::shared_ptr<IPropertyProvider> cachedBank_;
    std::shared_ptr<IPropertyProvider> defaultBank_;
    std::shared_ptr<IPropertyResolver> baseStateResolver_;
    std::shared_ptr<IPropertyResolver> resolver_;
    std::shared_ptr<IStringResolver> stringResolver_;
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider_;
    std::vector<FailedAction> failedActions_;
    FailedActionKeeper failedActionKeeper_;
};
