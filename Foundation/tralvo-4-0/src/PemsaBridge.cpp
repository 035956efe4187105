/*
 * Connects statistics records and resource counters to a library that is loaded at run time.
 * start() creates the single Loader, which binds the entry points and registers the process;
 * stop() undoes this in reverse. Record calls go through with_record(), which puts the record's
 * key into a thread-local slot where record_getter() lets the library fetch it. Without a loader,
 * or with an unbound entry point, calls to the library are skipped. The rest is hexadecimal
 * helpers, the public resource functions and a client hook that looks for connection ids in a
 * reply.
 */
#include "PemsaBridge.h"

#include "Data.h"
#include "Echo.h"
#include "PemsaText.h"

#include <tralvo/Pemsa.h>
#include <tralvo/Settings.h>

#include <platform/ModuleFolder.h>
#include <platform/SharedLibrary.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>


namespace Tralvo400::Pemsa {

namespace {

// 1: no usable path or library not loaded, also the start value; 2: an entry point is missing; 0:
// loaded but not registered; 4: registered; 3: registration failed; -1: the loader was destroyed
// after use.
std::atomic<int> g_status{1};
std::mutex g_managerLock;
Loader* g_loader = nullptr;

/// The calling thread's current record key, handed to the library as the record getter.
extern "C" const PemsaChar* record_getter() {
    // Null outside with_record(), which clears the slot when its call ends.
    Loader* l = g_loader;
    return l != nullptr ? static_cast<const PemsaChar*>(l->slot().get()) : nullptr;
}

}  // namespace

int status() { return g_status.load(std::memory_order_acquire); }

std::string Loader::default_path() {
    // The address of a function in this module leads to the module's own folder. If that is
    // unknown, the empty path makes the Loader stop with status 1.
    const std::filesystem::path folder = platform::moduleFolderOf(reinterpret_cast<const void*>(&status));
    if (folder.empty()) return {};
    // "pemsa", as the platform names a library it finds as "pemsa.dll".
    return (folder / "libpemsa.so").string();
}

Loader::Loader(const std::string& path) {
    // Only a full path: a bare name would let the working folder or the search path decide.
    if (path.empty() || !std::filesystem::path(path).is_absolute()) {
        g_status = 1;
        return;
    }
    std::uint32_t error = 0;
    library_ = platform::SharedLibrary::loadHostFile(path, error);
    if (!library_.loaded()) {
        g_status = 1;
        return;
    }
    bool missing = false;
// For Pemsa_ProcInit this looks up the symbol "Pemsa_ProcInit", casts it to Pemsa_ProcInit_t and
// stores it in entries_.Pemsa_ProcInit, so the list, type and member names must match.
#define TRALVO_PEMSA_BIND(name)                                                     \
    entries_.name = reinterpret_cast<name##_t>(library_.findFunction(#name, error)); \
    missing = missing || entries_.name == nullptr;
    TRALVO_PEMSA_ENTRY_POINTS(TRALVO_PEMSA_BIND)
#undef TRALVO_PEMSA_BIND
    if (missing) {
        // All or nothing: one absent entry point gives up the whole library and leaves the
        // pointers null.
        unload();
        g_status = 2;
        return;
    }
    g_status = 0;
}

Loader::~Loader() {
    // With status 1, 2 or 3 the library is already gone and the code stays readable. Status 4 must
    // first go back to 0 through unregister_process().
    if (g_status == 0) {
        g_status = -1;
        unload();
    }
}

void Loader::unload() {
    entries_ = EntryPoints();
    library_ = platform::SharedLibrary();
}

// Needs a complete load. An exception counts as a failed registration, and failure drops the
// library, so later record calls find null entries.
void Loader::register_process() {
    if (g_status != 0) return;
    int result = -1;
    try {
        const PemsaText name(environment().process_name);
        result = entries_.Pemsa_ProcInit(name.c_str(), -2);
    } catch (...) {
        result = -1;
    }
    if (result == 0) {
        g_status = 4;
        return;
    }
    unload();
    g_status = 3;
}

void Loader::unregister_process() {
    if (g_status != 4) return;
    try {
        entries_.Pemsa_ProcExitNestable();
    } catch (...) {
    }
    // Set even after an exception, so that the destructor unloads the library.
    g_status = 0;
}

Loader* loader() { return g_loader; }

int start(const std::string& path) {
    std::lock_guard guard(g_managerLock);
    // A loader that failed is kept too, so a further start() returns the old status and ignores
    // its path until stop() has run.
    if (g_loader == nullptr) {
        g_loader = new Loader(path.empty() ? Loader::default_path() : path);
        g_loader->register_process();
    }
    return status();
}

void stop() {
    std::lock_guard guard(g_managerLock);
    if (g_loader == nullptr) return;
    g_loader->unregister_process();
    // exchange() sets g_loader to null before the destructor runs, so it does not point to a
    // half-destroyed loader.
    delete std::exchange(g_loader, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Records

Record::Record(std::string passport, int kind) : passport_(std::move(passport)), kind_(kind) {
    // Two hexadecimal digits per pointer byte and the terminator: 17 characters with 8-byte
    // pointers. The key is the record's own address, so no two live records share one.
    char text[2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(this)));
    for (const char* c = text; *c != '\0'; ++c) key_ += static_cast<char16_t>(static_cast<unsigned char>(*c));
}

// Common path for calls about a record. The first call with initContext sends the passport, and
// contextInitialised_ remembers that until the last open timing ends.
template <class Call>
void Record::with_record(bool initContext, Call&& call) {
    Loader* l = g_loader;
    if (l == nullptr) return;
    // Clears the slot even if the call throws; otherwise the thread would go on answering with the
    // key of a record that may be gone.
    struct Slot {
        VEVador400::Native::Tls& tls;
        ~Slot() { tls.set(nullptr); }
    } slot{l->slot()};
    slot.tls.set(const_cast<PemsaChar*>(key()));
    if (initContext && !contextInitialised_ && l->entries().Pemsa_initContextEx != nullptr) {
        const PemsaText passport(passport_);
        l->entries().Pemsa_initContextEx(&record_getter, passport.c_str());
        contextInitialised_ = true;
    }
    call(l->entries());
}

void Record::append_context_info(const std::string& name, const std::string& value) {
    Loader* l = g_loader;
    // Context details do not start a context: until another call has started one they are dropped.
    // The same holds for append_user().
    if (l == nullptr || l->entries().Pemsa_appendContextInfoEx == nullptr || !contextInitialised_) return;
    const PemsaText n(name), v(value);
    with_record(false, [&](const EntryPoints& e) { e.Pemsa_appendContextInfoEx(&record_getter, n.c_str(), v.c_str()); });
}

void Record::append_user(const std::string& user) {
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_appendUserIDEx == nullptr || !contextInitialised_) return;
    const PemsaText u(user);
    with_record(false, [&](const EntryPoints& e) { e.Pemsa_appendUserIDEx(&record_getter, u.c_str()); });
}

// Starts the context on demand, as do the parameter, return and exception calls below.
void Record::append_info(std::int64_t timing, const std::string& name, const std::string& value) {
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_appendInfoEx == nullptr) return;
    const PemsaText n(name), v(value);
    with_record(true, [&](const EntryPoints& e) { e.Pemsa_appendInfoEx(&record_getter, timing, n.c_str(), v.c_str()); });
}

