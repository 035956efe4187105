// InitExit.h — starting and stopping the trace library, the statistics bridge's start-up
// object, and Printf.
//
// Every module that traces holds a TralvoInitExit (usually a static one) for as long as it
// traces: the first one in the process builds the library (main device, call-context slot,
// statistics bridge manager...), the last one destroys it. A later first one starts the
// library again. Make and destroy them from one thread at a time, as static initialisation
// and module unload do.
//
// A PemsaInitExit may live only while a TralvoInitExit does: its first instance loads the
// outside statistics library, its last one unloads it.
#pragma once

#include <tralvo/EventInfo.h>
#include <tralvo/TralvoExport.h>

#include <cstddef>
#include <string>

namespace Tralvo400 {

class TRALVO_API TralvoInitExit {
public:
    TralvoInitExit();
    TralvoInitExit(const TralvoInitExit&);
    TralvoInitExit& operator=(const TralvoInitExit&) = default;
    ~TralvoInitExit();

    /// Live instances.
    static int count();

private:
    static void init();
    static void exit();
};

class TRALVO_API PemsaInitExit {
public:
    /// `libraryPath`: the statistics library as an absolute path; empty: the one in the trace
    /// library's own folder. Only the first instance's path counts.
    explicit PemsaInitExit(const std::string& libraryPath = std::string());
    ~PemsaInitExit();
    PemsaInitExit(const PemsaInitExit&) = delete;
    PemsaInitExit& operator=(const PemsaInitExit&) = delete;

    /// Live instances.
    static int count();

private:
    static void init(const std::string& libraryPath);
    static void exit();
};

/// A printf-style record of an event: `Printf{Warning}("%d files left", n);`. The text is
/// formatted into a buffer of kBufferSize characters (longer texts are cut) and written as
/// the record's text; it is never read as a format again.
class TRALVO_API Printf {
public:
    static constexpr std::size_t kBufferSize = 1024;

    explicit Printf(const EventInfo& event) : event(event) {}
    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    EventInfo event;
};

}  // namespace Tralvo400
