// JavaLauncher.cpp — zavrel_java, the "java.exe" of the Java runtimes that the product's DUs and
// the tests lay out ("<folder>\jre\bin\java.exe"). The product's tools hand the runtime the
// archive as a Windows path ("-jar C:\...\tool.jar"), which the host's Java cannot open; the
// launcher maps that one path to the host (HostPath.h) and replaces itself with the system JDK's
// java (ZAVREL_JAVA_HOME of the build), every other argument, the standard streams, the working
// folder and the environment unchanged, so the exit code is Java's own. Exit code 127 when the
// JDK cannot be started.
#include <platform/HostPath.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::string java = std::string(ZAVREL_JAVA_HOME) + "/bin/java";
    std::vector<std::string> arguments{java};
    // Java's own options end at "-jar <archive>": what follows belongs to the tool and passes
    // unchanged, even a value that reads "-jar".
    bool archiveSeen = false;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
        if (!archiveSeen && std::strcmp(argv[i], "-jar") == 0 && i + 1 < argc) {
            arguments.push_back(platform::toHostPath(std::string_view(argv[++i])).string());
            archiveSeen = true;
        }
    }
    std::vector<char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(java.c_str(), pointers.data());
    std::fprintf(stderr, "zavrel_java: cannot start %s: %s\n", java.c_str(), std::strerror(errno));
    return 127;
}
