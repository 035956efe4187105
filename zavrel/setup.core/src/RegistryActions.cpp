// RegistryActions.cpp — MoveRegistry (one value to another name in the same key) and
// DeleteRegistryKey (a key, or one value of it).
//
// MoveRegistry reads the source before it touches the target, so a missing source loses no
// target value, and an expandable string stays expandable under its new name. The library acts
// as a 32-bit plug-in: without RegistryWOW64 it works in the 32-bit view.
#include <zavrel/setupcore/Sketto.h>
#include <zavrel/windows/InstallRegistry.h>

#include <platform/Registry.h>

#include "ActionFrame.h"

#include <cwctype>
#include <string>

namespace reg = platform::registry;

namespace {

// Works on its own copy, one code unit at a time, so the length stays the same. It makes value
// names and the type letter compare without regard to case.
std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// Reads the last error at the moment of the call, so it belongs directly after the registry call
// that failed; another system call in between could replace the number.
std::wstring code() { return std::to_wstring(GetLastError()); }

std::int32_t moveRegistry(IActionContext& c) {
    const std::wstring hive = sketto::ReadArgument(c, L"RegistryHive");
    const std::wstring source = sketto::ReadArgument(c, L"RegistryKeySrc");
    const std::wstring target = sketto::ReadArgument(c, L"RegistryKeyTgt");
    const std::wstring type = sketto::ReadArgument(c, L"RegistryType");
    const std::wstring wow64 = sketto::ReadArgument(c, L"RegistryWOW64");
    sketto::LogInfo(c, L"[MoveRegistry] sRegistryHive    = " + hive);
    sketto::LogInfo(c, L"[MoveRegistry] sRegistryKeySrc  = " + source);
    sketto::LogInfo(c, L"[MoveRegistry] sRegistryKeyTgt  = " + target);
    sketto::LogInfo(c, L"[MoveRegistry] sRegistryType    = " + type);
    sketto::LogInfo(c, L"[MoveRegistry] sRegistryWOW64   = " + wow64);
    // RegistryType is left out of this test because the letter check further down also rejects an
    // empty one. Missing input ends with 0, so the action succeeds without moving anything.
    if (hive.empty() || source.empty() || target.empty() || wow64.empty()) {
        sketto::LogInfo(c, L"[MoveRegistry] Empty Information");
        return 0;
    }
    // Registry value names ignore case, so "Path" and "PATH" are one value. Without this stop, the
    // delete of the target would remove the source, and the delete at the end would remove what
    // was just written.
    if (upper(source) == upper(target)) {
        sketto::LogInfo(c, L"[MoveRegistry] Source and Target are identical");
        return 0;
    }
    const std::wstring kind = upper(type);
    if (kind != L"D" && kind != L"E" && kind != L"M" && kind != L"S") {
        sketto::LogInfo(c, L"[MoveRegistry] Invalid registry type from (D, E, M, S)");
        return 0;
    }
    CInstallRegistry key;
    // The hive text is all that names the key; source and target are value names inside it. One
    // handle serves the read, the write and both deletes, hence the full access. A failed open is
    // logged as an error but still answers 0.
    if (!key.OpenKey(hive, KEY_ALL_ACCESS | (sketto::IsInTrueSet(wow64) ? KEY_WOW64_64KEY : KEY_WOW64_32KEY))) {
        sketto::LogError(c, L"[MoveRegistry] reg.OpenKey fails (" + code() + L")");
        return 0;
    }
    // Read first; the target is replaced only once the source is in hand.
    if (kind == L"M") {
        CStringArray values;
        if (!key.GetMultiString(source, values)) {
            sketto::LogInfo(c, L"[MoveRegistry] reg.GetMultiString info (" + code() + L")");
            return 0;
        }
        (void)key.DeleteValue(target);
        // If the write fails, the return here skips the delete at the end, so the source value is
        // still in place.
        if (!key.SetMultiString(target, values)) {
            sketto::LogError(c, L"[MoveRegistry] reg.SetMultiString fails (" + code() + L")");
            return 0;
        }
    } else if (kind == L"D") {
        DWORD value = 0;
        if (!key.GetDWord(source, &value)) {
            sketto::LogInfo(c, L"[MoveRegistry] reg.GetDWord info (" + code() + L")");
            return 0;
        }
        (void)key.DeleteValue(target);
        if (!key.SetDWord(target, value)) {
            sketto::LogError(c, L"[MoveRegistry] reg.SetDWord fails (" + code() + L")");
            return 0;
        }
    } else {
        // Both E and S come here, and the letter makes no further difference.
        CString value;
        if (!key.GetString(source, value)) {
            sketto::LogInfo(c, L"[MoveRegistry] reg.GetString info (" + code() + L")");
            return 0;
        }
        // The stored type decides, not the argument: a REG_EXPAND_SZ source moved with type S is
        // still written as expandable. The type is taken right after GetString, before other calls
        // use the key object.
        const bool expandable = key.GetLastValueType() == REG_EXPAND_SZ;
        (void)key.DeleteValue(target);
        if (!key.SetString(target, value, expandable)) {
            sketto::LogError(c, L"[MoveRegistry] reg.SetString fails (" + code() + L")");
            return 0;
        }
    }
    // The source goes last, once the target is written. If this delete fails, the value exists
    // under both names and the action still answers 0.
    if (key.DeleteValue(source))
        sketto::LogInfo(c, L"[MoveRegistry] DONE");
    else
        sketto::LogError(c, L"[MoveRegistry] reg.DeleteValue fails (" + code() + L")");
    return 0;
}

// Only an unknown root fails the action with 1. A delete that does not succeed, for example
// because the key is absent, is logged as information and answers 0.
std::int32_t deleteRegistryKey(IActionContext& c) {
    const std::wstring path = sketto::ReadArgument(c, L"Path");
    const std::wstring root = sketto::ReadArgument(c, L"Root");
    const std::wstring value = sketto::ReadArgument(c, L"Value");
    // The performance roots are known names; this machine keeps no keys below them.
    struct Root { const wchar_t* name; bool held; reg::Hive hive; };
    // The entries marked false carry an empty hive that must not be used, so the code below tests
    // held before it passes the hive on.
    static const Root roots[] = {
        {L"HKEY_CLASSES_ROOT", true, reg::Hive::ClassesRoot},   {L"HKEY_CURRENT_USER", true, reg::Hive::CurrentUser},
        {L"HKEY_LOCAL_MACHINE", true, reg::Hive::LocalMachine}, {L"HKEY_USERS", true, reg::Hive::Users},
        {L"HKEY_PERFORMANCE_DATA", false, {}},                  {L"HKEY_PERFORMANCE_TEXT", false, {}},
        {L"HKEY_PERFORMANCE_NLSTEXT", false, {}}};
    const Root* found = nullptr;
    // The match is exact, case included: "HKEY_USERS" is found, "hkey_users" or a short form is
    // not.
    for (const auto& r : roots)
        if (root == r.name) found = &r;
    if (found == nullptr) {
        sketto::LogInfo(c, L"Root is invalid:" + root);
        return 1;
    }
    const reg::View view = reg::View::Registry32;
    // An empty Value means the whole key, so the unnamed default value of a key cannot be selected
    // through this action.
    if (value.empty()) {
        if (!found->held || reg::deleteKey(found->hive, path, view) != 0)
            sketto::LogInfo(c, L"failed to delete registry key:" + path);
        return 0;
    }
    // The order matters: held guards the hive, and the open must succeed before the value is
    // deleted. The first step that fails skips the rest.
    if (!found->held || reg::openKey(found->hive, path, view) != 0 ||
        reg::deleteValue(found->hive, path, value, view) != 0)
        sketto::LogInfo(c, L"failed to delete registry value:" + path + value);
    return 0;
}

}  // namespace

extern "C" std::int32_t MoveRegistry(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"MoveRegistry", context, moveRegistry);
}

extern "C" std::int32_t DeleteRegistryKey(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"DeleteRegistryKey", context, deleteRegistryKey);
}
