// TempSystemRoot.h — test fixture support: a fresh system root per test.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

/// Makes a unique temporary folder, points ZAVREL_SYSTEM_ROOT at it for this process and
/// its children, and removes it (restoring the variable) on destruction.
class TempSystemRoot {
public:
    TempSystemRoot();
    ~TempSystemRoot();
    TempSystemRoot(const TempSystemRoot&) = delete;
    TempSystemRoot& operator=(const TempSystemRoot&) = delete;

    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

/// Reads a whole file as bytes; empty when it does not exist.
std::string readFile(const std::filesystem::path& file);
/// Writes bytes to a file, creating its folders.
void writeFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace testsupport
