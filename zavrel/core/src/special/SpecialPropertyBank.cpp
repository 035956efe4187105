// SpecialPropertyBank.cpp — the bank of fixed special properties and its two creators.
#include <zavrel/core/special/SpecialPropertyBank.h>

#include <zavrel/core/EngineVersion.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/Environment.h>
#include <platform/MachineFacts.h>

#include <algorithm>
#include <vector>

namespace {

// Keeps special properties as text and finds them again without regard to ASCII case. The two
// create functions fill a new bank through setValue: OS facts first, then the separators, which
// read the OS family back, then engine values, and after these the values of a DU, or of the user,
// the product and its UI. Entries live in one vector sorted by folded id; lookups and writes share
// one binary search, so inserting and finding must go by the same ordering. Two further helpers
// derive the UI folders and the install mode word that callers can pass in.
wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

/// Orders ids as their ASCII-lower-cased forms order (the keys of the bank).
int CompareFolded(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t x = FoldAscii(a[i]);
        const wchar_t y = FoldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // Reached when one id is a prefix of the other or both are equal; the shorter sorts first.
    // Elsewhere the first differing character decides: "$product$targetobjectmodel" comes before
    // "$product.shortname" because '$' is less than '.'.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

/// Invariant: the entries are sorted by their ASCII-lower-cased ids (the keys), no two share a
/// key, and no stored id is empty. A key is the stored id folded, so it is not kept beside it:
/// an element bank is made for every element a DU phase runs, and each entry costs its id and
/// value only.
class SpecialPropertyBank final : public IPropertyBank {
public:
    SpecialPropertyBank() : prefix_(L"S-Bank(" + StringUtil::FromUtf8(PointerToText(this)) + L")") {
        entries_.reserve(24);  // an engine-and-UI bank's fill
    }

    // Builds a new Property on each call, with the id as stored and not as asked: "$INSTALLMODE"
    // finds the entry created as "$InstallMode" and returns that spelling.
    std::shared_ptr<Property> getProperty(const std::wstring& id) override {
        const Entry* entry = find(id);
        return entry ? std::make_shared<Property>(entry->id, entry->value) : nullptr;
    }

    // The ids come out in key order and folded, so their case can differ from that of the
    // properties getProperty returns.
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override {
        auto ids = std::make_shared<std::vector<std::wstring>>();
        ids->reserve(entries_.size());
        for (const auto& entry : entries_) ids->push_back(StringUtil::ToLowerAscii(entry.id));
        return ids;
    }

    std::wstring getValue(const std::wstring& id) override {
        const Entry* entry = find(id);
        return entry ? entry->value : std::wstring();
    }

    void setProperty(const std::shared_ptr<Property>& property) override {
        INSTALL_ASSERT(property);
        const std::wstring id = property->GetId();
        // Must come before warnWhenNotSpecial, which reads the first character of the id.
        INSTALL_ASSERT(!id.empty());
        warnWhenNotSpecial(id);
        // One search serves both outcomes: the position is the matching entry if there is one, and
        // otherwise the place where an insertion keeps the vector sorted.
        const auto at = lowerBound(id);
        if (at == entries_.end() || CompareFolded(at->id, id) != 0) {
            // The fills never get here; a property the bank does not hold yet is created.
            InstallLog::Info(prefix_ + L"::setP create " + id + L" with " +
                             PropertyUtil::LoggedValue(property->GetValue()));
            entries_.insert(at, Entry{id, property->GetValue()});
        } else {
            InstallLog::Info(prefix_ + L"::setP update " + id + L" from " + PropertyUtil::LoggedValue(at->value) +
                             L" to " + PropertyUtil::LoggedValue(property->GetValue()));
            *at = Entry{id, property->GetValue()};
        }
    }

    void setValue(const std::wstring& id, const std::wstring& value) override {
        INSTALL_ASSERT(!id.empty());
        warnWhenNotSpecial(id);
        const auto at = lowerBound(id);
        if (at == entries_.end() || CompareFolded(at->id, id) != 0) {
            InstallLog::Info(prefix_ + L"::setV create " + id + L" with " + PropertyUtil::LoggedValue(value));
            entries_.insert(at, Entry{id, value});
        } else {
            InstallLog::Info(prefix_ + L"::setV update " + id + L" from " + PropertyUtil::LoggedValue(at->value) +
                             L" to " + PropertyUtil::LoggedValue(value));
            at->value = value;  // the id keeps the case it was created with
        }
    }

private:
    struct Entry {
        std::wstring id;  // as written when created or last replaced by setProperty
        std::wstring value;
    };

    static void warnWhenNotSpecial(const std::wstring& id) {
        // Stored all the same: a non-special id here is a caller's slip, not a reason to lose it.
        if (id.front() != L'$') InstallLog::Error(std::string("SpecialPropertyBank::setProperty Encountering non-special properties!"));
    }

    std::vector<Entry>::iterator lowerBound(const std::wstring& id) {
        return std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const Entry& entry, const std::wstring& key) { return CompareFolded(entry.id, key) < 0; });
    }

