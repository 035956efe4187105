// ManifestDump.cpp — the tool's flow over Nembra's manifest and install state.
#include <zavrel/tools/halcor/ManifestDump.h>

#include "PrivateManifestCopy.h"

#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/DamagedManifestException.h>
#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/StringConversion.h>

#include <exception>
#include <map>
#include <memory>

namespace halcor {

namespace {

constexpr int kFailed = -1;

void write(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }
void write(std::FILE* out, const std::wstring& text) { write(out, PocoWrapper::toNarrow(text)); }

void usage(std::FILE* out) {
    write(out, "usage: halcor <path_to_InstallData>\n");
    write(out, "       The path is normally [INSTALLDIR]/InstallData\n");
}

int fail(std::FILE* out, const std::wstring& line) {
    write(out, line + L"\n");
    usage(out);
    return kFailed;
}

// The revision of each product DU id, from the three tables read once: install entry DU id ->
// entry key -> DU key -> DU revision. The DU key is the entry's link to the product DU itself
// (the last such link): the entry's last link of all names whichever DU the install recorded
// last, often the setup core's, whose revision says nothing of the product's. Only an entry
// without a link to its product DU falls back to its last link.
class RevisionIndex {
public:
    explicit RevisionIndex(const IManifestDB& manifest) {
        const auto dus = manifest.GetDUs();
        for (const auto& du : *dus) dus_[du.pk] = {lowered(du.id + L"-" + du.version + L"-" + du.locale + L"-" + du.objmodel),
                                                   du.revision};
        std::map<int, std::wstring> productDuOfEntry;
        const auto entries = manifest.GetAllInstallEntries();
        for (const auto& entry : *entries) {
            entryKeys_[entry.duid] = entry.pk;
            productDuOfEntry[entry.pk] = lowered(entry.duid);
        }
        const auto links = manifest.GetInstallEntryDUHaveInfos();
        for (const auto& link : *links) {
            lastLinks_[link.iepk] = link.dupk;
            const auto du = dus_.find(link.dupk);
            if (du == dus_.end()) danglingLinks_.emplace(link.iepk, link.dupk);  // the first one counts
            const auto product = productDuOfEntry.find(link.iepk);
            if (du != dus_.end() && product != productDuOfEntry.end() && du->second.idText == product->second)
                productLinks_[link.iepk] = link.dupk;
        }
    }

    /// Empty for an entry without a DU link. A link to a DU the manifest does not hold is
    /// damage, as it is to the engine, which cannot tell the installed revision either.
    std::wstring revisionOf(const std::wstring& productDu) const {
        const auto entry = entryKeys_.find(productDu);
        if (entry == entryKeys_.end()) return {};
        int duKey = -1;
        if (const auto own = productLinks_.find(entry->second); own != productLinks_.end()) duKey = own->second;
        else if (const auto last = lastLinks_.find(entry->second); last != lastLinks_.end()) duKey = last->second;
        else return {};
        // A link to a DU the manifest does not hold is damage: the one that names the revision
        // first, else any other of the entry's links.
        int missing = dus_.count(duKey) == 0 ? duKey : -1;
        if (const auto dangling = danglingLinks_.find(entry->second); missing < 0 && dangling != danglingLinks_.end())
            missing = dangling->second;
        if (missing >= 0)
            throw DamagedManifestException(L"", L"the DU of an install entry's link exists",
                                           L"the install entry " + productDu + L" is linked to the DU " +
                                               std::to_wstring(missing) + L", which the manifest does not hold");
        return dus_.at(duKey).revision;
    }

private:
    struct DURow {
        std::wstring idText;  // lower-cased "<id>-<version>-<locale>-<object model>"
        std::wstring revision;
    };
    static std::wstring lowered(std::wstring text) {
        for (auto& c : text)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        return text;
    }

    std::map<std::wstring, int> entryKeys_;
    std::map<int, int> productLinks_;
    std::map<int, int> lastLinks_;
    std::map<int, int> danglingLinks_;  // entry key -> the first DU key of its links that no DU row has
    std::map<int, DURow> dus_;
};

void printLatestSetupLanguage(const IManifestDB& manifest, std::FILE* out) {
    std::wstring language;
    const auto transactions = manifest.GetTransactions();
    for (const auto& transaction : *transactions)
        if (transaction.timestamp > 0) language = transaction.setuplang;
    write(out, language);
}

// `folder` is the InstallData folder, ending in "\" already. Nothing is printed unless every
// line could be made: a manifest found damaged half way prints only the error.
void printProducts(const std::shared_ptr<IManifestDB>& manifest, const std::wstring& folder, std::FILE* out) {
    const auto state = CurrentInstallState::GetCurrentInstallState(manifest, folder);
    const auto entries = state->GetEnabledInstallEntries();
    std::unique_ptr<RevisionIndex> revisions;
    std::wstring lines;
    for (const auto& entry : *entries) {
        if (entry.productDU.Locale() != L"core") continue;
        if (!revisions) revisions = std::make_unique<RevisionIndex>(*manifest);
        const std::wstring id = entry.productDU.w_str();
        lines += id + L"|" + entry.name + L"|" + (entry.type == InstallEntryType::Patch ? L"Patch" : L"Product") + L"|" +
                 revisions->revisionOf(id) + L"\n";
    }
    write(out, lines);
}

// Runs the reading part; the manifest library's exceptions are left to the caller.
int dump(const std::vector<std::string>& arguments, const std::wstring& folder, const std::wstring& manifestPath,
         std::FILE* out) {
    PrivateManifestCopy copy(manifestPath);
    if (!copy.valid()) return fail(out, L"Error: unable to read install manifest at: " + manifestPath);
    auto manifest = SqliteManifest::GetSqliteManifest(copy.path(), SqliteManifest::ManifestOpenType::OpenExisting, L"");
    if (!manifest) return fail(out, L"Error: unable to read install manifest at: " + manifestPath);
    // The copy is removed when this returns; the manifest is closed before that.
    struct Closer {
        std::shared_ptr<IManifestDB>& manifest;
        ~Closer() {
            try {
                manifest->CloseDB();
            } catch (...) {
            }
        }
    } closer{manifest};
    if (arguments.size() == 3) printLatestSetupLanguage(*manifest, out);
    else printProducts(manifest, folder, out);
    return 0;
}

}  // namespace

int RunHalcor(const std::vector<std::string>& arguments, std::FILE* out) {
    if (arguments.size() < 2) {
        write(out, "Error: Not enough parameters\n");
        usage(out);
        return kFailed;
    }
    std::wstring folder = PocoWrapper::toWide(arguments[1]);
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    const std::wstring manifestPath = folder + kManifestFileName;
    if (!PocoWrapper::File(manifestPath).exists())
        return fail(out, L"Error: Install manifest not found at location: " + manifestPath);

    std::wstring error;
    try {
        return dump(arguments, folder, manifestPath, out);
    } catch (const ManifestAccessException& e) {
        error = e.getErrorMessage();
        if (!e.getStatement().empty()) error += L" (" + e.getStatement() + L")";
    } catch (const DamagedManifestException& e) {
        error = L"the manifest is damaged: " + e.describe();
    } catch (const InstallException& e) {
        error = L"the manifest is damaged (InstallException, code " + std::to_wstring(e.code()) + L")";
    } catch (const std::exception& e) {
        error = PocoWrapper::toWide(e.what());
    }
    write(out, L"Error: unable to read install manifest at: " + manifestPath + L": " + error + L"\n");
    return kFailed;
}

}  // namespace halcor
