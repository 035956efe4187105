// ManifestUtil.cpp — add-and-retrieve helpers over IManifestDB.
#include <zavrel/manifest/ManifestUtil.h>

#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/shared/InstallException.h>

#include <algorithm>

namespace ManifestUtil {
namespace {

/// The row with the highest key of `rows`; throws when there is none (what was just written
/// must be there).
template <class Record>
Record newestRow(const ManifestList<Record>& rows, const wchar_t* what) {
    if (!rows || rows->empty())
        throw ManifestAccessException(L"", std::wstring(L"the ") + what + L" just written was not found again");
    return *std::max_element(rows->begin(), rows->end(),
                             [](const Record& a, const Record& b) { return a.pk < b.pk; });
}

}  // namespace

ManifestDUTransaction AddAndRetrieve(std::shared_ptr<IManifestDB> manifest, const ManifestDUTransaction& transaction) {
    if (!manifest) AssertionFailed("manifest", __FILE__, __LINE__, L"");
    manifest->AddTransaction(transaction);
    ManifestDUTransaction filter = transaction;
    filter.pk = -1;  // the key SQLite gives is what we are after
    return newestRow(manifest->GetTransactions(filter), L"transaction row");
}

ManifestHistoryDU AddOrReplaceAndRetrieve(std::shared_ptr<IManifestDB> manifest, const ManifestHistoryDU& historyDU) {
    if (!manifest) AssertionFailed("manifest", __FILE__, __LINE__, L"");
    ManifestHistoryDU filter;
    filter.coreDuId = historyDU.coreDuId;
    filter.version = historyDU.version;
    filter.locale = historyDU.locale;
    filter.objModel = historyDU.objModel;
    filter.revision = historyDU.revision;

    const auto existing = manifest->GetHistoryDUs(filter);
    if (existing && !existing->empty()) {
        ManifestHistoryDU oldRow = newestRow(existing, L"history row");
        manifest->ModifyHistoryDU(oldRow, historyDU);  // the key names the row; it stays
        ManifestHistoryDU byKey;
        byKey.pk = oldRow.pk;
        return newestRow(manifest->GetHistoryDUs(byKey), L"history row");
    }
    manifest->AddHistoryDU(historyDU);
    return newestRow(manifest->GetHistoryDUs(filter), L"history row");
}

}  // namespace ManifestUtil
