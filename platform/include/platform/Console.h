// Console.h — what a console program asks about the window its output goes to.
//
// Windows answers with GetConsoleMode on the standard output handle; here the host says
// whether standard output is a terminal (isatty). A program draws a progress bar that it
// redraws in place only on a terminal, and writes plain lines into a file or a pipe.
//
// Error contract: nothing here fails; a descriptor that cannot be asked counts as no terminal.
#pragma once

#include <platform/PlatformExport.h>

namespace platform {

/// True when the process's standard output is a terminal (a console window on Windows).
[[nodiscard]] PLATFORM_API bool standardOutputIsTerminal();

}  // namespace platform
