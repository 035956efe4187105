// JastroBridgeTest.cpp — the Perl bridge's own contract on real interpreters: the status of a
// module that does not compile, the include folder, answers cut to the buffer, a run routine that
// dies, and interpreters made and freed on several threads.
#include "DrevanTestSupport.h"

#include <zavrel/executors/jastro/Jastro.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Drives the bridge's C functions directly with small Perl modules written to a temporary folder,
// without the executor or an action context. A test writes Module.pm, makes an interpreter of it
// with the folder's lib as include folder, checks the status, may call Drevan::RunAction, and
// destroys the interpreter. gtest builds a new fixture for each test, so tests share no folder,
// while the cases within a table run one after the other and overwrite the same Module.pm.
class JastroModules : public ::testing::Test {
protected:
    JastroModules() {
        // mkdtemp replaces the six X characters in place, so the pattern needs a writable buffer
        // rather than a literal.
        std::string pattern = (fs::temp_directory_path() / "jastro-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        fs::create_directories(folder_ / "lib");
        testsupport::writeFile(folder_ / "lib" / "Helper.pm", "package Helper; sub word { 'rollback' } 1;\n");
    }
    ~JastroModules() override { fs::remove_all(folder_); }

    /// Writes the module text and makes an interpreter of it with "-I<folder>/lib".
    void* make(const std::string& text, std::int32_t& status) {
        const fs::path module = folder_ / "Module.pm";
        testsupport::writeFile(module, text);
        const std::string include = "-I" + (folder_ / "lib").string();
        return GetPerlInterpreter(module.c_str(), include.c_str(), &status);
    }

    /// Runs the module's Drevan::RunAction; the answer, with the status in `status`.
    static std::string run(void* interpreter, std::int32_t& status) {
        std::array<char, kPerlAnswerBufferSize> answer;
        // With the buffer prefilled, a NUL found afterwards must come from the bridge; a zeroed
        // buffer would hide a missing terminator.
        answer.fill('x');
        std::int32_t reserved = 0;
        // The handle can be 0 because none of the modules here calls a script callback, so nothing
        // looks it up.
        ExecutePerlAction(interpreter, "script.pl", "entry", 0, answer.data(), &reserved, &status);
        EXPECT_NE(std::memchr(answer.data(), '\0', answer.size()), nullptr);
        return answer.data();
    }

    fs::path folder_;
};

TEST_F(JastroModules, TheStatusSaysWhetherTheModuleRan) {
    struct Case {
        const char* name;
        std::string module;
        bool usable;
    } cases[] = {
        {"a module that compiles", "package Drevan; sub RunAction { 'success' } 1;\n", true},
        {"a module using the include folder", "use Helper; package Drevan; sub RunAction { Helper::word() } 1;\n", true},
        {"a module that does not compile", "package Drevan; sub RunAction {\n", false},
        {"a module that dies", "die qq(not today\\n);\n", false},
        {"a module needing what the include folder lacks", "use NoSuchHelper; 1;\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t status = -1;
        void* interpreter = make(c.module, status);
        // A module that fails to compile still yields an interpreter, which has to be destroyed
        // like a usable one.
        ASSERT_NE(interpreter, nullptr);
        // Only zero against nonzero is compared, since the contract fixes no particular value for
        // an unusable module.
        EXPECT_EQ(status == 0, c.usable) << status;
        EXPECT_EQ(GetCurrentPerlInterpreter(), interpreter);
        DestroyPerlInterpreter(interpreter);
        EXPECT_EQ(GetCurrentPerlInterpreter(), nullptr);
    }
}

// The status tells apart answers that look alike: undef and die both leave an empty word, but with
// status 0 and 1. For the long word, 100 bytes meet a buffer of 40, so 39 and the NUL remain.
TEST_F(JastroModules, AnswersAreCutToTheBufferAndAFailedRunAnswersNothing) {
    struct Case {
        const char* name;
        std::string module;
        std::string answer;
        std::int32_t status;
    } cases[] = {
        {"a word", "package Drevan; sub RunAction { 'rollback' } 1;\n", "rollback", 0},
        {"a word from the include folder", "use Helper; package Drevan; sub RunAction { Helper::word() } 1;\n", "rollback", 0},
        {"a word longer than the buffer", "package Drevan; sub RunAction { 'w' x 100 } 1;\n", std::string(39, 'w'), 0},
        {"no word", "package Drevan; sub RunAction { undef } 1;\n", "", 0},
        {"a run routine that dies", "package Drevan; sub RunAction { die qq(broken\\n) } 1;\n", "", 1},
        {"no run routine", "1;\n", "", 1},
        {"a run routine that calls exit", "package Drevan; sub RunAction { CORE::exit(4) } 1;\n", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t status = -1;
        void* interpreter = make(c.module, status);
        // Even the module without a run routine loads with status 0; its failure shows only when
        // it is run.
        ASSERT_EQ(status, 0);
        EXPECT_EQ(run(interpreter, status), c.answer);
        EXPECT_EQ(status, c.status);
        DestroyPerlInterpreter(interpreter);
    }
}

// Interpreters made, run and freed on threads of their own at the same time.
TEST_F(JastroModules, InterpretersLiveOnSeveralThreadsAtOnce) {
    // The file is written once before any thread starts; calling make() in the threads would
    // rewrite it while others read it.
    const fs::path module = folder_ / "Module.pm";
    // The counter belongs to one interpreter, so runs 1 to 49 answer 'more' and the 50th
    // 'success'. A counter shared by the four threads would run on to 200 and equal 50 only once.
    testsupport::writeFile(module, "package Drevan; my $n = 0; sub RunAction { ++$n; $n == 50 ? 'success' : 'more' } 1;\n");
    const std::string include = "-I" + (folder_ / "lib").string();
    std::array<std::string, 4> last;
    {
        // The jthreads join when this block ends, so the answers are complete before they are read
        // below.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < last.size(); ++t)
            threads.emplace_back([&, t] {
                std::int32_t status = -1;
                void* interpreter = GetPerlInterpreter(module.c_str(), include.c_str(), &status);
                // A nonzero status ends the loop early, leaving an answer other than 'success' for
                // the final check.
                for (int i = 0; i < 50 && status == 0; ++i) last[t] = run(interpreter, status);
                DestroyPerlInterpreter(interpreter);
            });
    }
    for (const auto& answer : last) EXPECT_EQ(answer, "success");  // each counted its own 50 runs
}

}  // namespace
