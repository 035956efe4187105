// NembraTransaction.cpp — the manifest transaction protocol: registering a transaction,
// recording its sequence elements one by one, and committing or abandoning it.
//
// Every write runs inside a transaction point named after its operation; a point left by an
// exception is rolled back (ManifestSavepointScope), so a failed operation leaves the manifest
// as it was. Each operation releases its point explicitly: releasing the outermost point is
// what makes the rows durable, and a release the file refuses must fail the operation. The commit marks the transaction committed as the last statement of its point: the
// outermost point is one SQLite transaction, so a failure or a kill before its release leaves
// the transaction uncommitted, with none of the state rows written, and resumable.
#include <zavrel/core/installiverse/Nembra.h>

#include <zavrel/core/installiverse/InstallDeltaWriter.h>
#include <zavrel/core/installiverse/ManifestSavepointScope.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/ManifestUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <ctime>
#include <cwctype>
#include <exception>

namespace {

/// Logs a broken protocol rule in the form of the assertion it stands for, then stops the
/// operation; nothing has been written.
[[noreturn]] void ProtocolBroken(const char* expression, const std::wstring& message) {
    InstallLog::Error(std::wstring(L"Assert(") + PocoWrapper::toWide(expression) +
                      L") failed: the manifest does not follow the transaction protocol. " + message);
    throw TransactionProtocolException();
}

ManifestHistoryDU HistoryRow(const RevisionedID& id) {
    ManifestHistoryDU row;
    row.coreDuId = id.CoreID();
    row.version = id.Version();
    row.locale = id.Locale();
    row.objModel = id.ObjectModel();
    row.revision = id.Revision();
    row.duFolderLastSeen = L"unused";
    return row;
}

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

}  // namespace

void Nembra::ResetWorkingManifest() {
    workingManifest_->Reset();
    workingProcessedState_.reset();
    lastElement_.reset();
    lastElementKnown_ = false;
}

std::wstring Nembra::RegisterCurrentTransaction(InstallMode mode, const RevisionedID& productId,
                                                const std::shared_ptr<IProcessedInstallState>& targetInstallState,
                                                const std::shared_ptr<const IInstallDelta>& installDelta,
                                                const std::wstring& installUserId, const std::wstring& setupLanguage,
                                                const std::shared_ptr<IPropertyBank>& propertyBank,
                                                const std::shared_ptr<IStringResolver>& stringResolver,
                                                bool isInstall) {
    INSTALL_ASSERT_MSG(installDelta != nullptr, L"installDelta");
    ResetWorkingManifest();
    CacheTargetInstallState(targetInstallState);
    CachePreExecuteProperties(propertyBank, isInstall);

    std::wstring transactionId;
    {
        ManifestSavepointScope savepoint(currentManifest_, L"RegisterCurrentTransaction");
        const auto dusToInstall = installDelta->GetDUsToInstall();
        const auto dusToUninstall = installDelta->GetDUsToUninstall();
        INSTALL_ASSERT_MSG(dusToInstall != nullptr, L"dusToInstall");
        INSTALL_ASSERT_MSG(dusToUninstall != nullptr, L"dusToUninstall");

        ManifestDUTransaction row;
        row.timestamp = static_cast<std::int64_t>(std::time(nullptr));
        row.type = PocoWrapper::toWide(ToString(mode));
        row.productid = productId.w_str();
        row.installuserid = installUserId;
        row.setuplang = setupLanguage;
        row.commit = 0;
        const auto stored = ManifestUtil::AddAndRetrieve(currentManifest_, row);

        auto registerDUAction = [&](const RevisionedID& du, const wchar_t* type) {
            const auto history = ManifestUtil::AddOrReplaceAndRetrieve(currentManifest_, HistoryRow(du));
            currentManifest_->AddDUAction(ManifestDUAction{stored.pk, history.pk, type});
        };
        for (const auto& du : *dusToUninstall) registerDUAction(du, L"Uninstall");
        for (const auto& du : *dusToInstall) registerDUAction(du, L"Install");
        if (stored.pk != -1) transactionId = std::to_wstring(stored.pk);
        savepoint.Release();
    }
    // Written once the rows are committed, so the file never announces a transaction the
    // manifest does not hold.
    WriteInventory(stringResolver, modelManager_);
    return transactionId;
}

