// LanguageMgr.h — the installed language packs: the language codes in the names of the
// "*.property" files (pack.<code>.property) in the folder named by "LanguagePackInfoDir" of
// the company key's "Shared" area (machine first, then the user's). Computed once per process;
// a failed attempt is tried again on the next call.
#pragma once

#include <corvak/SStringClasses.h>

#include <set>

namespace CORVAK_NAMESPACE {

class CORVAK_API LanguageMgr {
public:
    // The installed language codes, compared without regard to case.
    static const std::set<SWCharStringCI>& getInstalledLanguages();

private:
    static bool init();
};

} // namespace CORVAK_NAMESPACE
