// ProcessBench.cpp — NewProcessSync of a do-nothing program (a copy of "true" at
// C:\bin\true.exe of a temporary system root) beside the raw posix_spawn and waitpid of the
// same host file, and our MD5 of 1 MiB beside OpenSSL's EVP MD5 of the same
// bytes (both digests checked against each other before timing).
#include <corvak/MD5.h>
#include <corvak/ParamLineArgs.h>
#include <corvak/SIProcess.h>

#include <benchmark/benchmark.h>

#include "TempSystemRoot.h"

#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Declared outside the unnamed namespace so that it names the C library's variable; inside, it
// would declare a separate one.
extern char** environ;

namespace {

using namespace CORVAK_NAMESPACE;

// The do-nothing program at C:\bin\true.exe (host file <root>/drives/c/bin/true).
struct DoNothingProgram {
    // The members are built before this body runs, so root.path() is usable although root is
    // declared further down.
    DoNothingProgram() {
        hostFile = root.path() / "drives" / "c" / "bin" / "true";
        std::filesystem::create_directories(hostFile.parent_path());
        // This overload throws if the program cannot be copied, so no benchmark starts without it.
        std::filesystem::copy_file("/usr/bin/true", hostFile);
    }
    testsupport::TempSystemRoot root;
    std::filesystem::path hostFile;
};

void BM_SpawnRawPosixSpawnWaitpid(benchmark::State& state) {
    DoNothingProgram program;
    // posix_spawn wants a null-terminated array of non-const pointers; the first entry is the name
    // the child sees as its own.
    char* argv[] = {const_cast<char*>("true"), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        // posix_spawn returns the error number itself. On failure there is no child, so the loop
        // ends before waitpid.
        if (posix_spawn(&pid, program.hostFile.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        // Waits for the child to end and also reaps it; otherwise every iteration would leave a
        // zombie behind.
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}

void BM_SpawnNewProcessSync(benchmark::State& state) {
    DoNothingProgram doNothing;
    CParamLineArgs args;
    SLibString program;
    program.concatFromAscii("true", 4);
    // Gives the program name "true", matching argv[0] on the raw side.
    args.SetProgramName(program);
    const char* const path = "C:\\bin\\true.exe";
    SLibString command;
    // The length is passed explicitly and leaves out the terminating zero, like the 4 given for
    // "true" above.
    command.concatFromAscii(path, static_cast<unsigned>(std::strlen(path)));
    for (auto _ : state) {
        const signed char code = CSIProcess::NewProcessSync(command, args, true);
        // The program does nothing and succeeds, so a code other than 0 means that the run itself
        // went wrong.
        if (code != 0) {
            state.SkipWithError("NewProcessSync failed");
            break;
        }
        benchmark::DoNotOptimize(code);
    }
}

std::vector<unsigned char> oneMiB() {
    std::vector<unsigned char> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    return bytes;
}

// Demands a 16-byte result from OpenSSL as well as equal bytes, so a failed EVP call does not pass
// as agreement.
bool sameDigest(const std::vector<unsigned char>& bytes) {
    unsigned char ours[16], theirs[16];
    unsigned n = 0;
    MD5::Digest(bytes.data(), static_cast<unsigned>(bytes.size()), ours);
    EVP_Digest(bytes.data(), bytes.size(), theirs, &n, EVP_md5(), nullptr);
    return n == 16 && std::memcmp(ours, theirs, 16) == 0;
}

void BM_MD5RawOpenSSL(benchmark::State& state) {
    const auto bytes = oneMiB();
    // Done before the loop, so the comparison costs no measured time.
    if (!sameDigest(bytes)) {
        state.SkipWithError("digests differ");
        return;
    }
    for (auto _ : state) {
        unsigned char digest[16];
        unsigned n = 0;
        // One call covers setting up the digest, hashing and finishing, matching the single call
        // on our side.
        EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_MD5Ours(benchmark::State& state) {
    const auto bytes = oneMiB();
    if (!sameDigest(bytes)) {
        state.SkipWithError("digests differ");
        return;
    }
    for (auto _ : state) {
        unsigned char digest[16];
        // The length parameter is unsigned; 1,048,576 fits easily.
        MD5::Digest(bytes.data(), static_cast<unsigned>(bytes.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(BM_SpawnRawPosixSpawnWaitpid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnNewProcessSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MD5RawOpenSSL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MD5Ours)->Unit(benchmark::kMicrosecond);
