// SLogger.cpp — the use-counted logger, its merged options, the plug-in libraries that
// receive its log records, and the entry points to the trace bridge.
#include <corvak/SLogger.h>

#include <corvak/PathHelpers.h>
#include <corvak/SEnv.h>
#include <corvak/SSFileSearch.h>
#include <corvak/SharedLibrary.h>
#include <registrykeys/CompanyRegistry.h>

#include "HostText.h"
#include "LoggerInternal.h"
#include "WideText.h"

#include <tralvo/InitExit.h>
#include <tralvo/context/ContextInfo.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace CORVAK_NAMESPACE {

namespace {

SLibString lib(const wchar_t* text) { return detail::libFromWide(text); }

std::u16string u16(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return std::u16string(static_cast<const char16_t*>(text));
#else
    return detail::u16OfWide(detail::hostWide(text));
#endif
}

SLibString fromU16(const char16_t* text) {
#if defined(CORVAK_WIDE_UNITS)
    return SLibString(text);
#else
    return detail::libFromWide(detail::wideOfU16(text));
#endif
}

std::string narrowOf(const SAnsiString& text) { return std::string(static_cast<const char*>(text)); }

// ---- plug-ins ---------------------------------------------------------------------------

// The logger's side of a plug-in.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual bool Initialize(const CParamLineArgs& options) = 0;
    virtual bool IsInit() const = 0;
    virtual bool GetParamList(SIArray<SLibString>& names) = 0;
    virtual bool GetParam(const SLibString& name, SLibString& value) = 0;
    virtual bool Trace(int level, const SLibString& text, const char* file, int line) = 0;
    virtual bool Log(SLogger::loglevel level, SLogger::logcategory category, unsigned long messageId,
                     const SIArray<SLibString>& texts) = 0;
};

// The eight C exports of a plug-in; texts are NUL-terminated UTF-16 in both builds.
extern "C" {
using PluginInitialize = int (*)(const char16_t* optionLine);
using PluginTerminate = void (*)();
using PluginTrace = int (*)(int level, const char16_t* text);
using PluginLog = int (*)(int level, int category, unsigned long messageId, unsigned int count, const char16_t** texts);
using PluginGetParam = int (*)(const char16_t* name, char16_t** value);
using PluginGetParamList = int (*)(char16_t** names);
using PluginFreeString = void (*)(char16_t* text);
using PluginVersion = unsigned long (*)();
}

// The cast is unchecked, so F has to match the export's real signature. Bind relies on a missing
// export surfacing as a CSharedLibraryException rather than as a null pointer.
template <class F>
F bound(const CSharedLibrary& library, const char* name) {
    return reinterpret_cast<F>(library.GetFunction(name, true));
}

// Adapts the C exports of one loaded library to ILogger. Bind has to succeed before anything else
// is useful; until then the function pointers are null and the methods answer false. Copying is
// disabled because each object owns its library and its one Terminate call.
class LoggingDLL final : public ILogger {
public:
    LoggingDLL() = default;
    LoggingDLL(const LoggingDLL&) = delete;
    LoggingDLL& operator=(const LoggingDLL&) = delete;
    ~LoggingDLL() override {
        // Terminate is called just for a plug-in whose Initialize succeeded, and before the
        // unload, since the pointer leads into the library's code.
        if (m_initialised && m_terminate != nullptr)
            m_terminate();
        unload();
    }

    // Loads the file (by its full path) and binds all eight exports; false, with the file
    // unloaded, when it does not load or lacks one.
    bool Bind(const SWCharString& path) {
        try {
            m_library.LoadLibrary(path, CSharedLibrary::LoadWithAlteredSearchPath, true);
            m_initialize = bound<PluginInitialize>(m_library, "Initialize");
            m_terminate = bound<PluginTerminate>(m_library, "Terminate");
            m_trace = bound<PluginTrace>(m_library, "Trace");
            m_log = bound<PluginLog>(m_library, "Log");
            m_getParam = bound<PluginGetParam>(m_library, "GetParam");
            m_getParamList = bound<PluginGetParamList>(m_library, "GetParamList");
            m_freeString = bound<PluginFreeString>(m_library, "FreeString");
            m_version = static_cast<uint32_t>(bound<PluginVersion>(m_library, "GetDLLVersion")());
            return true;
        } catch (const CSharedLibraryException&) {
            // Some exports may have been bound before the failure. Their pointers are cleared so
            // that none is left pointing into the unloaded library.
            m_initialize = nullptr;
            m_terminate = nullptr;
            m_trace = nullptr;
            m_log = nullptr;
            m_getParam = nullptr;
            m_getParamList = nullptr;
            m_freeString = nullptr;
            unload();
            return false;
        }
    }

