/*
 * Rebuilds inventory.txt from the current manifest: a record for each listed install entry of an
 * installed product, plus an in-progress record while the last transaction is uncommitted. Two
 * thin wrappers choose a processed state and pass it to WriteInventoryFrom, which gathers text
 * pieces in a map keyed by entry id and hands them to WriteInventoryFile. History, entries and
 * installed revisions come from currentManifest_, while instances, languages and the in-progress
 * revision come from the chosen state. Entries that cannot be described are logged rather than
 * ending the run.
 */
#include <zavrel/core/installiverse/Nembra.h>

#include <zavrel/core/installiverse/InstallRootPaths.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

// "- de, fr" for the language-pack entries of the product (same core id and version, a locale
// other than "core"); empty without any.
std::wstring LanguageList(const ResolvedID& product, const InstallEntryList& enabled) {
    std::wstring text;
    for (const auto& entry : enabled) {
        const auto& du = entry.productDU;
        if (du.CoreID() != product.CoreID() || du.GetVersionedID().w_str() != product.GetVersionedID().w_str() ||
            du.Locale() == LangPackUtil::CoreProductTypeName)
            continue;
        // The first locale gets the dash and later ones a comma, so the text follows the order of
        // `enabled`.
        text += (text.empty() ? L"- " : L", ") + du.Locale();
    }
    return text;
}

}  // namespace

// Reads the working state, so a caller that also clears the working manifest must call this first,
// as CommitCurrentTransaction does before ResetWorkingManifest.
void Nembra::WriteInventory(const std::shared_ptr<IStringResolver>& stringResolver,
                            const std::shared_ptr<IInstallModelManager>& modelManager) {
    WriteInventoryFrom(GetWorkingProcessedInstallState(), stringResolver, modelManager);
}

// Passes no resolver because one is consulted only for the in-progress record.
void Nembra::WriteInstalledInventory() { WriteInventoryFrom(GetCurrentProcessedInstallState(false), nullptr, modelManager_); }

