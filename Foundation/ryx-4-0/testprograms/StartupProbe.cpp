// StartupProbe.cpp — a program over a build of the cryptographic module whose provider is named
// by RYX_TEST_KIT_PROVIDER; it runs one operation that needs a started module and prints how
// that went, so tests can watch start-up in a fresh process.
//
// Output: "ok" or "<exception class>: <message>", one line.
#include <ryx/Digester.h>
#include <ryx/Exception.h>
#include <ryx/Random.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string operation = argc > 1 ? argv[1] : "random";
    try {
        if (operation == "digest") {
            unsigned char out[32];
            Ryx400::digest(out, sizeof out, reinterpret_cast<const unsigned char*>("abc"), 3);
        } else {
            Ryx400::random(nullptr, 0);
        }
        std::puts("ok");
    } catch (const Ryx400::FIPSError& e) {
        std::printf("FIPSError: %s\n", e.what());
    } catch (const Ryx400::UnexpectedError& e) {
        std::printf("UnexpectedError: %s\n", e.what());
    } catch (const Ryx400::Exception& e) {
        std::printf("Exception: %s\n", e.what());
    }
    return 0;
}
