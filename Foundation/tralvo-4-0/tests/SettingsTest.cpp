// SettingsTest.cpp — "Qo_TRACE_" settings with their defaults, the echo levels and lines.
#include <tralvo/Debug.h>
#include <tralvo/Settings.h>
#include <tralvo/vevador/Portable.h>

#include "Echo.h"
#include "ScopedEnvironmentVariable.h"
#include "SettingsReader.h"
#include "TempSystemRoot.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

using namespace Tralvo400;
using testsupport::ScopedEnvironmentVariable;
using tralvotest::capturedStdout;

namespace {

// Every variable the settings read, so a test states all of them and the host's own
// environment cannot leak in.
const char* const kAllKeys[] = {"ECHO",       "INFO",         "WARN",          "ERROR",         "ASSERT",
                                "AT_FORMAT",  "TEST_FREEVARS", "TAG_FILES",    "DATA_MODEL",    "HOST",
                                "PROCESS",    "PID",          "PULLABLE",      "PERIOD_S",      "CONFIGSCRIPT",
                                "CONFIGSCRIPT_40", "NAME",    "LOGDIR",        "LOGEXT",        "CONFIGDIR",
                                "CONFIGDIR_40", "CONFIGFILE", "CONFIGFILE_40"};

// Follows from the profile folder that SettingsEnvironment sets, so both must change together.
const std::string kUserLogFolder = "C:\\Users\\tester\\.vormil\\logging";
// The process name expected while PROCESS is unset. The default device name and configuration file
// name are built from it.
const std::string kProcess = "tralvo-4-0_tests";

// Sets the given "Qo_TRACE_" variables and clears all others for its scope.
class SettingsEnvironment {
public:
    // Goes through kAllKeys, not through `values`, so a variable missing from kAllKeys is silently
    // ignored here: add a new setting there first. A key that is not given keeps the null value
    // and is cleared. If a key is given twice, the later value wins.
    explicit SettingsEnvironment(const std::vector<std::pair<std::string, const char*>>& values) {
        // A fixed profile folder makes the expected user log folder the same on each host and for
        // each account.
        profile_ = std::make_unique<ScopedEnvironmentVariable>("ZAVREL_OS_USER_PROFILE", "C:\\Users\\tester");
        for (const char* key : kAllKeys) {
            const char* value = nullptr;
            for (const auto& [k, v] : values)
                if (k == key) value = v;
            // Adds the prefix, so the tables below use the short names.
            vars_.push_back(std::make_unique<ScopedEnvironmentVariable>(std::string("Qo_TRACE_") + key, value));
        }
    }

private:
    std::unique_ptr<ScopedEnvironmentVariable> profile_;
    // One guard for each key. The variables stay as set for as long as this object lives.
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> vars_;
};

// The variables hold during the read and are put back on return, so the Settings that come back no
// longer depend on them. The read also sets the process-wide echo levels and position format,
// which later checks in this file rely on.
Settings readWith(const std::vector<std::pair<std::string, const char*>>& values) {
    SettingsEnvironment env(values);
    return read_settings();
}

}  // namespace

class SettingsTest : public testing::Test {
protected:
    tralvotest::QuietEcho quiet;
};

TEST_F(SettingsTest, DefaultsKeepLogsAndConfigurationInTheUserLogFolder) {
    const Settings s = readWith({});
    // With an empty list all the variables in kAllKeys are cleared, so what follows are the
    // built-in values.
    EXPECT_EQ(s.environment.data_model, 32);
    EXPECT_EQ(s.environment.host_name, "localhost");
    EXPECT_EQ(s.environment.process_name, kProcess);
    EXPECT_EQ(s.environment.process_id, VEVador400::Portable::getpid());
    EXPECT_TRUE(s.environment.pullable);
    EXPECT_EQ(s.environment.period, SimpleTime400::seconds(60));
    EXPECT_EQ(s.environment.configscript, "");
    EXPECT_EQ(s.environment.user_log_folder, kUserLogFolder);

    EXPECT_EQ(s.defaults.device_name, kProcess);
    EXPECT_EQ(s.defaults.log_extension, "glf");
    EXPECT_EQ(s.defaults.log_folder, kUserLogFolder);
    EXPECT_EQ(s.defaults.config_folder, kUserLogFolder);
    // The file is the configuration folder, a backslash, the process name and "_trace.ini".
    EXPECT_EQ(s.defaults.config_file, kUserLogFolder + "\\" + kProcess + "_trace.ini")
        << "nothing is read from the working folder by default";
}

