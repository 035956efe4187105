// TestPrograms.h — where tests find the child program and the library that the build puts
// beside them (targets zavrel_test_child and ZavrelTestLibrary of platform/).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testprograms {

/// The folder of the running test program, where the build puts the test child and library.
inline std::filesystem::path buildFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

inline std::filesystem::path childProgram() { return buildFolder() / "zavrel_test_child"; }
inline std::filesystem::path testLibrary() { return buildFolder() / "libZavrelTestLibrary.so"; }

/// The lines the child wrote to its report file.
inline std::vector<std::string> reportLines(const std::filesystem::path& report) {
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The child's arguments after its program text.
inline std::vector<std::string> reportedArguments(const std::filesystem::path& report) {
    std::vector<std::string> args;
    for (const auto& line : reportLines(report))
        if (line.rfind("arg:", 0) == 0) args.push_back(line.substr(4));
    return args;
}

}  // namespace testprograms
