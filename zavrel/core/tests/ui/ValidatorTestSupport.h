// ValidatorTestSupport.h — the library of test validators of both contracts in a UI binary
// folder of the machine, answering as the test's script says.
#pragma once

#include <platform/HostPath.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace validatortest {

inline const std::wstring kUIBinaryFolder = L"C:\\Program Files\\Zavrel\\ui\\";

/// Puts libZavrelTestValidators.so into kUIBinaryFolder and points the library at a script
/// and a record file in the root.
class TestValidators {
public:
    explicit TestValidators(const std::filesystem::path& root)
        : script_(root / "validators.txt"), recordFile_(root / "validators-record.txt") {
        const auto folder = platform::toHostPath(kUIBinaryFolder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(testprograms::buildFolder() / "libZavrelTestValidators.so",
                                   folder / "libZavrelTestValidators.so",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(script_).flush();
    }

    /// Replaces the script ("<key> <answer> [<output>]" per line).
    void script(const std::string& text) const { std::ofstream(script_, std::ios::trunc) << text; }
    /// The calls so far ("<entry> <key>"), and forgets them.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(recordFile_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::filesystem::remove(recordFile_);
        return lines;
    }

private:
    std::filesystem::path script_;
    std::filesystem::path recordFile_;
    testsupport::ScopedEnvironmentVariable scriptVariable_{"ZAVREL_TEST_VALIDATORS", script_.c_str()};
    testsupport::ScopedEnvironmentVariable recordVariable_{"ZAVREL_TEST_VALIDATORS_RECORD", recordFile_.c_str()};
};

}  // namespace validatortest