TEST_F(SettingsTest, VariablesOverrideTheDefaults) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, const char*>> vars;
        // Turns the field under test into text, so numbers, flags and strings share one table.
        std::function<std::string(const Settings&)> field;
        std::string expected;
    } cases[] = {
        {"pullable only 0 and 1", {{"PULLABLE", "true"}}, [](const Settings& s) { return std::to_string(s.environment.pullable); }, "1"},
        {"pullable 0", {{"PULLABLE", "0"}}, [](const Settings& s) { return std::to_string(s.environment.pullable); }, "0"},
        {"period with trailing text", {{"PERIOD_S", "30s"}}, [](const Settings& s) { return std::to_string(SimpleTime400::whole_seconds(s.environment.period)); }, "60"},
        {"period with blanks", {{"PERIOD_S", " 30 "}}, [](const Settings& s) { return std::to_string(SimpleTime400::whole_seconds(s.environment.period)); }, "30"},
        {"period too large for int", {{"PERIOD_S", "99999999999"}}, [](const Settings& s) { return std::to_string(SimpleTime400::whole_seconds(s.environment.period)); }, "60"},
        {"data model", {{"DATA_MODEL", "64"}}, [](const Settings& s) { return std::to_string(s.environment.data_model); }, "64"},
        {"pid", {{"PID", "4711"}}, [](const Settings& s) { return std::to_string(s.environment.process_id); }, "4711"},
        {"host", {{"HOST", "box"}}, [](const Settings& s) { return s.environment.host_name; }, "box"},
        {"configscript _40 wins", {{"CONFIGSCRIPT_40", "a;"}, {"CONFIGSCRIPT", "b;"}}, [](const Settings& s) { return s.environment.configscript; }, "a;"},
        {"name", {{"NAME", "dev"}}, [](const Settings& s) { return s.defaults.device_name; }, "dev"},
        {"registered extension", {{"LOGEXT", "xml"}}, [](const Settings& s) { return s.defaults.log_extension; }, "xml"},
        {"unregistered extension", {{"LOGEXT", "zip"}}, [](const Settings& s) { return s.defaults.log_extension; }, "glf"},
        {"configdir _40 wins", {{"CONFIGDIR_40", "C:\\a"}, {"CONFIGDIR", "C:\\b"}}, [](const Settings& s) { return s.defaults.config_folder; }, "C:\\a"},
        {"configdir _40 empty", {{"CONFIGDIR_40", ""}, {"CONFIGDIR", "C:\\b"}}, [](const Settings& s) { return s.defaults.config_folder; }, "C:\\b"},
        {"configdir follows logdir", {{"LOGDIR", "C:\\logs"}}, [](const Settings& s) { return s.defaults.config_folder; }, "C:\\logs"},
        {"console logdir keeps config in the user folder", {{"LOGDIR", "-"}}, [](const Settings& s) { return s.defaults.config_folder; }, kUserLogFolder},
        {"working folder only when asked", {{"LOGDIR", "."}}, [](const Settings& s) { return s.defaults.config_file; }, ".\\" + kProcess + "_trace.ini"},
        {"file-safe process name", {{"PROCESS", "my:app"}}, [](const Settings& s) { return s.defaults.config_file; }, kUserLogFolder + "\\my_app_trace.ini"},
        {"configfile _40 wins", {{"CONFIGFILE_40", "C:\\x.ini"}, {"CONFIGFILE", "C:\\y.ini"}}, [](const Settings& s) { return s.defaults.config_file; }, "C:\\x.ini"},
        {"device name follows process", {{"PROCESS", "proc"}}, [](const Settings& s) { return s.defaults.device_name; }, "proc"},
    };
    // A number must be whole apart from blanks around it: " 30 " gives 30, but "30s" and
    // 99999999999 (above the int limit 2147483647) fall back to 60. A name ending in _40 wins over
    // the plain one unless it is empty. The configuration folder follows LOGDIR when it has no
    // setting of its own, except for the console value "-", which is no folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.field(readWith(c.vars)), c.expected);
    }
}

