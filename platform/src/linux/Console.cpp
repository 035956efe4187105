// Console.cpp — Linux: the console question over isatty.
#include <platform/Console.h>

#include <unistd.h>

namespace platform {

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace platform
