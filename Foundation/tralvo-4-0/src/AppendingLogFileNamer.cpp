#include <tralvo/log/AppendingLogFileNamer.h>

#include <tralvo/log/DerodInfo.h>
#include <platform/HostPath.h>

#include <filesystem>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace Tralvo400 {

namespace {

/// The counter of a numbered name, or false when the part between prefix and suffix is not a
/// decimal number (or too long to be one).
bool counter_of(std::string_view name, std::string_view prefix, std::string_view suffix, std::uint64_t& counter) {
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix) return false;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 18) return false;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    counter = value;
    return true;
}

}  // namespace

AppendingLogFileNamer::~AppendingLogFileNamer() = default;

std::vector<std::string> AppendingLogFileNamer::existing_files() {
    const std::string prefix = stem() + "_trace.";
    const std::string suffix = "." + info_.logext().text();
    // Only matching names are kept: a folder of many other files costs no copies of them.
    std::vector<std::pair<std::uint64_t, std::string>> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(platform::toHostPath(std::string_view(folder())), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string& host = it->path().native();
        const std::size_t slash = host.rfind('/');
        const std::string_view name = std::string_view(host).substr(slash == std::string::npos ? 0 : slash + 1);
        std::uint64_t counter = 0;
        if (counter_of(name, prefix, suffix, counter)) found.emplace_back(counter, std::string(name));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The folder part is the same for every file: join it once.
    const std::string base = in_folder("x");
    const std::string folderPart = base.substr(0, base.size() - 1);
    std::vector<std::string> files;
    files.reserve(found.size());
    for (const auto& entry : found) files.push_back(folderPart + entry.second);
    counter_ = found.empty() ? 0 : found.back().first;
    // The newest file is continued, so it is not a finished file: only the others may be pruned.
    pending_ = files.empty() ? std::string() : files.back();
    if (!files.empty()) files.pop_back();
    return files;
}

std::string AppendingLogFileNamer::next_name() {
    if (!pending_.empty()) return std::exchange(pending_, std::string());
    ++counter_;
    char number[32];
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(counter_));
    return in_folder(stem() + "_trace." + number + "." + info_.logext().text());
}

bool AppendingLogFileNamer::owns(const std::string& path) const {
    std::uint64_t counter = 0;
    return counter_of(own_name(path), stem() + "_trace.", "." + info_.logext().text(), counter);
}

}  // namespace Tralvo400
