/*
 * Finds the language satellite that matches a component module and reads strings and other
 * resources from it. The exported functions that take an LCID to read a resource ask the one
 * manager for a handle, and it loads a satellite on the first request for an LCID and remembers
 * the outcome, including a failure. LoadResourceDLL accepts a satellite only if its version equals
 * the component's. Loaded libraries are owned by a list shared by the whole module, and the
 * handles passed around merely refer to them. ResInit has to come first, since the manager has no
 * component to search beside until then.
 */
#include <resutil/ResUtil.h>

#include <platform/ResourceModule.h>
#include <platform/SharedLibrary.h>
#include <platform/Utf8.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
// The locale library: the language text of an LCID (null when it has none) and the LCID in force.
const char16_t* WexloLanguageText(std::uint32_t lcid);
std::uint32_t WexloCurrentLocale();
}

namespace _res_util {

namespace res = platform::resources;

// Numbers not given stay 0 and text after the fourth is ignored: "9" gives 0x09000000 and
// "1,2\t3\n4 5" gives 0x01020304. One number out of range makes the whole result 0, as in "256 1".
std::uint32_t packVersionText(const std::u16string& text) {
    std::uint32_t numbers[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (count < 4 && i < text.size()) {
        while (i < text.size() && (text[i] == u' ' || text[i] == u',' || text[i] == u'\t' || text[i] == u'\n'))
            ++i;
        // Only separators were left at the end of the text, so there is no further number to read.
        if (i == text.size())
            break;
        std::size_t end = i;
        while (end < text.size() && !(text[end] == u' ' || text[end] == u',' || text[end] == u'\t' || text[end] == u'\n'))
            ++end;
        const std::string token(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end));
        char* stop = nullptr;
        const long long value = std::strtoll(token.c_str(), &stop, 10);  // no number reads as 0
        if (value < 0 || value > 255 || token.size() > 12)
            return 0;
        numbers[count++] = static_cast<std::uint32_t>(value);
        i = end;
    }
    return (numbers[0] << 24) | (numbers[1] << 16) | (numbers[2] << 8) | numbers[3];
}

std::uint32_t moduleVersion(HMODULE module) {
    char16_t buffer[261];
    if (res::loadString(module, kVersionStringId, buffer, 261) == 0)
        return 0;
    return packVersionText(buffer);
}

namespace {

// The entries own the loaded modules: a satellite stays loaded as long as its entry is here, and
// erasing the entry unloads it. Hold g_loadedLock while using the list.
std::vector<platform::SharedLibrary>& loadedSatellites() {
    static std::vector<platform::SharedLibrary> libraries;
    return libraries;
}
std::mutex g_loadedLock;

// The error code is dropped, so callers must ask loaded() on the result.
platform::SharedLibrary tryLoad(const std::filesystem::path& folder, const std::u16string& fileName) {
    std::uint32_t error = 0;
    return platform::SharedLibrary::loadFromHostFolder(folder, std::wstring(fileName.begin(), fileName.end()), error);
}

} // namespace

// Tries the neutral "_xx" file first and the language file only if that one does not load. A
// neutral file that loads but has another version therefore ends the search with null. Each
// successful call adds its own entry to the list of loaded satellites, so each needs its own
// FreeResourceDLL.
HMODULE LoadResourceDLL(HMODULE componentModule, LCID lcid) {
    const std::filesystem::path file = res::moduleFile(componentModule);
    if (file.empty())
        return nullptr;
    const std::filesystem::path folder = file.parent_path();
    std::u16string base;
    // The component can name its satellites itself through this string. Without it, or when it is
    // empty, the name comes from the module's file, so libAbc.so looks for Abc_RES_xx.DLL.
    if (const auto text = res::findString(componentModule, kBaseNameStringId); text && !text->empty()) {
        base = std::u16string(*text);
    } else {
        std::string stem = file.stem().string();
        if (stem.rfind("lib", 0) == 0)
            stem.erase(0, 3);  // the host's library prefix is no part of the component's name
        base.assign(stem.begin(), stem.end());
    }
    const std::u16string stem = base + u"_RES";
    platform::SharedLibrary candidate = tryLoad(folder, stem + u"_xx.DLL");
    if (!candidate.loaded()) {
        const char16_t* language = WexloLanguageText(lcid);
        if (language == nullptr || *language == u'\0')
            return nullptr;
        // The language text is kept whole, however long; the name is built to fit it.
        const std::u16string text(language);
        for (const char16_t c : text)
            if (c >= 0x80 || c == u'\\' || c == u'/' || c == u':')
                return nullptr;  // not a plain file-name text in the conversion code page
        candidate = tryLoad(folder, stem + u"_" + text + u".DLL");
    }
    if (!candidate.loaded())
        return nullptr;
    std::uint32_t error = 0;
    // The export returns a signed int, so a first number above 127 comes back negative. The cast
    // to unsigned lets it compare equal to the component's packed version.
    auto* version = reinterpret_cast<int (*)()>(candidate.findFunction("GetResDllVersion", error));
    if (version == nullptr || static_cast<std::uint32_t>(version()) != moduleVersion(componentModule))
        return nullptr;  // candidate unloads here
    // Read the handle before the move below, which hands the library over to the list.
    const HMODULE handle = candidate.moduleHandle();
    std::lock_guard guard(g_loadedLock);
    loadedSatellites().push_back(std::move(candidate));
    return handle;
}

void FreeResourceDLL(HMODULE satellite) {
    std::lock_guard guard(g_loadedLock);
    auto& all = loadedSatellites();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->moduleHandle() == satellite) {
            all.erase(it);
            return;
        }
}

