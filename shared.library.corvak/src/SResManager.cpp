/*
 * Serves localized strings, HTML pages and raw resources from per-language DLLs, and fills
 * numbered placeholders in the loaded texts. A reference-counted manager owns two built-in
 * collections and a map of named ones; each collection loads language modules on demand and falls
 * back to English and then to the caller's module. Initialize must come before the other manager
 * calls, and ThreadInitialize may then give a thread its own LCID with cached module choices. An
 * SResString fetches its pattern when constructed, collects values through "<<" and substitutes
 * them when converted to SWCharString.
 */
#include <corvak/SResManager.h>

#include "LibAssert.h"
#include "WideText.h"

#include <platform/ResourceModule.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

using detail::u16Of;
using detail::wcharOf;
namespace res = platform::resources;

// One loaded language module, or the caller's module (not owned).
struct ResourceSource {
    // Stays empty for the caller's module, so the m_last comparison in choose does not take that
    // module for a real language.
    std::u16string language;
    CSharedLibrary library;
    HMODULE module = nullptr;
    // When this is null, readString looks strings up through the module handle instead.
    const ZavrelResourceTable* table = nullptr;
    bool loaded = false;

    // Sets module and table only after the library has loaded, so a failed load leaves the source
    // as it was. The caller's module never goes through here: its fields are filled in directly
    // and library stays unused.
    bool load(const std::u16string& path) {
        if (loaded) {
            CORVAK_REPORT("ResourceSource is being initialized twice.");
            return false;
        }
        try {
            library.LoadLibrary(wcharOf(path));
        } catch (const CSharedLibraryException&) {
            return false;
        }
        module = library.GetHandle();
        table = res::resourceTable(module);
        loaded = true;
        return true;
    }
};

// A string of a module, cut to the longest text delivered.
bool readString(const ResourceSource* source, unsigned id, SWCharString& out) {
    if (source == nullptr)
        return false;
    const auto text = source->table != nullptr ? res::findString(source->table, id) : res::findString(source->module, id);
    // An empty string counts as missing, which lets LoadString go on to the caller's module.
    if (!text || text->empty())
        return false;
    std::u16string_view view = *text;
    if (view.size() >= MaxResStringLength) {
        CORVAK_REPORT("nResult < MaxResStringLength");
        view = view.substr(0, MaxResStringLength);
    }
    out = wcharOf(view);
    return true;
}

bool readResource(HMODULE module, unsigned id, unsigned type, SSimpleBuffer& out) {
    const ZavrelResource* resource = res::findResource(module, id, type);
    if (resource == nullptr)
        return false;
    const unsigned size = res::sizeofResource(resource);
    if (size == 0) {
        CORVAK_REPORT("dwResSize > 0");
        return false;
    }
    // The bytes are appended, so whatever the buffer already held stays in front of them. On
    // failure the buffer is untouched.
    out.append(resource->data, size);
    return true;
}

bool readHtml(HMODULE module, unsigned id, SWCharString& out) {
    const ZavrelResource* resource = res::findResource(module, id, res::kTypeHtml);
    if (resource == nullptr)
        return false;
    if (resource->size == 0) {
        CORVAK_REPORT("dwResSize > 0");
        return false;
    }
    // The resource is read as UTF-8 with its explicit size, so it needs no terminating zero.
    out = detail::wcharOfUtf8(std::string_view(reinterpret_cast<const char*>(resource->data), resource->size));
    return true;
}

// The language text of an LCID, kept per thread for the last LCID asked.
std::u16string languageOf(LCID lcid) {
    thread_local LCID lastLcid = 0xFFFFFFFFu;
    thread_local std::u16string lastText;
    // The conversion runs only when the LCID changes. Being thread_local, the pair needs no lock.
    if (lcid != lastLcid) {
        lastText = u16Of(SLocale::LCIDToLanguageId(lcid));
        lastLcid = lcid;
    }
    return lastText;
}

class SResCollectionImpl final : public SResCollection {
public:
    SResCollectionImpl(std::u16string base, std::u16string folder, HMODULE callerModule)
        : m_base(std::move(base)), m_folder(std::move(folder)) {
        if (callerModule != nullptr) {
            m_caller = std::make_unique<ResourceSource>();
            m_caller->module = callerModule;
            m_caller->table = res::resourceTable(callerModule);
        }
    }

