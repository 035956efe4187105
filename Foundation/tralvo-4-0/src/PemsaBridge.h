// PemsaBridge.h — binding the outside statistics library (internal).
//
// The library is loaded by full path only — from the trace library's own folder or from an
// absolute path the start-up object is given — never by bare name, so a file planted in the
// working folder or on the search path is not loaded. Its 19 entry points are bound in order;
// the process-wide status tells how far binding got:
//   0 loaded and bound, 1 not found or not loadable, 2 an entry point missing (unloaded),
//   3 process registration failed (unloaded), 4 registered, -1 shut down.
#pragma once

#include "PemsaApi.h"

#include <tralvo/vevador/Native.h>

#include <platform/SharedLibrary.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tralvo400::Pemsa {

struct EntryPoints {
#define TRALVO_PEMSA_FIELD(name) name##_t name = nullptr;
    TRALVO_PEMSA_ENTRY_POINTS(TRALVO_PEMSA_FIELD)
#undef TRALVO_PEMSA_FIELD
};

/// The current status.
int status();

class Loader {
public:
    /// Creates the thread-local record slot and binds the library at `path` (a host path;
    /// it must be absolute). Sets the status to 0, 1 or 2.
    explicit Loader(const std::string& path);
    /// Releases the slot; at status 0 sets -1, clears the entry points and unloads the library.
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    /// At status 0: registers the process (#1 with the process name and -2). 0 gives status 4;
    /// anything else, or an exception, unloads the library with status 3.
    void register_process();
    /// At status 4: calls #2 (exceptions swallowed) and goes back to status 0.
    void unregister_process();

    const EntryPoints& entries() const { return entries_; }
    VEVador400::Native::Tls& slot() { return slot_; }

    /// The folder the trace library itself was loaded from, joined with the statistics
    /// library's file name.
    static std::string default_path();

private:
    void unload();
    VEVador400::Native::Tls slot_;
    platform::SharedLibrary library_;
    EntryPoints entries_;
};

/// The statistics manager's loader: null while the bridge is not started.
Loader* loader();
/// Starts the bridge with the library at `path` (default_path() when empty) and registers
/// the process; returns the status reached.
int start(const std::string& path = std::string());
/// Unregisters the process and destroys the loader.
void stop();

/// A statistics record: passport, key, context flag, open timings, the kind of its scope's
/// list entry. Shared by the thread's context and the scopes that time against it.
class Record {
public:
    explicit Record(std::string passport = std::string(), int kind = 0);
    const std::string& passport() const { return passport_; }
    /// The record's own address as hexadecimal text, in UTF-16.
    const PemsaChar* key() const { return key_.c_str(); }
    bool context_initialised() const { return contextInitialised_; }
    int open_timings() const { return openTimings_; }
    void kind(int k) { kind_ = k; }
    int kind() const { return kind_; }

    // Record calls; each does nothing while its entry point is not bound.
    void append_context_info(const std::string& name, const std::string& value);
    void append_user(const std::string& user);
    void append_info(std::int64_t timing, const std::string& name, const std::string& value);
    void append_parameter(std::int64_t timing, const std::string& name, const std::string& value);
    void append_return(std::int64_t timing, const std::string& result);
    void append_exception(std::int64_t timing, const std::string& error);
    /// A timing handle (0: none; also when the entry point throws).
    std::int64_t start_timing(const std::string& prefix, const std::string& name, std::int16_t level);
    /// Ends (or, failed, terminates) a timing; exceptions swallowed; nothing for handle 0.
    void end_timing(std::int64_t timing, bool failed);
    /// Accepts connection ids (hexadecimal text) only for a kind-1 record; see below.
    bool outgoing_connection_ids(const std::string& hex);
    /// Hands the 40 connection-id characters from position 404 of `hex` to #8 for `timing`;
    /// false (nothing handed) when the text holds fewer than 444 characters.
    bool append_outgoing_connection_ids(std::int64_t timing, const std::string& hex);

private:
    template <class Call>
    void with_record(bool initContext, Call&& call);
    std::string passport_;
    std::u16string key_;
    bool contextInitialised_ = false;
    int openTimings_ = 0;
    int kind_ = 0;
};

/// The context level of a thread's record: 0 for an empty passport or without #19, else
/// #19's answer with anything above 2 counted as 3.
int trace_level(const Record& record);

/// Two upper-case digits per byte, high half first.
std::string hex_encode(const unsigned char* bytes, std::size_t size);
/// Decodes into `buffer` (the rest zero-filled); returns the bytes written. `error` is set by
/// a character other than 0-9 and A-F, where decoding stops.
std::size_t hex_decode(std::string_view text, unsigned char* buffer, std::size_t size, bool& error);

}  // namespace Tralvo400::Pemsa