    // The pointer leads into the vector and holds only until the next insertion, which may move
    // the entries; getProperty and getValue use it at once.
    const Entry* find(const std::wstring& id) {
        const auto at = lowerBound(id);
        return at != entries_.end() && CompareFolded(at->id, id) == 0 ? &*at : nullptr;
    }

    const std::wstring prefix_;  // "S-Bank(<address>)" of the log lines
    std::vector<Entry> entries_;
};

// A 32-bit process runs under WOW64 only on a 64-bit Windows, so Yes means "64". A missing query
// function gives "32" silently, while a failed query gives the same answer with an error line.
std::wstring memoryArchitecture() {
    switch (platform::queryWow64()) {
        case platform::Wow64Answer::Yes: return L"64";
        case platform::Wow64Answer::QueryFailed:
            InstallLog::Error(std::string("Unable to detect 32 /64 OS using IsWow64Process from kernel32 Module"));
            return L"32";
        case platform::Wow64Answer::No:
        case platform::Wow64Answer::FunctionMissing: return L"32";
    }
    // Covers a value that matches none of the cases, for which the switch itself returns nothing.
    return L"32";
}

void fillOsGroup(IPropertyBank& bank) {
    const std::wstring architecture = memoryArchitecture();
    const platform::WindowsVersion version = platform::windowsVersion();
    const bool workstation = version.productType == platform::WindowsProductType::Workstation;
    bank.setValue(L"$os.family", L"Windows");
    bank.setValue(L"$os.platform", L"windows");
    // The engine is a 32-bit program.
    bank.setValue(L"$os.processor", L"x86");
    bank.setValue(L"$os.memoryarchitecture", architecture);
    // Version 10.0 on a workstation gives "10.0-WORKSTATION"; a product type other than
    // Workstation counts as a server.
    bank.setValue(L"$os.version", std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) +
                                      (workstation ? L"-WORKSTATION" : L"-SERVER"));
    bank.setValue(L"$os.servicepack", std::to_wstring(version.servicePackMajor));
    bank.setValue(L"$os.distribution.name", L"MSWindows");
    // Stored although empty: getProperty then returns a property for this id, whereas an id that
    // is left out gives null.
    bank.setValue(L"$os.distribution.version", L"");
    bank.setValue(L"$os.machinename", platform::getEnvironmentVariable(L"COMPUTERNAME").value_or(L"localhost"));
}

void fillSeparatorGroup(IPropertyBank& bank) {
    if (bank.getValue(L"$os.family") == L"Unix") {
        bank.setValue(L"$file.separator", L"/");
        bank.setValue(L"$path.separator", L":");
        bank.setValue(L"$line.separator", L"\n");
    } else {
        bank.setValue(L"$file.separator", L"\\");
        bank.setValue(L"$path.separator", L";");
        bank.setValue(L"$line.separator", L"\r\n");
    }
}

void fillEngineGroup(IPropertyBank& bank, const EngineSpecialValues& engineValues) {
    // The separator group reads "$os.family" back from the bank, so the OS group has to be stored
    // before it.
    fillOsGroup(bank);
    fillSeparatorGroup(bank);
    // The silent and debug values arrive as text and are stored unchanged, unlike wasCanceled in
    // the UI bank, which is converted from a bool.
    bank.setValue(L"$isSilent", engineValues.isSilent);
    bank.setValue(L"$zavrel$folder", engineValues.engineFolder);
    bank.setValue(L"$logs.folder", engineValues.logsFolder);
    bank.setValue(L"$debug", engineValues.debug);
    bank.setValue(L"$zavrel$version", zavrel::EngineVersion());
}

void fillUserGroup(IPropertyBank& bank) {
    // A variable that is not defined leaves its entry out rather than storing "%USERNAME%".
    if (const auto name = platform::getEnvironmentVariable(L"USERNAME")) bank.setValue(L"$user.name", *name);
    // With an entry left out, getProperty gives null and getValue "". The machine name in
    // fillOsGroup differs: it falls back to a fixed text.
    if (const auto home = platform::getEnvironmentVariable(L"USERPROFILE")) bank.setValue(L"$user.home", *home);
}

}  // namespace

