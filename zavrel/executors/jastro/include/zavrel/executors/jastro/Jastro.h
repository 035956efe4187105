// Jastro.h — the Perl bridge: embedded Perl interpreters for the Perl action executor, and the
// six script callbacks through which a running script reaches its action context.
//
// The bridge makes, runs and frees interpreters of the process's threaded Perl. Every text is a
// NUL-terminated UTF-8 string; paths are host paths. Perl keeps one "current" interpreter per
// thread; each call below that uses an interpreter makes it current first, so a caller may use
// any interpreter from any thread, but one interpreter must never run on two threads at once.
//
// Error contract: nothing throws. GetPerlInterpreter reports through its status (0 usable,
// anything else unusable: the interpreter must still be given to DestroyPerlInterpreter);
// ExecutePerlAction leaves the answer word in the result buffer (empty when the module could
// not run the action) and sets the status to 0 when the module's run routine returned.
//
// The callbacks are not part of this library: the executor library that loads it defines and
// exports them (the bridge's references are bound when the two are loaded together), and the
// bridge's Perl functions Drevan::Native::LogMessage ... RaiseUserError call them with the
// context handle the script passes back. They must not throw.
#pragma once

#include <zavrel/executors/jastro/JastroExport.h>

#include <cstddef>
#include <cstdint>

/// The size of the answer buffer of ExecutePerlAction, its terminating NUL included.
inline constexpr std::size_t kPerlAnswerBufferSize = 40;

/// Marks the callbacks the executor library exports for the bridge.
#define JASTRO_SCRIPT_CALLBACK __attribute__((visibility("default")))

extern "C" {

/// The interpreter current on the calling thread (null when none is).
JASTRO_API void* GetCurrentPerlInterpreter() noexcept;

/// Makes an interpreter that runs `modulePath` with the one command-line option
/// `includeOption` (e.g. "-I/opt/lib") and keeps its definitions. `*status` is 0 when the
/// interpreter is usable. The new interpreter is current on the calling thread afterwards.
/// Null only when no interpreter could be allocated (status 1).
JASTRO_API void* GetPerlInterpreter(const char* modulePath, const char* includeOption, std::int32_t* status) noexcept;

/// Makes the interpreter (may be null) current on the calling thread.
JASTRO_API void SetCurrentPerlInterpreter(void* interpreter) noexcept;

/// Runs `Drevan::RunAction(handle, scriptPath, entryPoint)` of the module on the interpreter
/// (made current) and copies the answer word into `answer` (kPerlAnswerBufferSize bytes): at
/// most kPerlAnswerBufferSize - 1 bytes and a NUL, the empty word when there is no answer.
/// `reserved` is not used. `*status` is 0 when the run routine returned, 1 when it died or
/// called exit (written to standard error; the process goes on and the interpreter stays
/// usable) or the interpreter is null.
JASTRO_API void ExecutePerlAction(void* interpreter, const char* scriptPath, const char* entryPoint,
                                  std::uintptr_t contextHandle, char* answer, std::int32_t* reserved,
                                  std::int32_t* status) noexcept;

/// Runs the interpreter's END blocks and frees it; null is ignored. When it was current on the
/// calling thread, no interpreter is current afterwards.
JASTRO_API void DestroyPerlInterpreter(void* interpreter) noexcept;

// The script callbacks (defined by the executor library). The handle is the one the executor
// passed to ExecutePerlAction; texts are UTF-8.

/// Logs `text` at the severity named by `severity` ("info", "warning", "error").
JASTRO_SCRIPT_CALLBACK void LogMessage(std::uintptr_t handle, const char* severity, const char* text) noexcept;
/// The argument's value in a buffer from std::malloc that the caller frees; null for no value.
JASTRO_SCRIPT_CALLBACK char* GetArgument(std::uintptr_t handle, const char* name) noexcept;
JASTRO_SCRIPT_CALLBACK void SetProperty(std::uintptr_t handle, const char* name, const char* value) noexcept;
JASTRO_SCRIPT_CALLBACK void PercentComplete(std::uintptr_t handle, std::int32_t percent) noexcept;
JASTRO_SCRIPT_CALLBACK bool IsCanceled(std::uintptr_t handle) noexcept;
/// `texts` is the marshalled list of the message's arguments: the count, a blank and each
/// length in UTF-8 bytes, then a blank and each text ("2 2 1 ab c"; "0" for none).
JASTRO_SCRIPT_CALLBACK void RaiseUserError(std::uintptr_t handle, const char* text, const char* texts,
                                           std::int32_t flags) noexcept;
}