void Record::append_parameter(std::int64_t timing, const std::string& name, const std::string& value) {
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_appendParameterInfoEx == nullptr) return;
    const PemsaText n(name), v(value);
    with_record(true, [&](const EntryPoints& e) {
        e.Pemsa_appendParameterInfoEx(&record_getter, timing, n.c_str(), v.c_str());
    });
}

void Record::append_return(std::int64_t timing, const std::string& result) {
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_appendReturnInfoEx == nullptr) return;
    const PemsaText r(result);
    with_record(true, [&](const EntryPoints& e) { e.Pemsa_appendReturnInfoEx(&record_getter, timing, r.c_str()); });
}

void Record::append_exception(std::int64_t timing, const std::string& error) {
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_appendExceptionInfoEx == nullptr) return;
    const PemsaText r(error);
    with_record(true, [&](const EntryPoints& e) { e.Pemsa_appendExceptionInfoEx(&record_getter, timing, r.c_str()); });
}

// Returns 0 without a loader or entry point and when the library call throws; end_timing() ignores
// that handle.
std::int64_t Record::start_timing(const std::string& prefix, const std::string& name, std::int16_t level) {
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_startTimingEx == nullptr) return 0;
    ++openTimings_;
    std::int64_t handle = 0;
    const PemsaText p(prefix), n(name);
    try {
        with_record(true, [&](const EntryPoints& e) {
            handle = e.Pemsa_startTimingEx(&record_getter, p.c_str(), n.c_str(), level);
        });
    } catch (...) {
        handle = 0;
    }
    return handle;
}

void Record::end_timing(std::int64_t timing, bool failed) {
    Loader* l = g_loader;
    if (l == nullptr || timing == 0) return;
    try {
        with_record(true, [&](const EntryPoints& e) {
            if (failed && e.Pemsa_terminateTimingEx != nullptr) e.Pemsa_terminateTimingEx(&record_getter, timing);
            else if (!failed && e.Pemsa_endTimingEx != nullptr) e.Pemsa_endTimingEx(&record_getter, timing);
        });
    } catch (...) {
    }
    // With two timings open, the first end leaves 1 and keeps the context; the second reaches 0,
    // so the next call that may start a context sends the passport again.
    if (openTimings_ > 0 && --openTimings_ == 0) contextInitialised_ = false;
}

bool Record::outgoing_connection_ids(const std::string& hex) {
    if (kind_ != 1) return false;
    return append_outgoing_connection_ids(0, hex);
}