void Nembra::CacheTargetInstallState(const std::shared_ptr<IProcessedInstallState>& targetInstallState) {
    INSTALL_ASSERT_MSG(targetInstallState != nullptr, L"targetInstallState");
    ManifestSavepointScope savepoint(workingManifest_, L"CacheTargetInstallState");
    const auto current = GetCurrentProcessedInstallState(false);
    INSTALL_ASSERT_MSG(current != nullptr, L"currentInstallState");
    const auto empty = EmptyInstallState::GetProcessedInstallState();
    const auto noRepair = std::make_shared<const std::set<RevisionedID>>();
    const auto toCurrent = InstallCalculator::CalculateDelta(empty, current, noRepair, debug_);
    const auto toTarget = InstallCalculator::CalculateDelta(current, targetInstallState, noRepair, debug_);
    InstalliverseHelper::UpdateManifest(toCurrent, workingManifest_, empty, current);
    InstalliverseHelper::UpdateManifest(toTarget, workingManifest_, current, targetInstallState);
    workingProcessedState_.reset();
    savepoint.Release();
}

std::shared_ptr<ManifestTransactionElement> Nembra::LatestElement() {
    // The handle remembers the latest row it wrote; any other write to the working manifest
    // (another handle of this process, a reset) moves the change counter and the row is read
    // again, so an element commit never scans the element table while a sequence runs.
    if (!lastElementKnown_ || workingManifest_->WhenWasLastUpdate() != lastElementStamp_) {
        const auto rows = workingManifest_->GetTransactionElements();
        lastElement_ = rows->empty() ? nullptr : std::make_shared<ManifestTransactionElement>(rows->back());
        lastElementKnown_ = true;
        lastElementStamp_ = workingManifest_->WhenWasLastUpdate();
    }
    return lastElement_;
}

void Nembra::RegisterCurrentTransactionElement(const std::wstring& coordinates, bool isInstall, bool isForward) {
    const ManifestTransactionElement row{coordinates, isInstall ? 1 : 0, isForward ? 1 : 0, 0, 1};
    {
        ManifestSavepointScope savepoint(workingManifest_, L"RegisterCurrentTransactionElement");
        workingManifest_->AddTransactionElement(row);
        savepoint.Release();
    }
    lastElement_ = std::make_shared<ManifestTransactionElement>(row);
    lastElementKnown_ = true;
    lastElementStamp_ = workingManifest_->WhenWasLastUpdate();
}

void Nembra::CommitCurrentTransactionElement(const std::shared_ptr<IPropertyBank>& propertyBank) {
    CommitElement(propertyBank, nullptr);
}

void Nembra::CommitCurrentTransactionElementAndRegisterNext(const std::shared_ptr<IPropertyBank>& propertyBank,
                                                            const std::wstring& coordinates, bool isInstall,
                                                            bool isForward) {
    const ManifestTransactionElement next{coordinates, isInstall ? 1 : 0, isForward ? 1 : 0, 0, 1};
    CommitElement(propertyBank, &next);
}

