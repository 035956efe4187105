// TempSystemRoot.cpp — a fresh system root per test.
#include "TempSystemRoot.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

TempSystemRoot::TempSystemRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zavrel-test-XXXXXX").string();
    // mkdtemp fills in the X's inside the buffer it is given, so pattern must be writable and
    // holds the real folder name only after the call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // The old value is copied before setenv, which may invalidate getenv's pointer. hadPrevious_
    // keeps a variable set to nothing apart from one that was unset.
    if (const char* old = std::getenv("ZAVREL_SYSTEM_ROOT")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("ZAVREL_SYSTEM_ROOT", root_.c_str(), 1);
}

TempSystemRoot::~TempSystemRoot() {
    if (hadPrevious_) setenv("ZAVREL_SYSTEM_ROOT", previous_.c_str(), 1);
    else unsetenv("ZAVREL_SYSTEM_ROOT");
    std::error_code ec;
    // Gives the owner access to the root again in case a test took it away. With ec, neither call
    // throws out of the destructor.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace testsupport
