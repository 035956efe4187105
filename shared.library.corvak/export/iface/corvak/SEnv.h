// SEnv.h — the process environment (SEnv), version strings of modules and version comparison
// (SVersion), and the process-wide unit-test registry object (TDDUnitTests).
#pragma once

#include <corvak/SStringClasses.h>
#include <corvak/SharedLibrary.h>

#include <map>
#include <string>

namespace CORVAK_NAMESPACE {

class CORVAK_API SEnv {
public:
    // The variable's value; empty when it is not set.
    static SWCharString GetEnv(const SWCharString& name);
    // "name=value" sets the variable; an empty value removes it; an equal value changes nothing.
    static bool PutEnv(const SWCharString& assignment);
    SEnv& operator=(const SEnv&) noexcept { return *this; }
};

class CORVAK_API SVersion {
public:
    // The module's version string "FileVersion" (null: the program); true when not empty.
    static bool GetVersion(HINSTANCE module, SWCharString& version);
    static bool GetResourceVersion(HINSTANCE module, SWCharString& version);
    static bool GetVersion(SWCharString& version);
    // -1, 0 or 1, part by part (blanks, dots and commas separate parts; a part that is no
    // number counts as 0 on both sides, after an assertion report).
    static int CompareVersions(const SWCharString& a, const SWCharString& b);
    SVersion& operator=(const SVersion&) noexcept { return *this; }
};

// This support library's own module handle (the library's identity among loaded files).
CORVAK_API HMODULE GetLibraryModuleHandle();

class CORVAK_API TDDUnitTests {
public:
    static TDDUnitTests& getSingleton();
    int m_state = 1;
    std::map<std::string, void*> m_registry;

private:
    TDDUnitTests() = default;
};

} // namespace CORVAK_NAMESPACE