void Nembra::CommitElement(const std::shared_ptr<IPropertyBank>& propertyBank, const ManifestTransactionElement* next) {
    INSTALL_ASSERT_MSG(propertyBank != nullptr, L"propertyBank");
    const auto old = LatestElement();
    if (!old) ProtocolBroken("allTransElems->size() >= 1", L"No transaction element is recorded.");
    if (old->done != 0)
        ProtocolBroken("0 == currentTransElemOld.done", L"The element " + old->coordinate + L" is already done.");
    ManifestTransactionElement done = *old;
    done.done = 1;
    // The next element's registration is nested in the completion's point, so both reach the
    // file in one commit. A refused registration is undone alone: the completion is kept, as it
    // would be had the two been committed one after the other, and the refusal is thrown after.
    std::exception_ptr registrationRefused;
    {
        ManifestSavepointScope savepoint(workingManifest_, L"CommitCurrentTransactionElement");
        if (old->isForward > 0)
            InstalliverseHelper::CacheProperties(propertyBank, old->coordinate, old->isInstall > 0, workingManifest_);
        workingManifest_->ModifyTransactionElement(*old, done);
        if (next != nullptr) {
            try {
                ManifestSavepointScope registration(workingManifest_, L"RegisterCurrentTransactionElement");
                workingManifest_->AddTransactionElement(*next);
                registration.Release();
            } catch (...) {
                registrationRefused = std::current_exception();
            }
        }
        savepoint.Release();
    }
    lastElement_ = std::make_shared<ManifestTransactionElement>(next != nullptr && !registrationRefused ? *next : done);
    lastElementKnown_ = true;
    lastElementStamp_ = workingManifest_->WhenWasLastUpdate();
    if (registrationRefused) std::rethrow_exception(registrationRefused);
}

void Nembra::CommitCurrentTransaction(const std::wstring& transactionId,
                                      const std::shared_ptr<const IInstallDelta>& installDelta,
                                      const std::shared_ptr<IStringResolver>& stringResolver,
                                      const std::shared_ptr<InstallModel::IProduct>& product) {
    INSTALL_ASSERT_MSG(installDelta != nullptr, L"installDelta");
    INSTALL_ASSERT_MSG(product != nullptr, L"product");
    // The transaction is the one the runner registered or recovered, named by its key; the
    // last row by time could be another one written in the same second.
    const auto transactions = currentManifest_->GetTransactions();
    if (transactions->empty()) ProtocolBroken("!allTransactions->empty()", L"The manifest holds no transaction.");
    const ManifestDUTransaction last = transactions->back();
    if (std::to_wstring(last.pk) != transactionId)
        ProtocolBroken("lastTransaction.pk == transactionId",
                       L"Transaction " + transactionId + L" is not the last transaction of the manifest.");
    if (last.commit != 0)
        ProtocolBroken("lastTransaction.commit == 0", L"Transaction " + transactionId + L" is already committed.");

    const auto current = GetCurrentProcessedInstallState(false);
    const auto target = GetWorkingProcessedInstallState();
    {
        ManifestSavepointScope savepoint(currentManifest_, L"CommitCurrentTransaction");

        // The entries of a product this transaction installs for the first time get its name.
        std::vector<InstallEntry> toRename;
        const auto productId = product->getId();
        const auto currentIds = current->GetRevisionedDUIds();
        const auto targetIds = target->GetRevisionedDUIds();
        if (currentIds->count(productId) == 0 && targetIds->count(productId) != 0) {
            const auto productDU = productId.GetResolvedID();
            for (const auto& list : {target->GetEnabledInstallEntries(), target->GetDisabledInstallEntries()})
                for (const auto& entry : *list)
                    if (entry.productDU == productDU) toRename.push_back(entry);
        }

        InstalliverseHelper::UpdateManifest(installDelta, currentManifest_, current, target);

        for (const auto& entry : toRename) {
            const RevisionedID* rev = nullptr;
            for (const auto& id : *targetIds)
                if (id.GetResolvedID() == entry.productDU) rev = &id;
            if (!rev || rev->Locale() != LangPackUtil::CoreProductTypeName) continue;
            const auto name = stringResolver ? stringResolver->Translate(L"#product.fullproductname#") : std::wstring();
            ManifestInstallEntry filter;
            filter.id = entry.id;
            filter.duid = entry.productDU.w_str();
            const auto possibleCurrentIe = currentManifest_->GetAllInstallEntries(filter);
            INSTALL_ASSERT(possibleCurrentIe->size() == 1);
            ManifestInstallEntry renamed = possibleCurrentIe->front();
            renamed.name = name;
            currentManifest_->ModifyInstallEntry(possibleCurrentIe->front(), renamed);
        }

        ManifestDUTransaction committed = last;
        committed.commit = 1;
        ManifestDUTransaction byKey;
        byKey.pk = last.pk;
        currentManifest_->ModifyTransaction(byKey, committed);  // the last statement of the point
        savepoint.Release();  // a commit the file refuses is a failure, never taken for done
    }
    currentProcessedState_.reset();
    WriteInventory(stringResolver, modelManager_);
    ResetWorkingManifest();
}

