// ScriptedTool.h — a stand-in for a maker's tool that a DU carries: a small script that writes
// the output the test chose, then hands over to the test child (zavrel_test_child), which records
// its arguments and folder in the report named by ZAVREL_TEST_CHILD_OUT and ends with the exit
// code the test chose for the tool's first argument. The script first adds "tool:" and its own
// host path to the report (the child's program text is its own path).
#pragma once

#include <TestPrograms.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace testprograms {

struct ScriptedTool {
    /// Bytes written to standard output before the test child starts.
    std::string output;
    /// The exit code, unless the first argument has one of its own below.
    int exitCode = 0;
    std::map<std::string, int> exitCodeByFirstArgument;
};

/// A text between single quotes for the script.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/// Writes the tool at `hostPath` with the permission bits `mode`; its output lies beside it.
inline void writeScriptedTool(const std::filesystem::path& hostPath, const ScriptedTool& tool,
                              std::filesystem::perms mode = std::filesystem::perms(0755)) {
    const std::filesystem::path outputFile = hostPath.string() + ".output";
    std::ofstream(outputFile, std::ios::binary) << tool.output;
    std::ofstream script(hostPath, std::ios::binary | std::ios::trunc);
    script << "#!/bin/sh\ncode=" << tool.exitCode << "\ncase \"$1\" in\n";
    for (const auto& [argument, code] : tool.exitCodeByFirstArgument) script << shellQuoted(argument) << ") code=" << code << ";;\n";
    script << "esac\n[ -n \"$ZAVREL_TEST_CHILD_OUT\" ] && printf 'tool:%s\\n' \"$0\" >> \"$ZAVREL_TEST_CHILD_OUT\"\ncat " << shellQuoted(outputFile.string()) << "\nexec " << shellQuoted(childProgram().string())
           << " \"--exit=$code\" \"$@\"\n";
    script.close();
    std::filesystem::permissions(hostPath, mode);
}

/// The host paths of the scripted tools that ran, in order.
inline std::vector<std::filesystem::path> scriptedToolsRun(const std::filesystem::path& report) {
    std::vector<std::filesystem::path> tools;
    for (const auto& line : reportLines(report))
        if (line.rfind("tool:", 0) == 0) tools.emplace_back(line.substr(5));
    return tools;
}

}  // namespace testprograms