TEST_F(SettingsTest, ALogFolderLongerThan127BytesIsRefusedWithAWarning) {
    // The refusal is written as a warning, so that level has to be on for the text to be captured.
    Debug::set_warn(true);
    // "C:\" is 3 bytes, and 3 + 125 = 128 is one more than the limit.
    const std::string longFolder = "C:\\" + std::string(125, 'x');  // 128 bytes
    // Declared outside the lambda so that the settings are still at hand when the capture has
    // ended.
    Settings s;
    const std::string out = capturedStdout([&] { s = readWith({{"LOGDIR", longFolder.c_str()}}); });
    // The long value is dropped as a whole, not cut to fit, and the default folder takes its
    // place.
    EXPECT_EQ(s.defaults.log_folder, kUserLogFolder);
    EXPECT_NE(out.find("\nTralvo Warning: Qo_TRACE_LOGDIR is longer than 127 bytes"), std::string::npos) << out;

    // 3 + 124 = 127 bytes, the longest value accepted.
    const std::string fits = "C:\\" + std::string(124, 'x');  // 127 bytes
    EXPECT_EQ(readWith({{"LOGDIR", fits.c_str()}}).defaults.log_folder, fits);
}

TEST_F(SettingsTest, EchoLevelsFromTheEnvironment) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, const char*>> vars;
        // The levels build on one another, so turning one on also turns on those to its left.
        // INFO=1 therefore gives error and warn as well, even against ERROR=0.
        bool error, warn, info, echo;
    } cases[] = {
        {"none", {}, false, false, false, false},
        {"info with error 0", {{"INFO", "1"}, {"ERROR", "0"}}, true, true, true, false},
        {"echo", {{"ECHO", "1"}}, true, true, true, true},
        {"warn", {{"WARN", "1"}}, true, true, false, false},
        {"error text true is not 1", {{"ERROR", "true"}}, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left behind: switching error off also switches off the
        // levels above it.
        Debug::set_error(false);
        // The capture keeps the lines that rows with info on would write out of the test log; its
        // result is not needed.
        capturedStdout([&] { readWith(c.vars); });
        EXPECT_EQ(Echo::error_flag(), c.error);
        EXPECT_EQ(Echo::warn_flag(), c.warn);
        EXPECT_EQ(Echo::info_flag(), c.info);
        EXPECT_EQ(Echo::echo_flag(), c.echo);
    }
}

TEST_F(SettingsTest, InfoLevelWritesTheSwitchesAndTheSummary) {
    // The format name is accepted in any mix of upper and lower case and is reported in its
    // standard spelling, Java.
    const std::string out = capturedStdout([] { readWith({{"INFO", "1"}, {"AT_FORMAT", "jAvA"}}); });
    // An exact match, so the order counts too: the three switch lines first, then the summary,
    // with nothing in between.
    EXPECT_EQ(out,
              "\nTralvo Info: INFO = 1\n"
              "\nTralvo Info: WARN = 1\n"
              "\nTralvo Info: ERROR = 1\n"
              "\nTralvo Info: Tralvo_env_vars (), ECHO=0, INFO=1, WARN=1, ERROR=1, ASSERT=0, AT_FORMAT=Java, "
              "TEST_FREEVARS=0\n");
    EXPECT_TRUE(Echo::info_flag());
    // The position format belongs to the process, not to the returned Settings, so without this
    // read the Java form would stay on for the tests that follow.
    capturedStdout([] { readWith({}); });  // back to the C++ position format
}