UISpecialFolders UISpecialFolders::ForProductDUDir(const std::wstring& duDir, const std::wstring& productShortName) {
    const std::wstring framework = duDir + L"setup.ui.framework\\";
    const std::wstring uitext = framework + L"uitext\\";
    UISpecialFolders folders;
    folders.dialogFileDir = framework + L"dialogs\\";
    folders.uiBinaryDir = duDir + L"actions\\";
    folders.uiResourcesDir = framework + L"resources\\";
    folders.dialogUITextDir = uitext + L"dialog\\";
    folders.productUITextDir = uitext + productShortName + L"\\";
    folders.frameworkUITextDir = uitext + L"framework\\";
    return folders;
}

// The flag matters only for Uninstall, which it turns into "maintenance"; the other modes ignore
// it. A mode without a case of its own becomes "new".
std::wstring InstallModeSpecialValues::InstallModeWord(InstallMode mode, bool maintenanceFlag) {
    switch (mode) {
        case InstallMode::Uninstall: return maintenanceFlag ? L"maintenance" : L"uninstall";
        case InstallMode::Maintenance: return L"maintenance";
        case InstallMode::Upgrade: return L"upgrade";
        default: return L"new";
    }
}

// Takes the actions folder ready-made from the caller, where the UI bank derives it from the DU
// folder, and stores no "$user" entries.
std::shared_ptr<IPropertyBank> CreateEngineDUSpecialPropertyBank(const DUSpecialValues& duValues,
                                                                 const EngineSpecialValues& engineValues) {
    const InstallLog::LineRun lines;  // one line per value, and no file is made in between
    auto bank = std::make_shared<SpecialPropertyBank>();
    fillEngineGroup(*bank, engineValues);
    bank->setValue(L"$du.dir", duValues.duDir);
    bank->setValue(L"$du.id", duValues.duId);
    bank->setValue(L"$du.actionsdir", duValues.actionsDir);
    bank->setValue(L"$action.invocationdata.dir", duValues.invocationDataDir);
    return bank;
}

// Setting an id twice updates its entry, so a value stored after fillEngineGroup under one of that
// group's ids, in whatever ASCII case, would replace the engine's value.
std::shared_ptr<IPropertyBank> CreateEngineUISpecialPropertyBank(const ProductSpecialValues& productValues,
                                                                 const UISpecialFolders& uiFolders,
                                                                 const InstallModeSpecialValues& modeValues,
                                                                 const EngineSpecialValues& engineValues) {
    const InstallLog::LineRun lines;  // one line per value, and no file is made in between
    auto bank = std::make_shared<SpecialPropertyBank>();
    fillEngineGroup(*bank, engineValues);
    fillUserGroup(*bank);
    bank->setValue(L"$product.shortname", productValues.productShortName);
    bank->setValue(L"$product$targetobjectmodel", ObjectModel::ToSuffix(productValues.targetObjectModel));
    bank->setValue(L"$available.ui.langs", productValues.availableUILangs);
    bank->setValue(L"$available.langpack.langs", productValues.availableLangPackLangs);
    bank->setValue(L"$product.installiverseId", productValues.installiverseId);
    bank->setValue(L"$dialog.file.dir", uiFolders.dialogFileDir);
    bank->setValue(L"$ui.binary.dir", uiFolders.uiBinaryDir);
    bank->setValue(L"$ui.resources.dir", uiFolders.uiResourcesDir);
    bank->setValue(L"$dialog.uitext.dir", uiFolders.dialogUITextDir);
    bank->setValue(L"$product.uitext.dir", uiFolders.productUITextDir);
    bank->setValue(L"$framework.uitext.dir", uiFolders.frameworkUITextDir);
    bank->setValue(L"$du.dir", productValues.duDir);
    bank->setValue(L"$du.id", productValues.duId);
    // The inner call lets duDir come with or without its final backslash: "C:\du" and "C:\du\"
    // both give "C:\du\actions\".
    bank->setValue(L"$du.actionsdir", PathUtil::AddTrailingBackslash(PathUtil::AddTrailingBackslash(productValues.duDir) + L"actions"));
    bank->setValue(L"$InstallMode", modeValues.installMode);
    bank->setValue(L"$wasCanceled", StringUtil::BoolToString(modeValues.wasCanceled));
    return bank;
}