void Nembra::AbandonCurrentTransaction() {
    const auto allTransactions = currentManifest_->GetTransactions();
    if (allTransactions->empty()) ProtocolBroken("!allTransactions->empty()", L"There is no transaction to abandon.");
    const ManifestDUTransaction lastTransaction = allTransactions->back();
    if (lastTransaction.commit != 0)
        ProtocolBroken("lastTransaction.commit == 0",
                       L"Transaction " + std::to_wstring(lastTransaction.pk) + L" is committed and cannot be abandoned.");
    {
        ManifestSavepointScope savepoint(currentManifest_, L"AbandonCurrentTransaction");
        ManifestDUTransaction byKey;
        byKey.pk = lastTransaction.pk;
        currentManifest_->RemoveTransaction(byKey);
        ManifestDUAction actions;
        actions.transactionPk = lastTransaction.pk;
        currentManifest_->RemoveDUAction(actions);
        savepoint.Release();
    }
    ResetWorkingManifest();
    // The in-progress line written at registration goes; the lines show the installed state.
    WriteInstalledInventory();
}

std::shared_ptr<InstalliverseHelper::TransactionSimpleInfo> Nembra::GetLastTransactionInfo() const {
    const auto rows = currentManifest_->GetTransactions();
    if (rows->empty() || rows->back().commit != 0) return nullptr;
    const auto& last = rows->back();
    return std::make_shared<InstalliverseHelper::TransactionSimpleInfo>(
        InstalliverseHelper::TransactionSimpleInfo{std::to_wstring(last.pk), RevisionedID(last.productid),
                                                   last.installuserid});
}

bool Nembra::GetLastTransactionElement(std::wstring& coordinates, bool& isInstall, bool& isForward, bool& done) {
    const auto last = LatestElement();
    if (!last) return false;
    coordinates = last->coordinate;
    isInstall = last->isInstall == 1;
    isForward = last->isForward == 1;
    done = last->done == 1;
    return true;
}

std::shared_ptr<std::set<RevisionedID>> Nembra::GetReinstalledDUIds(const std::wstring& transactionId) const {
    auto result = std::make_shared<std::set<RevisionedID>>();
    std::set<int> installs, uninstalls;
    const auto actions = currentManifest_->GetDUActions();
    for (const auto& action : *actions) {
        if (std::to_wstring(action.transactionPk) != transactionId) continue;
        const auto type = Lower(action.type);
        if (type == L"install") {
            installs.insert(action.historyDuPk);
        } else if (type == L"uninstall") {
            uninstalls.insert(action.historyDuPk);
        } else {
            // A transaction whose DU actions cannot be read is not resumed on a guess.
            InstallLog::Error(L"Unrecognized action type in DUAction table.  Expecting Install or Uninstall, got: " +
                              action.type);
            throw TransactionProtocolException();
        }
    }
    std::set<int> both;
    for (const int pk : installs)
        if (uninstalls.count(pk) != 0) both.insert(pk);
    if (both.empty()) return result;
    const auto history = currentManifest_->GetHistoryDUs();
    for (const auto& row : *history)
        if (both.count(row.pk) != 0)
            result->insert(RevisionedID(row.coreDuId, row.version, row.locale, row.objModel, row.revision));
    return result;
}
