// TivoltTestActions.cpp — an action library that links libTivolt.so: it reads its arguments,
// logs (secrets hidden) and uses every registry family through the helper library.
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/ProgressTicks.h>

#include <cstdint>
#include <memory>

namespace {

// Each step logs what it did; the first failing step's number is the action's result.
std::int32_t runRegistryFamilies(const std::shared_ptr<IActionContext>& context) {
    const CString key = GetCStringArg(context, L"KeyPath");
    const CString text = GetCStringArg(context, L"Text");
    LogMessage(context, L"registry action on " + key);
    // The 7 announced here matches the 7 added just before the successful return, so change both
    // together.
    UseProgressTicks(context, 7);

    CInstallRegistry registry;
    if (!registry.CreateKey(L"HKEY_LOCAL_MACHINE\\" + key)) return 1;
    // These two subkeys give the key enumeration further down something to count.
    if (!registry.CreateKey(HKEY_LOCAL_MACHINE, key + L"\\Sub1") || !registry.CreateKey(HKEY_LOCAL_MACHINE, key + L"\\Sub2"))
        return 2;
    if (!registry.OpenKey(L"HKEY_LOCAL_MACHINE\\" + key, KEY_ALL_ACCESS)) return 3;
    CStringArray list;
    list.Add(text);
    list.Add(L"second");
    const wchar_t binary[] = {0x0201, 0x0403};
    // The chain stops at the first write that fails, so result 4 does not tell which one.
    // 4294967295 is the largest 32-bit value, so a narrowed or sign-changed number would fail the
    // read-back with 6.
    if (!registry.SetString(L"Text", text) || !registry.SetDWord(L"Number", 4294967295u) ||
        !registry.SetMultiString(L"List", list) || !registry.SetValue(L"Raw", binary, REG_BINARY, 4) ||
        !registry.SetString(L"Path", L"%TIVOLT_TEST_FOLDER%\\bin", true))
        return 4;

    CString readText, path, data;
    DWORD number = 0, type = 0, size = 0;
    CStringArray readList;
    if (!registry.GetString(L"Text", readText) || readText.str() != text.str()) return 5;
    if (!registry.GetDWord(L"Number", &number) || number != 4294967295u) return 6;
    if (!registry.GetMultiString(L"List", readList) || readList.GetSize() != 2) return 7;
    if (!registry.GetValue(L"Raw", &data, &type, &size) || type != REG_BINARY || size != 4) return 8;
    // Only the success of the read is checked; the resulting text goes to the log and is not
    // compared.
    if (!registry.GetPathString(L"Path", path)) return 9;
    LogMessage(context, L"path " + path);

    CString name;
    int keys = 0, values = 0;
    // Passing true only on the first call starts the enumeration afresh, and false continues it.
    // On a key that was empty before, the log shows 2 keys and 5 values, because Raw is deleted
    // only afterwards.
    for (bool restart = true; registry.EnumKeys(name, restart); restart = false) ++keys;
    for (bool restart = true; registry.EnumValues(name, restart); restart = false) ++values;
    LogMessage(context, CString(L"keys " + std::to_wstring(keys) + L", values " + std::to_wstring(values)));
    if (!registry.DeleteValue(L"Raw")) return 10;

    const CString searched = CInstallRegistry::searchRegistry(L"HKEY_LOCAL_MACHINE\\" + key, L"Number", L"17");
    LogMessage(context, L"searched " + searched);

    // The key still holds Sub1, Sub2 and the remaining values here, so this one call has to remove
    // a filled tree.
    CInstallRegistry remover;
    if (!remover.DeleteKey(HKEY_LOCAL_MACHINE, key)) return 11;
    AddTicksToProgressBar(context, 7);
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t TivoltRegistryAction(std::shared_ptr<IActionContext> context) {
    try {
        return runRegistryFamilies(context);
    } catch (long error) {
        // Only a thrown long is turned into a result; 100 stays clear of the step numbers 1 to 11.
        LogError(context, CString(L"TivoltRegistryAction crashed: access denied (" + std::to_wstring(error) + L")"));
        return 100;
    }
}

// Logs its "Text" argument through WriteLog, naming no secret: the context's declarations decide.
extern "C" __attribute__((visibility("default"))) std::int32_t TivoltWriteLogAction(std::shared_ptr<IActionContext> context) {
    // The temporary string lives until the full call ends, so the pointer stays valid while
    // WriteLog runs.
    WriteLog(context, GetCStringArg(context, L"Text").str().c_str(), nullptr);
    return 0;
}