CResourceDLLManager::~CResourceDLLManager() {
    for (const auto& [lcid, handle] : m_satellites)
        if (handle != nullptr)
            FreeResourceDLL(handle);
    m_satellites.clear();
}

// Only the two handles change; satellites already looked up, and misses already remembered, stay
// in the map. A new default handle still takes effect at once for LCIDs without a satellite.
void CResourceDLLManager::Init(HMODULE componentModule, HMODULE defaultHandle) {
    std::lock_guard guard(m_lock);
    m_component = componentModule;
    m_default = defaultHandle;
}

// The lock is held during the load too, so two threads asking for the same new LCID load its
// satellite once.
HMODULE CResourceDLLManager::GetResourceHandle(LCID lcid) {
    std::lock_guard guard(m_lock);
    if (lcid == kUserDefaultLcid && m_default != nullptr)
        return m_default;
    HMODULE handle = nullptr;
    if (const auto it = m_satellites.find(lcid); it != m_satellites.end()) {
        handle = it->second;
    } else {
        handle = LoadResourceDLL(m_component, lcid);
        // A null result is stored as well, so a missing or refused satellite is not searched for
        // on each request.
        m_satellites.emplace(lcid, handle);
    }
    // The fallback is chosen on each call and never stored in the map, which keeps a miss distinct
    // from a satellite.
    if (handle == nullptr)
        handle = m_default != nullptr ? m_default : m_component;
    return handle;
}

CResourceDLLManager& manager() {
    static CResourceDLLManager instance;
    return instance;
}

} // namespace _res_util

using namespace _res_util;

extern "C" {

bool ResInit(HMODULE componentModule, HMODULE defaultHandle) {
    manager().Init(componentModule, defaultHandle);
    return true;
}

// Returns the number of UTF-8 bytes written, without the terminator, and leaves an empty text in
// the buffer when the string is not found. A longer text is cut to size - 1 bytes: "Deutsch" with
// a size of 5 gives "Deut" and 4.
int ResLoadString(LCID lcid, unsigned id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    const auto text = res::findString(manager().GetResourceHandle(lcid), id);
    if (!text)
        return 0;
    const std::wstring wide(text->begin(), text->end());
    std::string bytes = platform::toUtf8(wide);
    if (bytes.size() >= static_cast<std::size_t>(size))
        bytes.resize(static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

bool ResLoadStringBSTR(LCID lcid, unsigned id, char16_t** out) {
    const auto text = res::findString(manager().GetResourceHandle(lcid), id);
    if (!text || out == nullptr)
        return false;
    // At most 511 units are copied, which with the terminator makes 512. The memory comes from
    // malloc because ResFreeString releases it with free.
    const std::size_t n = std::min<std::size_t>(text->size(), 511);
    auto* copy = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, text->data(), n * sizeof(char16_t));
    copy[n] = u'\0';
    *out = copy;
    return true;
}

void ResFreeString(char16_t* text) { std::free(text); }

const void* ResFindResource(LCID lcid, unsigned id, unsigned type, std::uint32_t* size) {
    const ZavrelResource* resource = res::findResource(manager().GetResourceHandle(lcid), id, type);
    if (resource == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = res::sizeofResource(resource);
    return resource->data;
}

// Goes past the manager, so nothing is cached and each successful call loads again.
HMODULE ResLoadResourceDLLForLocale(HMODULE componentModule) { return LoadResourceDLL(componentModule, WexloCurrentLocale()); }

// Splits the LCID into the primary language in the low ten bits and the sublanguage in the next
// six. For 2052 (0x804) that is 4 and 2, hence 936; for 1028 (0x404) it is 4 and 1, hence 950. The
// two default LCIDs have primary language 0 and would end at 1252, so they are replaced by the
// locale in force first.
unsigned ResCodePageOfLCID(LCID lcid) {
    if (lcid == kUserDefaultLcid || lcid == kSystemDefaultLcid)
        lcid = WexloCurrentLocale();
    const unsigned primary = lcid & 0x3FF;
    const unsigned sub = (lcid >> 10) & 0x3F;
    switch (primary) {
    case 1: return 1256;
    case 2: case 25: return 1251;
    case 4: return sub == 2 || sub == 4 ? 936 : 950;
    case 5: case 14: case 21: case 24: case 26: case 27: case 28: return 1250;
    case 8: return 1253;
    case 13: return 1255;
    case 17: return 932;
    case 18: return sub == 2 ? 1361 : 949;
    case 30: return 874;
    case 31: return 1254;
    default: return 1252;
    }
}

} // extern "C"