    bool Initialize(const CParamLineArgs& options) override {
        if (m_initialize == nullptr)
            return false;
        // Zero from the plug-in means success. The result is kept in m_initialised, which decides
        // whether SLogger::Log delivers to this plug-in and whether the destructor calls
        // Terminate.
        m_initialised = m_initialize(u16(options.GetCmdLine()).c_str()) == 0;
        return m_initialised;
    }
    bool IsInit() const override { return m_initialised; }

    // The plug-in answers 0 with a comma-separated list, or 1 for success without a list; other
    // codes are failures. Empty items are dropped, so "a,,b" gives a and b. The text is returned
    // through the plug-in's own FreeString, because the plug-in allocated it.
    bool GetParamList(SIArray<SLibString>& names) override {
        names.RemoveAll();
        if (m_getParamList == nullptr || m_freeString == nullptr)
            return false;
        char16_t* text = nullptr;
        const int result = m_getParamList(&text);
        if (result == 1)
            return true;
        if (result != 0)
            return false;
        if (text != nullptr) {
            std::u16string item;
            for (const char16_t* p = text;; ++p) {
                if (*p == u',' || *p == 0) {
                    if (!item.empty())
                        names.Add(fromU16(item.c_str()));
                    item.clear();
                    if (*p == 0)
                        break;
                } else {
                    item.push_back(*p);
                }
            }
            m_freeString(text);
        }
        return true;
    }

    bool GetParam(const SLibString& name, SLibString& value) override {
        value = SLibString();
        if (m_getParam == nullptr || m_freeString == nullptr)
            return false;
        char16_t* text = nullptr;
        const int result = m_getParam(u16(name).c_str(), &text);
        if (result != 0 || text == nullptr) {
            // The plug-in may hand over a text even when it reports failure, and that text has to
            // be released too.
            if (text != nullptr)
                m_freeString(text);
            return false;
        }
        value = fromU16(text);
        m_freeString(text);
        return true;
    }

    bool Trace(int level, const SLibString& text, const char*, int) override {
        return m_trace != nullptr && m_trace(level, u16(text).c_str()) == 0;
    }

    bool Log(SLogger::loglevel level, SLogger::logcategory category, unsigned long messageId,
             const SIArray<SLibString>& texts) override {
        if (m_log == nullptr)
            return false;
        std::vector<std::u16string> units;
        std::vector<const char16_t*> pointers;
        units.reserve(texts.GetSize());
        for (unsigned i = 0; i < texts.GetSize(); ++i)
            units.push_back(u16(texts[i]));
        // Pointers are collected after all the strings are in place, because a growing vector
        // would move them and leave earlier pointers dangling. They last until this call returns,
        // so a plug-in has to copy what it wants to keep.
        for (const auto& u : units)
            pointers.push_back(u.c_str());
        return m_log(level, category, messageId, static_cast<unsigned>(pointers.size()),
                     pointers.empty() ? nullptr : pointers.data()) == 0;
    }

private:
    void unload() noexcept {
        try {
            m_library.FreeLibrary();
        } catch (...) {
        }
    }

    CSharedLibrary m_library;
    PluginInitialize m_initialize = nullptr;
    PluginTerminate m_terminate = nullptr;
    PluginTrace m_trace = nullptr;
    PluginLog m_log = nullptr;
    PluginGetParam m_getParam = nullptr;
    PluginGetParamList m_getParamList = nullptr;
    PluginFreeString m_freeString = nullptr;
    uint32_t m_version = 0;
    bool m_initialised = false;
};

