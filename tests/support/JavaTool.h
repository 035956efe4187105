// JavaTool.h — the Java runtime and the recording Java archive (java/RecordingJar.java) as the
// product's Java tools find them: a Java folder whose "jre\bin\java" is the platform's launcher
// zavrel_java (the system JDK's java, the archive's Windows path mapped), so that
// "<folder>\jre\bin\java.exe" runs it through the platform's program mapping, an archive copied
// under the name a tool expects, and the archive's answer and report for one run.
#pragma once

#include <platform/HostPath.h>

#include <TestPrograms.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

/// Makes `javaFolder` (a Windows path) hold "jre\bin\java", a link to the launcher zavrel_java.
inline void InstallJavaRuntime(const std::wstring& javaFolder) {
    const std::filesystem::path bin = platform::toHostPath(javaFolder) / "jre" / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(testprograms::buildFolder() / "zavrel_java", bin / "java");
}

/// Copies the recording archive to `windowsPath`.
inline void PlaceRecordingJar(const std::wstring& windowsPath) {
    const std::filesystem::path target = platform::toHostPath(windowsPath);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(testprograms::buildFolder() / "zavrel_recording.jar", target,
                               std::filesystem::copy_options::overwrite_existing);
}

/// What one run of the recording archive saw.
struct JarReport {
    bool ran = false;
    std::string jar;
    std::vector<std::string> arguments;
    std::string standardInput;
    std::string workingFolder;
};

/// Sets the recording archive's answer for the runs of its lifetime (the environment its
/// children inherit) and reads its report; the variables are removed when it goes.
class JarAnswer {
public:
    /// `output` and `error` take the escapes \n, \r and \\.
    JarAnswer(const std::filesystem::path& reportFile, const std::string& output, int exitCode = 0,
              const std::string& error = "")
        : report_(reportFile) {
        std::filesystem::remove(report_);
        setenv("ZAVREL_TEST_JAR_REPORT", report_.c_str(), 1);
        setenv("ZAVREL_TEST_JAR_OUT", output.c_str(), 1);
        setenv("ZAVREL_TEST_JAR_EXIT", std::to_string(exitCode).c_str(), 1);
        if (error.empty()) unsetenv("ZAVREL_TEST_JAR_ERR");
        else setenv("ZAVREL_TEST_JAR_ERR", error.c_str(), 1);
    }
    ~JarAnswer() {
        for (const char* name : {"ZAVREL_TEST_JAR_REPORT", "ZAVREL_TEST_JAR_OUT", "ZAVREL_TEST_JAR_EXIT", "ZAVREL_TEST_JAR_ERR"})
            unsetenv(name);
    }
    JarAnswer(const JarAnswer&) = delete;
    JarAnswer& operator=(const JarAnswer&) = delete;

    /// The last run's report, its texts unescaped; `ran` false when no run wrote one.
    JarReport report() const {
        JarReport result;
        std::ifstream in(report_);
        for (std::string line; std::getline(in, line);) {
            result.ran = true;
            const auto colon = line.find(':');
            const std::string key = line.substr(0, colon);
            const std::string value = unescape(line.substr(colon + 1));
            if (key == "jar") result.jar = value;
            else if (key == "arg") result.arguments.push_back(value);
            else if (key == "stdin") result.standardInput = value;
            else if (key == "cwd") result.workingFolder = value;
        }
        return result;
    }

private:
    static std::string unescape(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char next = text[++i];
            if (next == 'n') out += '\n';
            else if (next == 'r') out += '\r';
            else if (next == 'x' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else out += next;
        }
        return out;
    }
    std::filesystem::path report_;
};

}  // namespace testsupport
