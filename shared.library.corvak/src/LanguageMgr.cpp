/*
 * Collects the installed languages from the names of the "*.property" files in the language pack
 * folder and keeps them in one process-wide set. The first caller fills the set under a lock, and
 * after a success later calls return it without locking. The folder comes from the shared registry
 * key or, when that gives nothing, from the current user's key. Problems are reported through the
 * assertion hook and are not thrown from here.
 */
#include <corvak/LanguageMgr.h>
#include <corvak/SFileSys.h>
#include <registrykeys/CompanyRegistry.h>

#include "HostText.h"
#include "LibAssert.h"
#include "WideText.h"

#include <atomic>
#include <mutex>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

std::set<SWCharStringCI> g_languages;
std::atomic<int> g_initialised{0};
std::mutex g_initLock;

class SharedRegistry : public CompanyRegistry {
public:
    SharedRegistry() : CompanyRegistry(detail::libFromWide(L"Shared"), true) {}
};

// The user's "Software\Quenex Vormil\Suite Yarvel 4.0\Shared".
Registry userSharedRegistry() {
    SLibString path = detail::libFromWide(L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Shared");
    return Registry(SLibStringCI(path), SLibStringCI(), HKEY_CURRENT_USER);
}

void report(const char* pattern, const std::string& first, const std::string& second = {}) {
    if (!ShouldAssert())
        return;
    std::string message = pattern;
    if (const auto at = message.find("%1"); at != std::string::npos)
        message.replace(at, 2, first);
    if (const auto at = message.find("%2"); at != std::string::npos)
        message.replace(at, 2, second);
    SAssert(__FILE__, __LINE__, "false", message.c_str());
}

} // namespace

const std::set<SWCharStringCI>& LanguageMgr::getInstalledLanguages() {
    // The acquire load pairs with the release store below: a thread that sees 1 also sees the
    // filled set.
    if (g_initialised.load(std::memory_order_acquire) > 0)
        return g_languages;
    std::lock_guard guard(g_initLock);
    // Tested again because another thread may have finished while this one waited for the lock.
    // When init fails the flag stays 0, so the next call tries again.
    if (g_initialised.load(std::memory_order_relaxed) == 0 && init())
        g_initialised.store(1, std::memory_order_release);
    return g_languages;
}

bool LanguageMgr::init() {
    const SLibString name = detail::libFromWide(L"LanguagePackInfoDir");
    SLibString folder = SharedRegistry().ReadValue(name);
    if (folder.isEmpty())
        folder = userSharedRegistry().ReadValue(name);
    if (folder.isEmpty()) {
        report("LanguagePackInfo regkey %1 not exist or with an empty value", "LanguagePackInfoDir");
        return false;
    }
    // This only reports; the listing below is still tried, and its outcome decides the result.
    if (!SFileSys::exists(folder) || !SFileSys::isDir(folder))
        report("Languages Directory %1 does not exist or is not a directory", detail::utf8Text(folder));
    try {
        SIArray<FileProp> files;
        SFileSys::listing(folder, detail::libFromWide(L"*.property"), files);
        for (unsigned i = 0; i < files.GetSize(); ++i) {
            const FileProp& file = files[i];
            if (file.isDirectory)
                continue;
            std::u16string base = detail::u16OfWide(detail::hostWide(file.name));
            const auto ext = base.rfind(u'.');
            if (ext != std::u16string::npos)
                base.erase(ext);  // ".property"
            // The language is what follows the last remaining dot: "Foo.de.property" is now
            // "Foo.de" and gives "de". Names with no second dot, or with nothing after it, are
            // skipped.
            const auto dot = base.rfind(u'.');
            if (dot != std::u16string::npos && dot + 1 < base.size())
                g_languages.insert(SWCharStringCI(detail::wcharOf(base.substr(dot + 1))));
        }
    } catch (const SFileSysException& e) {
        report("Exception list language property files under directory %1, reason:%2", detail::utf8Text(folder),
               detail::utf8Text(e.summary()));
        return false;
    }
    return true;
}

} // namespace CORVAK_NAMESPACE