bool Record::append_outgoing_connection_ids(std::int64_t timing, const std::string& hex) {
    // The ids stand at positions 404 to 443 of a reply's text; a shorter text carries none.
    constexpr std::size_t kAt = 404;
    constexpr std::size_t kLength = 40;
    // At two digits per byte the ids are bytes 202 to 221 of the reply, so 444 digits are needed.
    // True means that the text was long enough, even if no library took the ids.
    if (hex.size() < kAt + kLength) return false;
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_appendInfoToListEx == nullptr) return true;
    const PemsaText list("Outgoing Connection GUID(s)");
    const PemsaText item(std::string_view(hex).substr(kAt, kLength));
    with_record(true, [&](const EntryPoints& e) {
        e.Pemsa_appendInfoToListEx(&record_getter, timing, list.c_str(), item.c_str());
    });
    return true;
}

int trace_level(const Record& record) {
    if (record.passport().empty()) return 0;
    Loader* l = g_loader;
    if (l == nullptr || l->entries().Pemsa_getTraceLevel2 == nullptr) return 0;
    const PemsaText passport(record.passport());
    const int level = l->entries().Pemsa_getTraceLevel2(passport.c_str());
    // Limits the answer to 0 to 3: 7 becomes 3, -1 becomes 0, 2 stays.
    return level > 2 ? 3 : (level < 0 ? 0 : level);
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal text

std::string hex_encode(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

// Reads digits up to the first character that is not 0-9 or A-F; that one, a lower-case letter
// included, sets error, but the bytes read so far are kept. Digits beyond size are checked and not
// stored. "ABC" into 4 bytes gives AB C0 00 00 and returns 2: the odd last digit fills a high
// half.
std::size_t hex_decode(std::string_view text, unsigned char* buffer, std::size_t size, bool& error) {
    error = false;
    std::size_t digits = 0;
    for (const char c : text) {
        int value;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        else {
            error = true;
            break;
        }
        const std::size_t byte = digits / 2;
        if (byte < size) {
            if (digits % 2 == 0) buffer[byte] = static_cast<unsigned char>(value << 4);
            else buffer[byte] = static_cast<unsigned char>(buffer[byte] | value);
        }
        ++digits;
    }
    const std::size_t written = std::min(size, (digits + 1) / 2);
    for (std::size_t i = written; i < size; ++i) buffer[i] = 0;
    return written;
}

}  // namespace Tralvo400::Pemsa

namespace Tralvo400 {

namespace {

// True says that a loader exists, not that the library took the call: after a failed load the
// entries are null and the callers below skip them.
bool call_resource(const std::function<void(const Pemsa::EntryPoints&)>& call) {
    Pemsa::Loader* l = Pemsa::loader();
    if (l == nullptr) return false;
    call(l->entries());
    return true;
}

int client_end(void*, const char*, unsigned char* buffer, unsigned long length, unsigned long* outLength) {
    if (buffer == nullptr || outLength == nullptr) return 0;
    // Never past the buffer, whatever length the client reports.
    const std::size_t size = std::min<unsigned long>(length, *outLength);
    const std::string hex = Pemsa::hex_encode(buffer, size);
    if (hex.empty()) return 0;
    try {
        Context::Data* data = Context::get_data();
        if (data == nullptr) return 0;
        const Context::ScopeInfo* scope = &data->scope_info();
        // Goes from the current scope back through the previous ones until one takes the ids. The
        // limit of 1000 ends the walk even if the chain does not.
        for (int n = 0; n < 1000 && scope->is_valid(); ++n, scope = &scope->previous_scope_info())
            if (scope->update_pemsa_record_outgoing_connection_ids(hex)) break;
    } catch (...) {
        // A C hook: nothing may leave it.
    }
    return 0;
}

}  // namespace

bool PemsaInitializeResource(const std::string& name, std::int64_t value, std::int16_t kind) {
    return call_resource([&](const Pemsa::EntryPoints& e) {
        if (e.Pemsa_initializeResource == nullptr) return;
        // Converted after the null check, so an unbound entry point costs no conversion; n must
        // live until the call returns.
        const Pemsa::PemsaText n(name);
        e.Pemsa_initializeResource(n.c_str(), value, kind);
    });
}

bool PemsaIncreaseResource(const std::string& name, std::int64_t amount) {
    return call_resource([&](const Pemsa::EntryPoints& e) {
        if (e.Pemsa_increaseResource == nullptr) return;
        const Pemsa::PemsaText n(name);
        e.Pemsa_increaseResource(n.c_str(), amount);
    });
}

bool PemsaDecreaseResource(const std::string& name, std::int64_t amount) {
    return call_resource([&](const Pemsa::EntryPoints& e) {
        if (e.Pemsa_decreaseResource == nullptr) return;
        const Pemsa::PemsaText n(name);
        e.Pemsa_decreaseResource(n.c_str(), amount);
    });
}

// client_end is local to this file; other code can reach the hook through this pointer.
KaspClientCallback KaspClientEndCallback = &client_end;

}  // namespace Tralvo400