// `working` is the state whose instances and target revisions the lines show: the working
// manifest's while a transaction is registered or being committed, the installed state after an
// abandonment (the working manifest then holds nothing).
void Nembra::WriteInventoryFrom(const std::shared_ptr<IProcessedInstallState>& working,
                                const std::shared_ptr<IStringResolver>& stringResolver,
                                const std::shared_ptr<IInstallModelManager>& modelManager) {
    const auto enabled = working->GetEnabledInstallEntries();

    const auto transactions = currentManifest_->GetTransactions();
    const auto workingIds = working->GetRevisionedDUIds();
    std::map<std::wstring, RevisionedID> targetRevisions;
    // Keyed without the revision, so that a product id can be looked up to learn which revision
    // the state holds for it.
    for (const auto& id : *workingIds) targetRevisions.insert_or_assign(id.GetResolvedID().w_str(), id);

    std::vector<std::wstring> products;
    const auto history = currentManifest_->GetInstalledProductFromManifest();
    // Replays the history in row order: Install appends the product and Uninstall drops every
    // equal text. Install A, Install B, Uninstall A leaves only B. Rows of another type change
    // nothing.
    for (const auto& row : *history) {
        if (row.type == L"Install") products.push_back(row.productid);
        if (row.type == L"Uninstall") products.erase(std::remove(products.begin(), products.end(), row.productid), products.end());
    }
    std::set<std::wstring> installed;
    // The revision is dropped here because the entries below are matched by row.duid, which
    // carries none.
    for (const auto& text : products) installed.insert(RevisionedID(text).GetResolvedID().w_str());

    // The revision an entry shows is the one of its product DU's installed row, so an upgrade
    // shows the revision it moved to.
    std::map<std::wstring, std::wstring> installedRevision;
    const auto duRows = currentManifest_->GetDUs();
    for (const auto& row : *duRows)
        if (row.installed != 0)
            installedRevision[RevisionedID(row.id, row.version, row.locale, row.objmodel, row.revision).GetResolvedID().w_str()] =
                row.revision;

    // The map sorts by entry id, so the file order does not depend on the order of the manifest
    // rows, and a repeated id replaces the earlier record.
    std::map<std::wstring, std::vector<std::wstring>> lines;
    const auto entries = currentManifest_->GetAllInstallEntries();
    for (const auto& row : *entries) {
        if (installed.count(row.duid) == 0) continue;
        if (row.type != L"Product" && row.type != L"Patch") {
            InstallLog::Error(L"Inventory: install entry " + row.id + L" has the unknown type \"" + row.type +
                              L"\"; it is left out.");
            continue;
        }
        const ResolvedID productDU(row.duid);
        const auto revision = installedRevision.find(row.duid);
        if (revision == installedRevision.end()) {
            InstallLog::Error(L"Inventory: install entry " + row.id + L" has no installed product DU; it is left out.");
            continue;
        }
        std::wstring instances;
        // The entry's own product DU first: a language pack shares its core id.
        auto rev = std::find_if(workingIds->begin(), workingIds->end(), [&](const RevisionedID& id) {
            return id.GetResolvedID().w_str() == productDU.w_str();
        });
        // Without an exact match, the first DU with the same core id stands in, whatever its
        // version or locale; it only serves to find the product folder for the model.
        if (rev == workingIds->end())
            rev = std::find_if(workingIds->begin(), workingIds->end(),
                               [&](const RevisionedID& id) { return id.CoreID() == productDU.CoreID(); });
        if (rev == workingIds->end()) {
            // Unlike the other failures in this loop, this one keeps the entry: its record is
            // written with no instances.
            InstallLog::Error(L"RevisionedID not found in targetInstallState for InstallEntry " + row.name);
        } else {
            // A null model manager ends in the same branch as a model that fails to load, so the
            // entry is left out.
            const auto product = modelManager ? modelManager->GetProductModel(working->GetDUFolder(*rev)) : nullptr;
            if (!product) {
                InstallLog::Error(L"Inventory: the product model of install entry " + row.id +
                                  L" cannot be loaded; it is left out.");
                continue;
            }
            // An instance is listed only if the product model has it with install type 1 and the
            // state records it for this entry. Each goes on its own tab-indented line, in the
            // order of `ids`.
            std::set<std::wstring> candidates;
            const auto all = InstallModelHelper::GetFeatureInstances(product->getRootFeature());
            for (const auto& instance : *all)
                if (static_cast<int>(instance->getInstallType()) == 1) candidates.insert(instance->getId());
            const auto ids = working->GetInstances(row.id);
            for (const auto& id : *ids)
                if (candidates.count(id) != 0) instances += L"\r\n\t" + id;
        }
        // The pieces are written back to back, so the spacing is part of them: name "Foo",
        // revision "12" and one language pack "de" give "Foo (12) - de", followed by the
        // instances.
        lines[row.id] = {row.name, L" (" + revision->second + L") ", LanguageList(productDU, *enabled), instances};
    }

    // An uncommitted last transaction gets a record of its own; a missing product name is logged
    // but does not suppress it.
    if (!transactions->empty() && transactions->back().commit == 0) {
        std::wstring productName;
        if (stringResolver && stringResolver->HasString(L"product.fullproductname"))
            productName = stringResolver->Translate(L"#product.fullproductname#");
        if (productName.empty()) InstallLog::Error("ProductName can not be resolved in Inventory file");
        const auto& last = transactions->back();
        const auto comma = last.productid.find(L',');
        // The key is the product id up to its first comma, so "a,b" gives "a". An installed entry
        // with that same id is replaced by the in-progress record; without a comma the key is
        // empty.
        const std::wstring lastKey = comma == std::wstring::npos ? L"" : last.productid.substr(0, comma);
        const RevisionedID product(last.productid);
        // A product that the state does not hold has no target revision, and its parentheses stay
        // empty.
        const auto target = targetRevisions.find(product.GetResolvedID().w_str());
        lines[lastKey] = {productName + L" ",
                          L" (" + (target == targetRevisions.end() ? std::wstring() : target->second.Revision()) + L") ",
                          LanguageList(product.GetResolvedID(), *enabled), last.type + L" ", L"In progress..."};
    }
    InstalliverseHelper::WriteInventoryFile(lines, installRoot_);
}

namespace InstalliverseHelper {

// Replaces the whole file on each call. Failures to open or write are logged and not thrown, so an
// inventory that cannot be written does not fail the transaction that asked for it.
void WriteInventoryFile(const std::map<std::wstring, std::vector<std::wstring>>& lines, const std::wstring& installRoot) {
    const auto path = platform::toHostPath(InstallRootPaths::GetInventoryPath(installRoot));
    // Binary mode keeps the explicit "\r\n" endings exactly as written on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        InstallLog::Error("Error creating inventory.txt file");
        InstallLog::Error("Cannot open " + path.string() + " for writing");
        return;
    }
    for (const auto& [key, pieces] : lines) {
        for (const auto& piece : pieces) out << platform::toUtf8(piece);
        out << "\r\n";
    }
    // Flushing here brings out errors from buffered output, which the destructor would swallow.
    if (!out.flush()) InstallLog::Error("Error writing inventory.txt file");
}

}  // namespace InstalliverseHelper