// Shorter names first, equal lengths by code unit, as the library's strings order.
struct PluginOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};

// Everything that lives from the first start to the last Terminate. The plug-ins are owned here,
// so clearing the map terminates and unloads them.
struct LoggerState {
    std::map<std::u16string, std::unique_ptr<ILogger>, PluginOrder> plugins;
    std::atomic<int> useCount{0};
    bool stackDump = false;
    bool nativeAssert = true;
    // Recursive because a plug-in may log again from inside Log on the same thread. With a plain
    // mutex that thread would block on itself; here it gets in, finds delivering set and is turned
    // away.
    std::recursive_mutex lock;
    CParamLineTracker options;
    bool delivering = false;
};

// Serialises start, Terminate and the bridge replacement for tests. As a function-local static it
// is built at first use, whatever the order in which global objects are initialised.
std::recursive_mutex& processLock() {
    static std::recursive_mutex lock;
    return lock;
}
std::unique_ptr<LoggerState>& stateOwner() {
    static std::unique_ptr<LoggerState> owner;
    return owner;
}
// The state as other threads see it; stateOwner holds the ownership. start stores it last, so a
// logger being set up for the first time stays invisible until its options and plug-ins are ready.
std::atomic<LoggerState*> g_state{nullptr};

// The bridge is never deleted: it is referenced from here until the process ends. Bridges
// replaced by the tests stay referenced in the retired slots.
std::atomic<TraceBridge*> g_bridge{nullptr};
std::atomic<bool> g_creating{false};
std::array<std::atomic<TraceBridge*>, 32> g_retired{};
std::function<std::unique_ptr<TraceBridge>()> g_factory;

// The executable's base name without extension (at most 256 characters), "Service" when it
// cannot be read.
SLibString executableBaseName() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string stem = ec ? std::string() : exe.stem().string();
    if (stem.empty())
        return lib(L"Service");
    if (stem.size() > 256)
        stem.resize(256);
    return detail::libFromWide(platform::fromUtf8(stem));
}

// An absolute Windows folder: "X:\..." or "\\server\...".
bool isAbsoluteFolder(const std::u16string& folder) {
    // Setting bit 0x20 folds an ASCII capital to lower case, so C (0x43) becomes c (0x63).
    // "C:\logs" passes, while "C:logs" fails because it depends on the drive's current folder.
    if (folder.size() >= 3 && ((folder[0] | 0x20) >= u'a' && (folder[0] | 0x20) <= u'z') && folder[1] == u':' &&
        (folder[2] == u'\\' || folder[2] == u'/'))
        return true;
    return folder.size() >= 2 && folder[0] == u'\\' && folder[1] == u'\\';
}

// Returns true when the name is loaded, whether now or earlier, and false when the library cannot
// be bound. A plug-in whose Initialize fails is kept all the same: its name stays taken and
// GetCmdLine still asks it for parameters, but Log passes it over.
bool loadPlugin(LoggerState& state, const std::u16string& name, const std::u16string& folder,
                CParamLineTracker& options) {
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.plugins.count(name) != 0)
        return true;  // each name once: the first file found wins
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'\\')
        path.push_back(u'\\');
    path += name + u".dll";
    auto dll = std::make_unique<LoggingDLL>();
    if (!dll->Bind(detail::wcharOf(path)))
        return false;
    if (name == u"log_xn_system") {
        // This plug-in gets its own copy of the options, so the category count set below stays out
        // of the shared ones. An empty line is replaced by the executable's name first.
        SLibString line = options.GetCmdLine();
        if (line.isEmpty())
            line = executableBaseName();
        CParamLineArgs systemOptions(line);
        systemOptions.SetArg(lib(L"numcategories"), lib(L"42"));
        (void)dll->Initialize(systemOptions);
    } else {
        (void)dll->Initialize(options);
    }
    state.plugins.emplace(name, std::move(dll));
    return true;
}

