// ResUtil.h — a component's search for its language satellite ("<base>_RES_<lang>.DLL" or
// "<base>_RES_xx.DLL" beside the component module), the version check through the satellite's
// GetResDllVersion, one cache of satellites per LCID, and the ANSI code page of an LCID.
//
// Module handles are those of platform/SharedLibrary.h (SharedLibrary::moduleHandle()).
// Every failure ends in a null handle or a 0 result; nothing is reported.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace _res_util {

using HMODULE = const void*;
using LCID = std::uint32_t;

// LCIDs that stand for the user's and the system's default locale.
inline constexpr LCID kUserDefaultLcid = 1024;
inline constexpr LCID kSystemDefaultLcid = 2048;
// String ids: the version text and the base name of satellite files.
inline constexpr unsigned kVersionStringId = 64321;
inline constexpr unsigned kBaseNameStringId = 64322;

// "a, b, c, d" (blanks, commas, tabs, newlines) packed as a.b.c.d in 32 bits; 0 for a number
// above 255 or below 0, or without the string.
std::uint32_t packVersionText(const std::u16string& text);
// The packed version of a module's string 64321.
std::uint32_t moduleVersion(HMODULE module);

class CResourceDLLManager {
public:
    CResourceDLLManager() = default;
    virtual ~CResourceDLLManager();
    CResourceDLLManager(const CResourceDLLManager&) = delete;
    CResourceDLLManager& operator=(const CResourceDLLManager&) = delete;

    // The handle to load resources from for the LCID: the satellite found (once) for it, else
    // the default handle, else the component module.
    HMODULE GetResourceHandle(LCID lcid);
    void Init(HMODULE componentModule, HMODULE defaultHandle);

private:
    HMODULE m_component = nullptr;
    std::map<LCID, HMODULE> m_satellites;
    HMODULE m_default = nullptr;
    std::mutex m_lock;
};

// The module's one manager.
CResourceDLLManager& manager();

// Finds, loads and checks the satellite of the component for the LCID; its handle or null.
HMODULE LoadResourceDLL(HMODULE componentModule, LCID lcid);
// Unloads a handle that LoadResourceDLL returned.
void FreeResourceDLL(HMODULE satellite);

} // namespace _res_util

extern "C" {
bool ResInit(_res_util::HMODULE componentModule, _res_util::HMODULE defaultHandle);
int ResLoadString(_res_util::LCID lcid, unsigned id, char* buffer, int size);
// A newly allocated 16-bit text (free it with ResFreeString); `out` untouched when absent.
bool ResLoadStringBSTR(_res_util::LCID lcid, unsigned id, char16_t** out);
void ResFreeString(char16_t* text);
const void* ResFindResource(_res_util::LCID lcid, unsigned id, unsigned type, std::uint32_t* size);
_res_util::HMODULE ResLoadResourceDLLForLocale(_res_util::HMODULE componentModule);
unsigned ResCodePageOfLCID(_res_util::LCID lcid);
}