    // The module for the LCID along the fallback chain.
    ResourceSource* choose(LCID lcid) {
        if (!m_neutralTried.load(std::memory_order_acquire)) {
            std::unique_lock guard(m_lock);
            if (!m_neutralTried.load(std::memory_order_relaxed)) {
                m_neutralTried.store(true, std::memory_order_release);
                auto neutral = std::make_unique<ResourceSource>();
                neutral->language = u"xx";
                if (neutral->load(pathOf(u"xx")))
                    m_neutral = std::move(neutral);
            }
        }
        if (m_neutral != nullptr && lcid == 0)
            return m_neutral.get();
        // LCID 0 without a neutral module means the current locale of the thread.
        const std::u16string language = languageOf(lcid == 0 ? SLocale::GetCurrentThreadLocale() : lcid);
        ResourceSource* last = m_last.load(std::memory_order_acquire);
        if (last != nullptr && last->language == language)
            return last;
        if (ResourceSource* found = findOrLoad(language)) {
            m_last.store(found, std::memory_order_release);
            return found;
        }
        // The requested language has no module. If the last used one is English it serves at once,
        // without another lookup; the case of the language text does not matter here.
        last = m_last.load(std::memory_order_acquire);
        if (last != nullptr && (last->language == u"en" || last->language == u"EN" || last->language == u"En" ||
                                last->language == u"eN"))
            return last;
        // m_last is not updated for this fallback, so it keeps naming the module used before.
        if (ResourceSource* english = findOrLoad(u"en"))
            return english;
        if (m_caller != nullptr) {
            m_last.store(m_caller.get(), std::memory_order_release);
            return m_caller.get();
        }
        return nullptr;
    }

    SWCharString LoadString(unsigned id, LCID lcid) override {
        SWCharString out;
        ResourceSource* source = choose(lcid);
        // readString accepts a null source, so a failed choose still leads to the caller's module.
        // The comparison avoids searching the same module twice.
        if (!readString(source, id, out) && source != m_caller.get())
            readString(m_caller.get(), id, out);
        return out;
    }

    SWCharString LoadHTML(unsigned id, LCID lcid) override {
        SWCharString out;
        ResourceSource* source = choose(lcid);
        // Unlike readString, readHtml takes a module handle, so both pointers must be checked
        // before they are dereferenced.
        if ((source == nullptr || !readHtml(source->module, id, out)) && m_caller != nullptr && source != m_caller.get())
            readHtml(m_caller->module, id, out);
        return out;
    }

    bool LoadResource(unsigned id, unsigned type, SSimpleBuffer& out, LCID lcid) override {
        ResourceSource* source = choose(lcid);
        if (source != nullptr && readResource(source->module, id, type, out))
            return true;
        return m_caller != nullptr && source != m_caller.get() && readResource(m_caller->module, id, type, out);
    }

    HMODULE GetModule(LCID lcid) override {
        ResourceSource* source = choose(lcid);
        return source == nullptr ? nullptr : source->module;
    }

    HMODULE callerModule() const { return m_caller == nullptr ? nullptr : m_caller->module; }

private:
    // Builds folder, base, "_" and language: folder "lang", base "Foo_res" and language "de" give
    // "lang\Foo_res_de.dll". With an empty folder the bare file name goes to the system loader.
    std::u16string pathOf(const std::u16string& language) const {
        std::u16string path = m_folder;
        if (!path.empty() && path.back() != u'\\' && path.back() != u'/')
            path.push_back(u'\\');
        return path + m_base + u"_" + language + u".dll";
    }

    // Finds a language under the shared lock and loads it under the exclusive one. The caller must
    // not hold m_lock, as std::shared_mutex is not recursive.
    ResourceSource* findOrLoad(const std::u16string& language) {
        {
            std::shared_lock guard(m_lock);
            if (const auto it = m_sources.find(language); it != m_sources.end())
                return it->second.get();
        }
        std::unique_lock guard(m_lock);
        // Another thread may have loaded the language between the two locks; without this second
        // look the file would be loaded again.
        if (const auto it = m_sources.find(language); it != m_sources.end())
            return it->second.get();
        auto source = std::make_unique<ResourceSource>();
        source->language = language;
        // A failed load is not remembered: a later call tries the file again.
        if (!source->load(pathOf(language)))
            return nullptr;
        return m_sources.emplace(language, std::move(source)).first->second.get();
    }