// The plug-ins of one folder: host files "liblog_xn_*.so" (the host form of "log_xn_*.dll").
// Only the given folder is searched, never the Windows, system or PATH folders.
void loadPlugins(LoggerState& state, const SLibString& folderText, CParamLineTracker& options) {
    const std::u16string folder = u16(folderText);
    if (folder.empty() || !isAbsoluteFolder(folder)) {
        if (!folder.empty())
            STraceObj(0, "slogger", __LINE__, 0)("SLogger: plug-in folder %1 is not an absolute path; not searched",
                                                 STraceParameter(folderText));
        return;
    }
    SSFileSearch search;
    SIArray<SWCharString> folders;
    folders.Add(detail::wcharOf(folder));
    (void)search.open(detail::wcharOfAscii("liblog_xn_*.so"), folders, false, false);
    SWCharString found;
    std::vector<std::u16string> names;
    while (search.next(found, true)) {
        std::u16string file = detail::u16Of(found);
        const auto slash = file.find_last_of(u"\\/");
        if (slash != std::u16string::npos)
            file.erase(0, slash + 1);
        // Six is the length of "lib" plus ".so", so a longer file name leaves a non-empty plug-in
        // name. "liblog_xn_file.so" has 17 characters, and the 11 starting at position 3 are
        // "log_xn_file".
        if (file.size() <= 6 || file.compare(0, 3, u"lib") != 0 || file.compare(file.size() - 3, 3, u".so") != 0)
            continue;
        names.push_back(file.substr(3, file.size() - 6));
    }
    for (const auto& name : names)
        (void)loadPlugin(state, name, folder, options);
}

// Creates the bridge if there is none yet and may return null, so callers have to test it. Log and
// Terminate read g_bridge directly instead, because they should not create one.
TraceBridge* bridge() { return loggerinternal::obtainBridge(); }

// Folds capitals in text only, so ascii has to be given in lower case. "Default" equals "default";
// "defaults" matches seven characters and then fails the length test at the end.
bool equalsNoCaseAscii(const SLibString& text, const char* ascii) {
    const std::string s = detail::utf8Text(text);
    std::size_t i = 0;
    for (; ascii[i] != 0; ++i) {
        if (i >= s.size())
            return false;
        const char a = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (a != ascii[i])
            return false;
    }
    return i == s.size();
}

// Shared body of the Initialize overloads. Without a state it creates one and sets everything up.
// With a state and no arguments it just adds a use. With arguments it merges them into the running
// logger's options, initialises the bridge again and loads plug-ins whose names are new. Each
// return of true adds one use that a Terminate has to give back; the false return adds none.
bool start(const CParamLineArgs* args) {
    std::lock_guard<std::recursive_mutex> guard(processLock());
    LoggerState* state = g_state.load();
    if (state == nullptr) {
        try {
            stateOwner() = std::make_unique<LoggerState>();
        } catch (const std::bad_alloc&) {
            return false;
        }
        state = stateOwner().get();
    } else if (args == nullptr) {
        state->useCount.fetch_add(1);
        return true;
    }

    // The merged options: the logging key's "CmdLine", the environment, then the caller's.
    const LoggingRegistry key;
    const SLibString cmdLine = key.ReadValue(lib(L"CmdLine"));
    const SLibString env = detail::libFromWide(
        detail::wideOf(SEnv::GetEnv(detail::wcharOfAscii("Brivo_LOGGER_ENVIRONMENT"))));
    if (!cmdLine.isEmpty() || !env.isEmpty())
        state->options.MergeArgs(CParamLineArgs(lib(L"vormil ") + cmdLine + lib(L" ") + env));
    if (args != nullptr)
        state->options.MergeArgs(*args);

    SLibString value;
    // Given with a value other than "default", in whatever case, the option turns dumps on. Left
    // out, it keeps the flag as it was.
    if (state->options.Lookup(lib(L"stackdump"), value))
        state->stackDump = !equalsNoCaseAscii(value, "default");
    if (state->options.Lookup(lib(L"nonativeassert"), value))
        state->nativeAssert = false;
    // Looked up after nonativeassert, so it wins when both options are present.
    if (state->options.Lookup(lib(L"nativeassert"), value))
        state->nativeAssert = true;

    if (TraceBridge* b = bridge())
        (void)b->Initialize(state->options);

    // The plug-in folder comes from the logging key only: an option (which the environment
    // may carry) never names a folder whose libraries this process would run.
    SLibString folder = key.ReadValue(lib(L"loggingPluginDir"));
    StripSlashOffDirEnd(folder, SLibUnit('\\'));
    loadPlugins(*state, folder, state->options);

    state->useCount.fetch_add(1);
    g_state.store(state);
    return true;
}

} // namespace

