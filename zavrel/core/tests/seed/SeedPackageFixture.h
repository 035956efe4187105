// SeedPackageFixture.h — test support for whole seed files: a fresh emulated machine whose
// drive C: receives seed files written by the test or the sample product package.
#pragma once

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <SourceTree.h>

#include <filesystem>
#include <string>
#include <vector>

namespace seedtest {

/// The sample product package of the source tree.
inline std::filesystem::path samplePackageSource() { return testsupport::samplePackageFolder(); }

/// How many of the lines hold `text`.
inline long countContaining(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

/// True when one of the lines holds `text`.
inline bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return countContaining(lines, text) > 0;
}

class SeedPackageFixture : public ::testing::Test {
protected:
    /// Writes `bytes` to the file at `windowsPath` below C:\ (e.g. L"pkg\\du\\seed.xml") and
    /// returns the file's full Windows path.
    std::wstring writeSeed(const std::wstring& windowsPath, const std::string& bytes) {
        std::filesystem::path host = drive();
        std::wstring part;
        for (wchar_t c : windowsPath + L"\\") {
            if (c != L'\\') {
                part += c;
            } else if (!part.empty()) {
                host /= part;
                part.clear();
            }
        }
        testsupport::writeFile(host, bytes);
        return L"C:\\" + windowsPath;
    }

    /// Copies the sample package to C:\pkg\ and returns that folder (ending with "\").
    std::wstring installSamplePackage() {
        std::filesystem::create_directories(drive() / "pkg");
        std::filesystem::copy(samplePackageSource(), drive() / "pkg", std::filesystem::copy_options::recursive);
        return L"C:\\pkg\\";
    }

    std::filesystem::path drive() const { return root_.path() / "drives" / "c"; }

private:
    testsupport::TempSystemRoot root_;
};

}  // namespace seedtest