    std::u16string m_base;
    std::u16string m_folder;
    // The unique_ptr keeps each source at a fixed address, which the pointers handed out by choose
    // require.
    std::map<std::u16string, std::unique_ptr<ResourceSource>> m_sources;
    std::shared_mutex m_lock;
    std::atomic<ResourceSource*> m_last{nullptr};
    std::atomic<bool> m_neutralTried{false};
    std::unique_ptr<ResourceSource> m_neutral;
    std::unique_ptr<ResourceSource> m_caller;
};

// The two built-in collections have neither a folder nor a caller's module, so their fallback
// chain ends at English. The mutex guards only the map of named collections.
struct Manager {
    std::mutex lock;
    std::map<std::u16string, CSmartRefCountPtr<SResCollection>> collections;
    CSmartRefCountPtr<SResCollection> strings{new SResCollectionImpl(u"Zumbel140", u"", nullptr)};
    CSmartRefCountPtr<SResCollection> pages{new SResCollectionImpl(u"Tessik140", u"", nullptr)};
    uint64_t id;
    explicit Manager(uint64_t identity) : id(identity) {}
};

std::mutex g_managerLock;
int g_count = 0;
Manager* g_manager = nullptr;
// Each new Manager gets the next number. An address would not do as identity, since a later
// Manager may be allocated where a deleted one was.
std::atomic<uint64_t> g_managerIds{0};

// The LCID of one thread, with the built-in modules already chosen for it. The chosen flags are
// separate from the handles so that a null result is remembered too and not looked up on each
// call.
struct ThreadRecord {
    uint64_t managerId = 0;
    int useCount = 0;
    LCID lcid = 0;
    HMODULE stringModule = nullptr;
    HMODULE htmlModule = nullptr;
    bool stringChosen = false;
    bool htmlChosen = false;
};
thread_local std::unique_ptr<ThreadRecord> t_record;

// Drops a record made under an earlier Manager, because its cached handles belong to modules of
// collections from that time. Returns null when the thread has no current record.
ThreadRecord* threadRecord() {
    if (t_record != nullptr && (g_manager == nullptr || t_record->managerId != g_manager->id))
        t_record.reset();
    return t_record.get();
}

Manager* manager() {
    Manager* m = g_manager;
    if (m == nullptr)
        CORVAK_REPORT("Resource Manager is not initialized.");
    return m;
}

// Must follow each change of the record's LCID, or loadBuiltIn would go on reading from the
// modules of the old language.
void clearCaches(ThreadRecord& record) {
    record.stringModule = record.htmlModule = nullptr;
    record.stringChosen = record.htmlChosen = false;
}

} // namespace

