// RegistryChild.cpp — a second process on the same machine database: reads the value the test
// wrote in the 32-bit view and writes it back, with its own argument, in the 64-bit view.
#include <zavrel/windows/InstallRegistry.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    CInstallRegistry shared;
    CString fromParent;
    if (!shared.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltShared", KEY_READ | KEY_WOW64_32KEY) ||
        !shared.GetString(L"FromParent", fromParent))
        return 1;
    CInstallRegistry own;
    std::wstring argument(argv[1], argv[1] + std::strlen(argv[1]));
    if (!own.CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltChild", true) || !own.SetString(L"Echo", fromParent) ||
        !own.SetString(L"FromChild", CString(argument)))
        return 1;
    return 0;
}
