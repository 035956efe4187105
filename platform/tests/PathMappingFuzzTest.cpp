// PathMappingFuzzTest.cpp — random Windows path texts, built from the pieces that matter to
// the mapping (separators, "..", drive and extended prefixes, NUL, non-ASCII names), never
// crash the mapping and never name a host path outside the system root, whatever folder
// setCurrentFolder leaves current. Runs for a bounded time (FuzzBudget.h).
#include <platform/CurrentFolder.h>
#include <platform/HostPath.h>
#include <platform/SystemRoot.h>

#include <FuzzBudget.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <random>

namespace fs = std::filesystem;

namespace {

// Joins random tokens into a text, sometimes makes that text the current folder, then maps it and
// checks where the host path lands. The current folder carries over from one case to the next, so
// later relative texts start from wherever an earlier case left it. The NUL token is built by
// count because a plain literal would give an empty string.
const std::wstring kTokens[] = {L"\\",   L"/",    L"..",   L".",     L"C:",    L"d:",  L"\\\\?\\", L"UNC\\",
                                L"\\\\", L"work", L"Work", L"srv",   L"share", L"a b", L"\u00C4rger", L":",
                                L"?",    L"*",    L"...",  L"%TEMP%", L"\\\\.\\", L"~1", std::wstring(1, L'\0'),
                                std::wstring(1, static_cast<wchar_t>(0xD800)), L"\U0001F600"};

std::wstring randomText(std::mt19937_64& random) {
    // Both bounds are inclusive: zero tokens gives the empty text, which the test expects to map
    // to nothing.
    std::uniform_int_distribution<std::size_t> length(0, 14);
    std::uniform_int_distribution<std::size_t> token(0, std::size(kTokens) - 1);
    std::wstring text;
    for (std::size_t n = length(random); n > 0; --n) text += kTokens[token(random)];
    return text;
}

// Unlike a check that first makes the path absolute, this refuses a relative path, because it has
// no relative form against an absolute root.
bool inside(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_normal().lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

TEST(PathMappingFuzzTest, NoTextLeavesTheRoot) {
    testsupport::TempSystemRoot root;
    const fs::path previous = fs::current_path();
    for (const char* folder : {"drives/c/work", "drives/d/Work", "unc/srv/share/work"})
        fs::create_directories(root.path() / folder);
    ASSERT_EQ(platform::setCurrentFolder(L"C:\\work"), platform::kErrorSuccess);

    testsupport::FuzzBudget budget;
    while (budget.more()) {
        // A fresh generator for each case ties the text to the seed shown in the trace.
        std::mt19937_64 random(budget.caseSeed());
        const std::wstring text = randomText(random);
        SCOPED_TRACE(testing::Message() << "case seed " << budget.caseSeed());
        // About one case in eight tries to change the folder. The result is ignored, since the
        // checks below must hold whether the change was accepted or refused.
        if (random() % 8 == 0) {
            (void)platform::setCurrentFolder(text);
            const std::wstring current = platform::currentFolder();
            ASSERT_TRUE(current.size() >= 3 && (current[1] == L':' || current.rfind(L"\\\\", 0) == 0))
                << "the current folder is a drive or share folder";
            ASSERT_TRUE(inside(fs::current_path(), root.path()));
        }
        const fs::path host = platform::toHostPath(text);
        // Handled before the checks below, which an empty host path would fail.
        if (text.empty() || text.find(L'\0') != std::wstring::npos) {
            ASSERT_TRUE(host.empty()) << "an empty text or one holding a NUL names nothing";
            continue;
        }
        ASSERT_TRUE(host.is_absolute()) << host;
        ASSERT_TRUE(inside(host, root.path())) << host;
        // The way back through a Windows text has to stay inside the root, but need not give the
        // same host path.
        ASSERT_TRUE(inside(platform::toHostPath(platform::toWindowsPath(host)), root.path()));
    }
    // Leaves the temporary tree before root is destroyed.
    fs::current_path(previous);
    RecordProperty("cases", static_cast<int>(budget.cases()));
}