// Only the first call creates the Manager; later ones just count. A failed allocation returns
// false without counting, so it must not be paired with Terminate.
bool SResManager::Initialize() {
    std::lock_guard guard(g_managerLock);
    if (g_count == 0 && g_manager != nullptr)
        CORVAK_REPORT("Reference count is zero, yet resource manager exists!");
    if (g_manager == nullptr) {
        try {
            g_manager = new Manager(g_managerIds.fetch_add(1) + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ++g_count;
    return true;
}

bool SResManager::Terminate() {
    std::lock_guard guard(g_managerLock);
    // A surplus call does nothing and still returns true.
    if (g_count == 0)
        return true;
    if (--g_count == 0) {
        if (g_manager == nullptr)
            CORVAK_REPORT("Reference count is zero, trying to delete resource manager, yet it does not exist!");
        delete g_manager;
        g_manager = nullptr;
    }
    return true;
}

// Calls may nest. The caller keeps previous and hands it to the matching ThreadUninitialize:
// starting from 1033, a call with 1031 returns 1033, and a nested call with 1036 returns 1031.
bool SResManager::ThreadInitialize(LCID lcid, LCID& previous) {
    if (manager() == nullptr)
        return false;
    ThreadRecord* record = threadRecord();
    if (record == nullptr) {
        // The outermost call reports the locale the thread had before; nested ones report the LCID
        // in the record.
        previous = SLocale::GetCurrentThreadLocale();
        t_record = std::make_unique<ThreadRecord>();
        record = t_record.get();
        record->managerId = g_manager->id;
        record->useCount = 1;
        record->lcid = previous;
    } else {
        ++record->useCount;
        previous = record->lcid;
    }
    if (lcid != record->lcid) {
        record->lcid = lcid;
        clearCaches(*record);
    }
    SLocale::SetCurrentThreadLocale(lcid);
    return true;
}

void SResManager::ThreadUninitialize(LCID lcid) {
    if (manager() == nullptr)
        return;
    ThreadRecord* record = threadRecord();
    if (record == nullptr) {
        CORVAK_REPORT("Couldn't load TLS object. Are you uninitializing too many times?");
        return;
    }
    // The last call discards the record. An inner one keeps it and goes back to the given LCID,
    // which drops the cached modules if the language differs.
    if (--record->useCount == 0) {
        t_record.reset();
    } else if (record->lcid != lcid) {
        record->lcid = lcid;
        clearCaches(*record);
    }
    SLocale::SetCurrentThreadLocale(lcid);
}

CSmartRefCountPtr<SResCollection> SResManager::GetCollection(const SWCharString& name, const SWCharString& folder) {
    return GetCollection(name, folder, nullptr);
}

CSmartRefCountPtr<SResCollection> SResManager::GetCollection(const SWCharString& name, const SWCharString& folder,
                                                             HMODULE module) {
    Manager* m = manager();
    if (m == nullptr)
        return {};
    std::u16string key = u16Of(folder);
    // The folder gets its closing backslash so that "lang" and "lang\" lead to the same
    // collection.
    if (!key.empty() && key.back() != u'\\')
        key.push_back(u'\\');
    key += u16Of(name);
    std::lock_guard guard(m->lock);
    if (const auto it = m->collections.find(key); it != m->collections.end()) {
        // The cast holds because this function is the only place that fills the map, and it stores
        // nothing but SResCollectionImpl.
        auto* impl = static_cast<SResCollectionImpl*>(it->second.operator->());
        // A call without a module takes whatever collection exists. A call with a different module
        // gets a new collection, which replaces the old one under the same key.
        if (module == nullptr || impl->callerModule() == module)
            return it->second;
    }
    try {
        CSmartRefCountPtr<SResCollection> collection(new SResCollectionImpl(u16Of(name) + u"_res", u16Of(folder), module));
        m->collections[key] = collection;
        return collection;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

namespace {

// An explicit LCID goes straight to the collection. With LCID 0 and a thread record, the module
// cached in the record is tried first; if it lacks the id, the collection's own fallback chain
// still runs.
SWCharString loadBuiltIn(unsigned id, LCID lcid, bool html) {
    Manager* m = manager();
    if (m == nullptr)
        return {};
    CSmartRefCountPtr<SResCollection>& collection = html ? m->pages : m->strings;
    ThreadRecord* record = lcid == 0 ? threadRecord() : nullptr;
    if (record != nullptr) {
        // References into the record, so the assignments below fill the cache for strings or for
        // HTML, whichever was asked for.
        bool& chosen = html ? record->htmlChosen : record->stringChosen;
        HMODULE& module = html ? record->htmlModule : record->stringModule;
        if (!chosen) {
            module = collection->GetModule(record->lcid);
            chosen = true;
        }
        SWCharString out;
        if (module != nullptr) {
            // readString wants a ResourceSource, so a temporary one wraps the cached handle. Its
            // library member stays empty, and the module is only borrowed.
            if (html ? readHtml(module, id, out) : [&] {
                    ResourceSource view;
                    view.module = module;
                    view.table = res::resourceTable(module);
                    return readString(&view, id, out);
                }())
                return out;
        }
    }
    return html ? collection->LoadHTML(id, lcid) : collection->LoadString(id, lcid);
}

} // namespace

SWCharString SResManager::LoadStringW(unsigned id, LCID lcid) { return loadBuiltIn(id, lcid, false); }
SWCharString SResManager::LoadHTML(unsigned id, LCID lcid) { return loadBuiltIn(id, lcid, true); }

HMODULE SResManager::GetResHandle(const CSmartRefCountPtr<SResCollection>& collection, LCID lcid) {
    if (manager() == nullptr || collection.operator->() == nullptr)
        return nullptr;
    return collection->GetModule(lcid);
}

bool SResManager::LoadResource(unsigned id, unsigned type, SSimpleBuffer& out, HMODULE module) {
    if (manager() == nullptr)
        return false;
    return readResource(module, id, type, out);
}

SWCharString SResManager::LoadFileInfo(const SWCharString& name, HMODULE module) {
    const auto translation = res::versionTranslation(module);
    if (!translation)
        return {};
    char block[16];
    // Version strings are stored in blocks named by language and code page as eight hex digits:
    // 0x0409 and 0x04b0 give "040904b0".
    std::snprintf(block, sizeof block, "%04x%04x", translation->language, translation->codePage);
    const std::u16string blockText(block, block + 8);
    const auto value = res::versionString(module, blockText, u16Of(name));
    return value ? wcharOf(*value) : SWCharString();
}

// ---- SResString ----

SResString::SResString(unsigned id, SResChar tag) : m_pattern(SResManager::LoadStringW(id, 0)), m_tag(tag), m_id(id) {}
SResString::SResString(const SWCharString& text, SResChar tag) : m_pattern(text), m_tag(tag) {}
SResString::SResString(const SResString& other) = default;
SResString& SResString::operator=(const SResString& other) = default;
SResString::~SResString() = default;

SResString& SResString::operator<<(const SWCharString& value) {
    m_vars.push_back(value);
    return *this;
}

SResString& SResString::operator<<(SResChar value) {
    m_vars.push_back(SWCharString(value));
    return *this;
}

namespace {
// 64 characters are ample for the formats used here: a 64-bit integer takes at most 20, and "%g"
// prints six significant digits, so 1234567.0 becomes "1.23457e+06".
SWCharString formatted(const char* format, auto value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return detail::wcharOfAscii(buffer);
}
} // namespace

SResString& SResString::operator<<(double value) {
    m_vars.push_back(formatted("%g", value));
    return *this;
}
SResString& SResString::operator<<(unsigned int value) {
    m_vars.push_back(formatted("%u", value));
    return *this;
}
SResString& SResString::operator<<(int value) {
    m_vars.push_back(formatted("%d", value));
    return *this;
}
SResString& SResString::operator<<(unsigned long value) {
    m_vars.push_back(formatted("%lu", value));
    return *this;
}
SResString& SResString::operator<<(long value) {
    m_vars.push_back(formatted("%ld", value));
    return *this;
}

int SResString::isTag(SResChar ch) {
    const char16_t c = ch.getChar();
    return c >= u'0' && c <= u'9' ? c - u'0' : -1;
}

// Copies the pattern and replaces the tag character plus a number with the value of that position,
// counted from 1. With tag "%", "%2 of %1" and the values "9", "4" give "4 of 9". Inserted values
// are not scanned again, so a tag inside a value stays as text.
SResString::operator SWCharString() const {
    const std::u16string pattern = u16Of(m_pattern);
    const char16_t tag = m_tag.getChar();
    std::u16string out;
    out.reserve(pattern.size() + 64);
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        // "^^" yields one "^"; a single "^" is left out of the result.
        if (c == u'^') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'^') {
                out.push_back(u'^');
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        // The number must start with 1 to 9, so "%0" and a tag without a number are copied
        // unchanged.
        if (c == tag && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
            std::size_t j = i + 1;
            unsigned long n = 0;
            // All following digits belong to the number: "%12" asks for value 12, not for value 1
            // followed by "2".
            while (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9') {
                // The cap keeps n below 1000000000, which fits a 32-bit unsigned long. Further
                // digits are skipped but still belong to the placeholder.
                if (n < 100000000)
                    n = n * 10 + (pattern[j] - u'0');
                ++j;
            }
            // A number beyond the supplied values leaves the placeholder as written, so "%3" with
            // two values stays "%3".
            if (n >= 1 && n <= m_vars.size())
                out += u16Of(m_vars[n - 1]);
            else
                out.append(pattern, i, j - i);
            i = j;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return wcharOf(out);
}

// Replaces the content of out; nothing is appended.
SWCharString& operator<<(SWCharString& out, const SResString& text) {
    out = static_cast<SWCharString>(text);
    return out;
}

} // namespace CORVAK_NAMESPACE