TEST_F(SettingsTest, SwitchesCascadeAlongTheLevels) {
    Debug::set_echo(true);
    EXPECT_TRUE(Echo::error_flag() && Echo::warn_flag() && Echo::info_flag() && Echo::echo_flag());
    // Switching a level off takes the higher ones with it: info and echo go off, error below it
    // stays on.
    EXPECT_TRUE(Debug::set_warn(false)) << "returns the previous value";
    EXPECT_TRUE(Echo::error_flag());
    EXPECT_FALSE(Echo::warn_flag() || Echo::info_flag() || Echo::echo_flag());
    Debug::set_error(false);
    // Returns the previous state, false after error was switched off. The call raises error and
    // warn along with info but leaves echo, the level above, off.
    EXPECT_FALSE(Debug::set_info(true));
    EXPECT_TRUE(Echo::error_flag() && Echo::warn_flag());
    EXPECT_FALSE(Echo::echo_flag());
}

TEST_F(SettingsTest, SwitchLinesAreWrittenOnlyWhileInfoIsOn) {
    EXPECT_EQ(capturedStdout([] { Debug::set_error(true); }), "") << "info was off";
    // Info goes on first, so its own line and those for warn and error are all written. The ERROR
    // line appears although error was already on from the call before.
    EXPECT_EQ(capturedStdout([] { Debug::set_echo(true); }),
              "\nTralvo Info: INFO = 1\n\nTralvo Info: WARN = 1\n\nTralvo Info: ERROR = 1\n");
    // Going down, the lines are written while info is still on, so there is no "INFO = 0" line at
    // the end.
    EXPECT_EQ(capturedStdout([] { Debug::set_error(false); }),
              "\nTralvo Info: ERROR = 0\n\nTralvo Info: WARN = 0\n") << "info goes off after the warn line";
}

TEST_F(SettingsTest, EchoLinesNameSourceLineAndThread) {
    ScopedEnvironmentVariable var("Qo_TRACE_PULLABLE", "1");
    // Switched on before the capture, so the switch lines are not part of `out` and the pattern
    // can match the whole text.
    Debug::set_echo(true);
    const std::string out = capturedStdout([] { Tralvo_getenv_bool("PULLABLE", false); });
    // The line number and the thread number are left open, so moving code in the source file does
    // not break the test. The value "1" is read as true and wins over the default false passed in.
    EXPECT_TRUE(std::regex_match(out, std::regex("\"\\.\\./src/\\.\\\\Tralvo\\.cpp\", line [0-9]+: \\(Thr-[0-9]+\\): "
                                                 "Tralvo_getenv_bool \\(PULLABLE\\) = true\n")))
        << out;
}

