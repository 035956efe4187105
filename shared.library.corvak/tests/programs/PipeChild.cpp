// PipeChild.cpp — the child of the pipe tests: it answers every framed message from its parent
// with "echo:" and the text, until the message "quit". With two arguments it takes them as the
// hexadecimal numbers of its read and write ends instead of its standard input and output.
// Exit code 0 after "quit", 2 when a read or write failed.
#include <corvak/CSIPipe.h>

#include <memory>
#include <string>

#if defined(CORVAK_WIDE_UNITS)
#include <corvak/SStringConv.h>
#endif

using namespace CORVAK_NAMESPACE;

namespace {

SLibString argument(const char* text) {
#if defined(CORVAK_WIDE_UNITS)
    std::u16string units(text, text + std::char_traits<char>::length(text));
    return SLibString(units.c_str());
#else
    return SLibString(text);
#endif
}

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<CSIPipeClient> pipe;
    if (argc == 3)
        pipe = std::make_unique<CSIPipeClient>(argument(argv[1]), argument(argv[2]), 10, false, true);
    else
        pipe = std::make_unique<CSIPipeClient>(10, false, true);
    try {
        for (;;) {
            const SAnsiString text = pipe->ReadString();
            if (std::string(static_cast<const char*>(text)) == "quit")
                return 0;
            pipe->WriteString(SAnsiString((std::string("echo:") + static_cast<const char*>(text)).c_str()));
        }
    } catch (const CSIPipeException&) {
        return 2;
    }
}
