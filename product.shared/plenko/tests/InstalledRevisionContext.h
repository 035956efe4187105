// InstalledRevisionContext.h — an action context over a real install manifest: the installed
// revision of a DU ("$du$<id>$installedrevision") is read from the manifest's installed state as
// the engine publishes it (the revision an enabled install entry holds; empty when none does),
// every other name from a table; what the action logs and sets is recorded as in the recording
// action context.
#pragma once

#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/SqliteManifest.h>

#include <RecordingActionContext.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plenkotest {

/// A manifest of one install root, written through the manifest library: install entries with
/// the DUs (revisioned ids) they hold.
class InstalledManifest {
public:
    explicit InstalledManifest(const std::wstring& path)
        : db_(SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenOrCreate, L"installiverse-1")),
          state_(CurrentInstallState::GetCurrentInstallState(db_, L"C:\\Cache\\")) {}

    /// Records an enabled install entry (`type` "Product" or "Patch") holding the DUs.
    void install(const std::wstring& entryId, const std::wstring& type, const std::vector<std::wstring>& revisionedDUs) {
        db_->AddInstallEntry({-1, entryId, type, RevisionedID(revisionedDUs.front()).GetResolvedID().w_str(), L"", entryId});
        const int entryKey = db_->GetAllInstallEntries()->back().pk;
        for (const std::wstring& text : revisionedDUs) {
            const RevisionedID id(text);
            const ResolvedID resolved = id.GetResolvedID();
            db_->AddDU({-1, resolved.CoreID(), resolved.Version(), resolved.Locale(), resolved.ObjectModel(), id.Revision(), 1});
            db_->AddDUHaveInfo({entryKey, db_->GetDUs()->back().pk});
        }
    }

    /// The revision of the DU an enabled entry holds; empty when no entry holds it.
    std::wstring installedRevision(const std::wstring& resolvedId) const {
        const std::wstring wanted = PocoWrapper::toLower(resolvedId);
        const auto entries = state_->GetEnabledInstallEntries();
        for (const auto& entry : *entries) {
            const auto dus = state_->GetDUsForInstallEntry(entry.id);
            for (const RevisionedID& du : *dus)
                if (PocoWrapper::toLower(du.GetResolvedID().w_str()) == wanted) return du.Revision();
        }
        return std::wstring();
    }

private:
    std::shared_ptr<IManifestDB> db_;
    std::shared_ptr<IInstallState> state_;
};

class InstalledRevisionContext final : public actiontest::RecordingContext {
public:
    InstalledRevisionContext(std::shared_ptr<InstalledManifest> manifest, std::map<std::wstring, std::wstring> arguments)
        : RecordingContext(std::move(arguments)), manifest_(std::move(manifest)) {
        // What the native action executor reads of a product context before it loads a library.
        arguments_.emplace(L"$product.shortname", L"cms");
        arguments_.emplace(L"$zavrel$folder", L"C:\\Zavrel\\");
    }

    /// As the engine's contexts: never an empty pointer; a name it cannot supply is logged.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        read.push_back(name);
        if (const auto found = arguments_.find(name); found != arguments_.end())
            return std::make_shared<std::wstring>(found->second);
        const std::wstring du = StringUtil::GetInfix(name, L"$du$", L"$installedrevision");
        if (!du.empty()) return std::make_shared<std::wstring>(manifest_->installedRevision(du));
        lines.emplace_back(Severity::Error, L"Attempt to read non-context argument: " + name);
        return std::make_shared<std::wstring>();
    }

    bool readAny(const std::wstring& piece) const {
        for (const auto& name : read)
            if (name.find(piece) != std::wstring::npos) return true;
        return false;
    }

    std::vector<std::wstring> read;

private:
    std::shared_ptr<InstalledManifest> manifest_;
};

}  // namespace plenkotest
