// JavaBridgeTest.cpp — a Java program compiled with javac loads the trace library on a real JVM
// and traces, opens a scope, administers a device, carries a call to another thread and back,
// and gets the library's failures as Java exceptions.
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A status of -1 means the command could not be started; otherwise it is what pclose returned,
// with 0 for a normal exit with code 0.
struct JavaRun {
    Lines lines;
    int status = -1;
};

// Builds one shell command, runs it and splits what it printed into lines. The arguments stand in
// single quotes, so the shell leaves the backslashes of a drive path alone, but logdir must not
// contain a single quote itself.
JavaRun run_java(const std::string& logdir) {
    std::string command;
    // With a preload library configured, it has to be loaded before the JVM. The address sanitizer
    // is told to leave SIGSEGV alone, because the JVM handles that signal for its own purposes.
    if (std::string(TRALVO_PRELOAD).size() > 0)
        command += "LD_PRELOAD='" TRALVO_PRELOAD ":libstdc++.so.6' "
                   "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:detect_odr_violation=0 ";
    // The folder "--" sends the main log to standard error, which 2>&1 joins to the output read
    // here.
    command += "Qo_TRACE_LOGDIR=-- '" TRALVO_JAVA "' -Xshare:off -cp '" TRALVO_JAVA_CLASSES
               "' com.quenex.tralvo.TralvoJavaTest '" TRALVO_LIBRARY "' '" + logdir + "' 2>&1";
    JavaRun run;
    // The output is read to its end before pclose, since a child that fills the pipe would
    // otherwise wait for a reader.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    run.status = pclose(pipe);
    std::size_t start = 0;
    // Only text closed by a newline becomes a line; an unfinished rest at the end is dropped.
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        run.lines.push_back(output.substr(start, end - start));
    return run;
}

// Compares whole lines, so a longer line that merely contains the text does not count. Use
// has_prefix where the end of a line varies.
bool has(const Lines& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

bool has_prefix(const Lines& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(JavaBridgeTest, AJavaProgramTracesOpensScopesAndAdministersDevices) {
    testsupport::TempSystemRoot root;
    std::filesystem::create_directories(root.path() / "drives" / "c");
    const JavaRun run = run_java("C:\\javalogs");
    ASSERT_EQ(run.status, 0);
    const Lines& l = run.lines;
    std::string all;
    // The whole output is attached to every later failure, because a single absent line says
    // little about what the Java program did.
    for (const auto& line : l) all += line + "\n";
    SCOPED_TRACE(all);
    // A fatal check: if the program stopped early, the checks of single lines below would only
    // repeat that.
    ASSERT_TRUE(has(l, "end")) << "the program ran to its end";
    EXPECT_TRUE(has(l, "main config true"));
    EXPECT_TRUE(has(l, "device java log"));
    EXPECT_TRUE(has(l, "wouldTrace false true")) << "activation code 2 passes what the filter refuses";
    EXPECT_TRUE(has(l, "period 1500")) << "the period keeps its milliseconds";
    EXPECT_TRUE(has_prefix(l, "state State{DeviceInfo{"));
    EXPECT_TRUE(has(l, "eval true 77"));
    EXPECT_TRUE(has(l, "scope javaScope 0 {rows=3} EventInfo{2,-1,0}"));
    EXPECT_TRUE(has(l, "user ann {USER=ann}"));
    EXPECT_TRUE(has(l, "served true"));
    EXPECT_TRUE(has(l, "call true"));
    EXPECT_TRUE(has(l, "bad call false"));
    EXPECT_TRUE(has(l, "CppException Zadeza::NullHandle: a zero handle was given"));
    EXPECT_TRUE(has(l, "Java exception from toString")) << "a callback's exception reaches its caller unchanged";
    EXPECT_TRUE(has(l, "end"));

    // The device's plain log file.
    std::string log;
    // The log files are joined whatever their names, in an order the directory iterator does not
    // define, so the checks below search for texts and do not compare positions.
    for (const auto& e : std::filesystem::directory_iterator(root.path() / "drives" / "c" / "javalogs"))
        log += testsupport::readFile(e.path());
    const auto contains = [&](const std::string& text) { return log.find(text) != std::string::npos; };
    EXPECT_TRUE(contains("error through the filter"));
    // The counterpart of the check above: without it, a filter that lets everything through would
    // go unnoticed.
    EXPECT_FALSE(contains("debug refused by the filter"));
    EXPECT_TRUE(contains("|==| | |")) << "importance code 6 is importance 2, written though filtered";
    EXPECT_TRUE(contains("forced, importance code 6"));
    EXPECT_FALSE(contains("never"));
    EXPECT_TRUE(contains("severity code 1"));
    EXPECT_TRUE(contains("open javaScope"));
    EXPECT_TRUE(contains("close javaScope Result=done Vars=(rows=\"3\")")) << log;
    EXPECT_TRUE(contains("START OUTGOING CALL svc.op"));
    EXPECT_TRUE(contains("END INCOMING CALL svc.op"));
    EXPECT_TRUE(contains("END OUTGOING CALL svc.op SPENT [")) << "the call came back to the caller";
}
