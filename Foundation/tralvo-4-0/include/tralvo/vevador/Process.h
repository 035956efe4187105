// Process.h — the identity of the running process: arguments, id and name.
#pragma once

#include <tralvo/TralvoExport.h>

#include <string>
#include <vector>

namespace VEVador400::Portable {

/// Reference-counted start-up object: the first construction records the process data, the
/// last destruction discards it. Counting is not locked: start-up objects are made while the
/// library loads, before any thread of the library's users traces.
class TRALVO_API ProcessInitExit {
public:
    ProcessInitExit();
    ProcessInitExit(const ProcessInitExit&);
    ProcessInitExit& operator=(const ProcessInitExit&);
    ~ProcessInitExit();
    static void init();
    static void exit();
};

/// Read-only view of the data kept by ProcessInitExit. The arguments are the process's own
/// command line; when it has none, the program file is the only argument. The name is the
/// base name of the first argument less a trailing ".exe". Valid only while a ProcessInitExit
/// exists; otherwise everything is empty and the id 0.
class TRALVO_API Process {
public:
    static int argc();
    /// The arguments as C strings, ended by a null pointer.
    static char* const* argv();
    static const std::vector<std::string>& args();
    /// The environment block of the C run time.
    static char* const* envp();
    static int id();
    static const std::string& name();
};

}  // namespace VEVador400::Portable