TEST_F(SettingsTest, HostileValuesAreEscapedInEchoAndPrintLines) {
    Debug::set_echo(true);
    // Holds a line feed, which could start what looks like a new message, and the escape byte
    // 0x1b, which a terminal would act on. Both must come out as visible text.
    const std::string hostile = "C:\\a\nTralvo Error: forged\x1b[2J";
    ScopedEnvironmentVariable var("Qo_TRACE_LOGDIR", hostile.c_str());
    const std::string out = capturedStdout([] { Tralvo_getenv_dir("LOGDIR"); });
    EXPECT_NE(out.find("= 'C:\\a\\x0ATralvo Error: forged\\x1B[2J'\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line, whatever the value";

    Environment env;
    env.process_name = "p\r\nq";
    // The length 3 is given because the zero byte would otherwise end the string after "x".
    env.configscript = std::string("x\0y", 3);
    std::ostringstream os;
    env.print(os);
    EXPECT_NE(os.str().find("process_name = 'p\\x0D\\x0Aq';"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find("configscript = 'x\\x00y';"), std::string::npos) << os.str();
}

TEST_F(SettingsTest, HugeAndMalformedVariablesFallBackCleanly) {
    // 65536 digits, far beyond any integer type, used both as a process id and as a file
    // extension.
    const std::string huge(1 << 16, '7');
    // 0xff and 0xfe do not occur in UTF-8, and 0xc3 starts a two-byte character whose second byte
    // is absent.
    const std::string invalidUtf8 = "\xff\xfe\xc3";
    const Settings s = readWith({{"PID", huge.c_str()}, {"PERIOD_S", "-"}, {"DATA_MODEL", "0x20"},
                                 {"PROCESS", invalidUtf8.c_str()}, {"LOGEXT", huge.c_str()}});
    // A process id that cannot be read gives way to the real one.
    EXPECT_EQ(s.environment.process_id, VEVador400::Portable::getpid());
    EXPECT_EQ(s.environment.period, SimpleTime400::seconds(60));
    EXPECT_EQ(s.environment.data_model, 32);
    EXPECT_EQ(s.defaults.log_extension, "glf");
    // Asks for some name without fixing which one, since the configuration file and device names
    // are built from it.
    EXPECT_FALSE(s.environment.process_name.empty());
}

TEST_F(SettingsTest, EnvironmentPrintForm) {
    Environment env;
    env.process_name = "app";
    env.process_id = 12;
    env.configscript = "x = 1;";
    std::ostringstream os;
    env.print(os);
    // The fields not set above show their defaults: data model 32, localhost, pullable and a
    // period of 60 seconds, printed as 1:0.
    EXPECT_EQ(os.str(),
              "{\n\tdata_model   = 32;\n\thost_name    = 'localhost';\n\tprocess_name = 'app';\n"
              "\tprocess_id   = 12;\n\tpullable     = true;\n\tperiod       = 1:0;\n\tconfigscript = 'x = 1;';\n}");
}

TEST_F(SettingsTest, TheProcessReadsItsSettingsOnce) {
    // A copy, so the comparison below does not end up comparing the stored setting with itself.
    const std::string host = environment().host_name;
    // The variable changes after the first environment() call, so it comes too late to have an
    // effect.
    ScopedEnvironmentVariable var("Qo_TRACE_HOST", "changed-later");
    EXPECT_EQ(environment().host_name, host);
    // Equal addresses show that both calls return the same object rather than a fresh read.
    EXPECT_EQ(&defaults(), &defaults());
}

TEST_F(SettingsTest, AssertionTextOnlyWithTheSwitch) {
    // A failed assertion neither throws nor ends the process here: the lambda returns and the
    // captured text is empty.
    EXPECT_EQ(capturedStdout([] { TRALVO_ASSERT(1 == 2); }), "");
    Debug::set_assert(true);
    const std::string out = capturedStdout([] { TRALVO_ASSERT(1 == 2); });
    // Switched off again before the check, so the setting does not reach other tests even if the
    // check fails.
    Debug::set_assert(false);
    // The leading ".*" allows for whatever path the compiler puts before the file name, and the
    // line number is left open.
    EXPECT_TRUE(std::regex_match(out, std::regex("\n.*SettingsTest\\.cpp:[0-9]+: Tralvo Assertion failed: 1 == 2\n")))
        << out;
}

TEST(FileSafeTest, ReplacesTheCharactersAFileNameCannotHold) {
    // The explicit length, 11 letters and 10 separators, carries the string past its zero byte,
    // which is replaced like the other characters. Each one becomes a single underscore, so the
    // length stays 21.
    EXPECT_EQ(file_safe(std::string("a\"b*c/d:e<f>g?h\\i|j\0k", 21)), "a_b_c_d_e_f_g_h_i_j_k");
    // Hyphens and dots are allowed and stay as they are.
    EXPECT_EQ(file_safe("plain-name.1"), "plain-name.1");
}

TEST(EchoTextTest, CutsNeverSplitAUtf8Character) {
    // 2 + 2 + 3 = 7 bytes, with character boundaries at 2, 4 and 7.
    const std::string text = "ab\xc3\xa9\xe2\x82\xac";  // "ab", e-acute (2 bytes), euro sign (3 bytes)
    // Byte 3 lies inside the e-acute, so the cut moves back to 2. A limit of 4 falls on a boundary
    // and keeps the character.
    EXPECT_EQ(Echo::cut_utf8(text, 3), "ab");
    EXPECT_EQ(Echo::cut_utf8(text, 4), "ab\xc3\xa9");
    // Byte 6 lies inside the euro sign, so the cut moves back to 4; two of its three bytes are
    // given up rather than left as a broken character.
    EXPECT_EQ(Echo::cut_utf8(text, 6), "ab\xc3\xa9");
    EXPECT_EQ(Echo::cut_utf8(text, 7), text);
    EXPECT_EQ(Echo::cut_utf8(text, 0), "");
}
