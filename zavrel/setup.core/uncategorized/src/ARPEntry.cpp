// ARPEntry.cpp — writing and deleting one entry of the list of installed programs.
#include "ARPEntry.h"

#include <zavrel/core/util/StringUtil.h>

#include <climits>
#include <cwchar>
#include <vector>

namespace uncategorized {

namespace {

constexpr const wchar_t* kUninstallKeyFormat = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{";

/// The C library's decimal reading of a number: leading blanks, a sign, the digits that follow
/// (0 when there are none), held to 32 bits as the registry's DWORD values are.
DWORD LeadingNumber(const CString& text) {
    const long long value = std::wcstoll(text.GetString(), nullptr, 10);
    const long long held = value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value);
    return static_cast<DWORD>(static_cast<std::int32_t>(held));
}

/// The non-empty pieces of the text between "." characters.
std::vector<CString> VersionPieces(const CString& version) {
    std::vector<CString> pieces;
    std::wstring piece;
    for (const wchar_t c : version.str()) {
        if (c != L'.') {
            piece += c;
        } else if (!piece.empty()) {
            pieces.emplace_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.emplace_back(piece);
    return pieces;
}

}  // namespace

bool IsTrueText(const CString& text) { return StringUtil::IsTrue(text.str()); }

CARPEntry::CARPEntry(const CString& productCode, const CString& installFolder, const CString& productId, bool machineWide)
    : m_machineWide(machineWide), m_productCode(productCode), m_installFolder(installFolder), m_productId(productId) {
    if (!m_installFolder.IsEmpty() && m_installFolder.GetAt(m_installFolder.GetLength() - 1) != L'\\') m_installFolder += L'\\';
    for (int slot = 0; slot < kSlotCount; ++slot) m_values.Add(CString());
}

void CARPEntry::SetValue(int slot, const CString& value) {
    if (slot >= 0 && slot < kSlotCount) m_values[slot] = value;
}

CString CARPEntry::KeyPath() const { return CString(kUninstallKeyFormat) + m_productCode + L"}"; }

CString CARPEntry::UninstallCommand() const {
    return L"\"" + m_installFolder + L"setup.exe\" " + (IsTrueText(m_values[kLaunchAsUninstall]) ? L"-u " : L"-i ") + m_productId;
}

bool CARPEntry::Fail(const CString& text) {
    lastError = GetLastError();
    m_errorText = text;
    return false;
}

bool CARPEntry::Write() {
    const CString path = KeyPath();
    if (!m_registry.CreateKey(Hive(), path)) return Fail(L"Error: cannot create key " + path);
    if (!m_registry.OpenKey(Hive(), path, KEY_ALL_ACCESS)) return Fail(L"Error: cannot open key " + path);

    // Every value write is checked: an entry missing some of its values is not a listed product.
    const auto setString = [&](const wchar_t* name, const CString& value, bool expandable = false) {
        return m_registry.SetString(name, value, expandable) || Fail(L"Error: cannot write value " + CString(name) + L" of key " + path);
    };
    const auto setNumber = [&](const wchar_t* name, DWORD value) {
        return m_registry.SetDWord(name, value) || Fail(L"Error: cannot write value " + CString(name) + L" of key " + path);
    };
    for (const wchar_t* name : {L"Contact", L"HelpTelephone", L"AuthorizedCDFPrefix", L"Readme", L"Size"})
        if (!setString(name, CString())) return false;
    const std::pair<const wchar_t*, int> texts[] = {
        {L"Publisher", kPublisher},         {L"DisplayName", kDisplayName},         {L"DisplayIcon", kDisplayIcon},
        {L"DisplayVersion", kDisplayVersion}, {L"InstallDate", kInstallDate},     {L"InstallLocation", kInstallLocation},
        {L"InstallSource", kInstallSource}, {L"HelpLink", kHelpLink},               {L"URLInfoAbout", kInfoLink},
        {L"URLUpdateInfo", kUpdateLink}};
    for (const auto& [name, slot] : texts)
        if (!setString(name, m_values[slot])) return false;
    if (!setNumber(L"EstimatedSize", LeadingNumber(m_values[kEstimatedSize]))) return false;
    // A false NoModify leaves the value of an earlier run as it is.
    if (IsTrueText(m_values[kNoModify]) && !setNumber(L"NoModify", 1)) return false;
    if (!setNumber(L"Language", LeadingNumber(m_values[kLanguage]))) return false;
    if (!setString(L"UninstallString", UninstallCommand(), true)) return false;

    const std::vector<CString> pieces = VersionPieces(m_values[kDisplayVersion]);
    if (pieces.size() != 3 && pieces.size() != 4) {
        m_errorText = L"Error: Version number needs to be 3 or 4 tokens";
        return false;
    }
    const DWORD major = LeadingNumber(pieces[0]);
    const DWORD minor = LeadingNumber(pieces[1]);
    const DWORD build = LeadingNumber(pieces.size() == 4 ? pieces[3] : pieces[2]);
    // Added without masking, as the list of installed programs has always read it.
    return setNumber(L"Version", (major << 24) + (minor << 16) + build) && setNumber(L"VersionMajor", major) &&
           setNumber(L"VersionMinor", minor);
}

bool CARPEntry::Remove() {
    if (m_registry.DeleteKey(Hive(), KeyPath())) return true;
    lastError = GetLastError();
    m_errorText = L"Error: cannot delete key " + std::to_wstring(lastError);
    return false;
}

bool CARPEntry::Exists() {
    CInstallRegistry probe;
    return probe.OpenKey(Hive(), KeyPath(), KEY_READ);
}

}  // namespace uncategorized
