// StandInEngine.cpp — the engine as the bootstrap tests see it: writes its arguments and the
// files of its own folder (relative paths, sorted) to the file named by ZAVREL_TEST_ENGINE_OUT,
// then exits with the code in ZAVREL_TEST_ENGINE_EXIT (default 0).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const char* out = std::getenv("ZAVREL_TEST_ENGINE_OUT");
    if (out != nullptr) {
        std::ofstream report(out, std::ios::app);
        report << "program:" << argv[0] << '\n';
        for (int i = 1; i < argc; ++i) report << "arg:" << argv[i] << '\n';
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        std::vector<std::string> files;
        for (auto it = std::filesystem::recursive_directory_iterator(self, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            files.push_back(std::filesystem::relative(it->path(), self).string());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) report << "tree:" << file << '\n';
        report << "end\n";
    }
    const char* code = std::getenv("ZAVREL_TEST_ENGINE_EXIT");
    return code != nullptr ? std::atoi(code) : 0;
}