namespace loggerinternal {

// Returns the one bridge, creating it at first need. The flag is not a lock: whoever finds it set
// gets null at once. That also covers a bridge whose construction asks a logging question on the
// same thread, which would otherwise recurse or block.
TraceBridge* obtainBridge() {
    TraceBridge* b = g_bridge.load(std::memory_order_acquire);
    if (b != nullptr)
        return b;
    // One thread creates; every question asked meanwhile, on any thread, answers no.
    bool expected = false;
    if (!g_creating.compare_exchange_strong(expected, true))
        return nullptr;
    // Looks again after winning the flag, since another thread may have finished creating the
    // bridge after the first look.
    b = g_bridge.load(std::memory_order_acquire);
    if (b == nullptr) {
        try {
            std::unique_ptr<TraceBridge> made = g_factory ? g_factory() : std::make_unique<TraceBridge>();
            b = made.release();
            g_bridge.store(b, std::memory_order_release);
        } catch (...) {
            b = nullptr;  // the trace library did not start: no bridge; a later question tries again
        }
    }
    g_creating.store(false);
    return b;
}

void replaceBridgeForTest(std::function<std::unique_ptr<TraceBridge>()> factory) {
    std::lock_guard<std::recursive_mutex> guard(processLock());
    TraceBridge* old = g_bridge.exchange(nullptr);
    if (old != nullptr)
        for (auto& slot : g_retired) {
            // Reset for each slot, because a failed compare_exchange_strong overwrites it with the
            // slot's content, and the next attempt would then compare against that instead of
            // null.
            TraceBridge* none = nullptr;
            if (slot.compare_exchange_strong(none, old))
                break;
        }
    g_factory = std::move(factory);
}

int useCount() {
    LoggerState* s = g_state.load();
    return s == nullptr ? 0 : s->useCount.load();
}

std::vector<std::u16string> pluginNames() {
    std::vector<std::u16string> names;
    if (LoggerState* s = g_state.load()) {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        for (const auto& entry : s->plugins)
            names.push_back(entry.first);
    }
    return names;
}

} // namespace loggerinternal

namespace SLogger {

bool Initialize() { return start(nullptr); }
bool Initialize(const CParamLineArgs& args) { return start(&args); }
bool Initialize(const CParamLineArgs& args, bool) { return start(&args); }

// Gives up one use and returns true just for the last one. fetch_sub yields the count before the
// step: with two users it is 2 and nothing is torn down, with one user it is 1 and the rest runs.
bool Terminate() {
    std::lock_guard<std::recursive_mutex> guard(processLock());
    LoggerState* state = g_state.load();
    if (state == nullptr)
        return false;
    if (state->useCount.fetch_sub(1) >= 2)
        return false;
    // Withdrawn first, so that later calls find no logger. Taking the state lock to clear the
    // plug-ins waits for a delivery in progress, and the inner block releases it before the state
    // and its mutex are destroyed.
    g_state.store(nullptr);
    {
        std::lock_guard<std::recursive_mutex> stateGuard(state->lock);
        state->plugins.clear();
    }
    stateOwner().reset();
    if (TraceBridge* b = g_bridge.load())
        b->Terminate();
    return true;
}

// Hands the record to each initialised plug-in in PluginOrder. True means that the round was made,
// not that a plug-in accepted the record, since their answers are ignored. False means there is no
// logger, or the call came from inside a delivery.
bool Log(loglevel level, logcategory category, unsigned long messageId, const SIArray<SLibString>& texts) {
    LoggerState* state = g_state.load();
    if (state == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> guard(state->lock);
    // The lock is held here, so the flag can be seen set only by the delivering thread itself;
    // other threads wait above.
    if (state->delivering)
        return false;
    state->delivering = true;
    try {
        TraceBridge* b = g_bridge.load();
        const bool echo = b != nullptr && b->ShouldTrace(0, "slogger", 0);
        SLibString echoText;
        if (echo) {
            // Level 1, category 2, message 7 and one text "a" give the echo "Log: level=1 cat=2
            // msg=7 p=a".
            char head[96];
            std::snprintf(head, sizeof head, "Log: level=%d cat=%d msg=%lu", static_cast<int>(level),
                          static_cast<int>(category), messageId);
            echoText = lib(platform::fromUtf8(head).c_str());
            for (unsigned i = 0; i < texts.GetSize(); ++i)
                echoText += lib(L" p=") + texts[i];
        }
        for (auto& entry : state->plugins) {
            if (!entry.second->IsInit())
                continue;
            (void)entry.second->Log(level, category, messageId, texts);
            if (echo)
                (void)entry.second->Trace(0, echoText, "slogger", 989);
        }
    } catch (...) {
        // Without this reset one exception would make the logger refuse all later records.
        state->delivering = false;
        throw;
    }
    state->delivering = false;
    return true;
}

bool ShouldTrace(int level, const char* file, int line) {
    TraceBridge* b = bridge();
    return b != nullptr && b->ShouldTrace(level, file, line);
}
bool ShouldTrace(int level, const char* file) { return ShouldTrace(level, file, 0); }
// An assertion is wanted when the bridge would trace level 10 for an empty file name; without a
// bridge the answer is no.
bool ShouldAssert() {
    TraceBridge* b = bridge();
    return b != nullptr && b->ShouldTrace(10, "", 0);
}
// True says that a bridge took the message, not that it was written; the bridge's own result is
// dropped.
bool Trace(tracelevel level, const SLibString message, const char* file, int line, unsigned int flags) {
    TraceBridge* b = bridge();
    if (b == nullptr)
        return false;
    (void)b->Trace(level, message, file, line, flags);
    return true;
}

// The bridge fills a std::string, which is then copied into the caller's context. Without a bridge
// the function returns false and leaves context untouched, and AfterIncomingCall treats its reply
// the same way.
bool BeforeOutgoingCall(const SAnsiString& callName, SAnsiString& context) {
    TraceBridge* b = bridge();
    if (b == nullptr)
        return false;
    std::string text;
    b->BeforeOutgoingCall(narrowOf(callName), text);
    context = SAnsiString(text.c_str());
    return true;
}
bool BeforeIncomingCall(const SAnsiString& callName, const SAnsiString& context) {
    TraceBridge* b = bridge();
    if (b == nullptr)
        return false;
    (void)b->BeforeIncomingCall(narrowOf(callName), narrowOf(context));
    return true;
}
bool AfterIncomingCall(SAnsiString& reply) {
    TraceBridge* b = bridge();
    if (b == nullptr)
        return false;
    std::string text;
    b->AfterIncomingCall(text);
    reply = SAnsiString(text.c_str());
    return true;
}
bool AfterOutgoingCall(const SAnsiString& reply) {
    TraceBridge* b = bridge();
    if (b == nullptr)
        return false;
    (void)b->AfterOutgoingCall(narrowOf(reply));
    return true;
}
bool AfterOutgoingCallNoResponse() {
    TraceBridge* b = bridge();
    if (b == nullptr)
        return false;
    b->AfterOutgoingCallNoResponse();
    return true;
}

bool HasLogContext() {
    TraceBridge* b = bridge();
    return b != nullptr && b->HasLogContext();
}
bool HasPassport() {
    TraceBridge* b = bridge();
    return b != nullptr && b->HasPassport();
}

unsigned long GetMajorTick() { return Tralvo400::Context::Info()->major_tick(); }
SLibString GetActionID() { return GetContextVar(lib(L"ActionID")); }
// A variable that is not set gives an empty text, so callers cannot tell it from one set to an
// empty value.
SLibString GetContextVar(const SLibString& name) {
    const auto& vars = Tralvo400::Context::Info()->vars();
    const auto found = vars.find(detail::utf8Text(name));
    if (found == vars.end())
        return SLibString();
    return detail::libFromWide(platform::fromUtf8(found->second));
}
void SetContextVar(const SLibString& name, const SLibString& value) {
    (void)Tralvo400::Context::Updater()->set_var(detail::utf8Text(name), detail::utf8Text(value));
}

bool CanStackDump() {
    LoggerState* s = g_state.load();
    return s != nullptr && s->stackDump;
}
// Without a logger the answer is false, although the flag itself starts as true in a new
// LoggerState.
bool IsNativeAssert() {
    LoggerState* s = g_state.load();
    return s != nullptr && s->nativeAssert;
}

// Appends the process id to the bridge's device name, so process 4711 gets a name ending in
// "_4711". Empty when there is no bridge.
SLibString GetLogFile() {
    TraceBridge* b = bridge();
    if (b == nullptr)
        return SLibString();
    char pid[24];
    std::snprintf(pid, sizeof pid, "_%ld", static_cast<long>(::getpid()));
    return b->DeviceName() + lib(platform::fromUtf8(pid).c_str());
}

// Composes a line that describes the running logger: first the parameters the plug-ins report,
// then the options that were looked up, then the bridge's log folder without its trailing
// backslash. The bridge part is added even when no logger has been started.
SLibString GetCmdLine() {
    CParamLineArgs line;
    if (LoggerState* s = g_state.load()) {
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        for (auto& entry : s->plugins) {
            SIArray<SLibString> names;
            if (!entry.second->GetParamList(names))
                continue;
            for (unsigned i = 0; i < names.GetSize(); ++i) {
                SLibString value;
                if (entry.second->GetParam(names[i], value))
                    line.SetArg(names[i], value);
            }
        }
        line.MergeArgs(s->options.GetConsulted());
    }
    if (TraceBridge* b = bridge()) {
        SLibString folder = b->LogDir();
        StripSlashOffDirEnd(folder, SLibUnit('\\'));
        line.SetArg(lib(L"loggingPath"), folder);
    }
    return line.GetCmdLine();
}

} // namespace SLogger

bool SLog(SLogger::loglevel level, SLogger::logcategory category, unsigned long messageId, const SLibUnit* t1,
          const SLibUnit* t2, const SLibUnit* t3, const SLibUnit* t4, const SLibUnit* t5, const SLibUnit* t6,
          const SLibUnit* t7, const SLibUnit* t8, const SLibUnit* t9, const SLibUnit* t10) {
    // The texts end at the first null. With t1 "a", t2 null and t3 "c", only "a" is logged, so a
    // gap has to be filled with an empty text.
    const SLibUnit* all[] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
    SIArray<SLibString> texts;
    for (const SLibUnit* t : all) {
        if (t == nullptr)
            break;
        texts.Add(SLibString(t));
    }
    return SLogger::Log(level, category, messageId, texts);
}

// Takes the enumerations declared outside SLogger and converts them by number, so both sets have
// to keep the same values.
bool SLog(loglevel level, logcategory category, unsigned long messageId, const SLibUnit* t1, const SLibUnit* t2,
          const SLibUnit* t3, const SLibUnit* t4, const SLibUnit* t5, const SLibUnit* t6, const SLibUnit* t7,
          const SLibUnit* t8, const SLibUnit* t9, const SLibUnit* t10) {
    return SLog(static_cast<SLogger::loglevel>(level), static_cast<SLogger::logcategory>(category), messageId, t1, t2,
                t3, t4, t5, t6, t7, t8, t9, t10);
}

// Ties the trace library's start and exit to one object: constructing the guard runs
// PemsaInitExit's constructor, and destroying it runs the destructor. The arguments given to
// SInstrumentationInitialize are not used.
struct SInstrumentationInitialize::Guard {
    Tralvo400::PemsaInitExit pemsa;
};

SInstrumentationInitialize::SInstrumentationInitialize(const CParamLineArgs&) : m_guard(std::make_unique<Guard>()) {}
// Defaulted here rather than in the class, because deleting the guard needs the complete Guard
// type, which is defined just above.
SInstrumentationInitialize::~SInstrumentationInitialize() = default;

} // namespace CORVAK_NAMESPACE
