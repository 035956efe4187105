// ConfigTest.cpp — configuration records: clamps, conditional levels, LogLevel mapping, print.
#include <tralvo/Config.h>
#include <tralvo/Debug.h>
#include <tralvo/Settings.h>

#include "SettingsReader.h"
#include "Printed.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace Tralvo400;
using tralvotest::printed;

namespace {

// Predicates are compiled functions of the configuration language; the records only keep
// their identity, so any distinct addresses stand in for them here.
const ActivationConfig::Predicate* predicate(int n) {
    // The array is static, so predicate(0) returns the same address in each call and predicate(1)
    // a different one. n must lie from 0 to 3, and the result is good for comparison alone: what
    // it points at is a char, not a Predicate.
    static char storage[4];
    return reinterpret_cast<const ActivationConfig::Predicate*>(&storage[n]);
}

// Scoped test switch: clamps lifted.
class FreeVars {
public:
    // The destructor stores false rather than the earlier value, so these objects do not nest: the
    // end of an inner one would bring the clamps back for the outer one too.
    FreeVars() { ensure_started(); Debug::set_test_freevars(true); }
    ~FreeVars() { Debug::set_test_freevars(false); }
};

}  // namespace

TEST(ConfigDefaultsTest, RecordsStartWithTheirDefaults) {
    const Config c;
    EXPECT_EQ(c.activation.trace_severity().default_level(), 0);
    EXPECT_EQ(c.activation.log_severity().default_level(), 1);
    EXPECT_FALSE(c.activation.scope_only());
    EXPECT_EQ(c.activation.feature_mask(), 1);
    EXPECT_EQ(c.logfile.size(), 10000u);
    EXPECT_EQ(c.logfile.keep_num(), 0);
    EXPECT_FALSE(c.logfile.always_close());
    EXPECT_FALSE(c.logfile.append());
    // Extension and folder are compared with defaults() instead of literals, so the test holds
    // whatever values that record carries in this process.
    EXPECT_STREQ(c.logfile.logext(), defaults().log_extension.c_str());
    EXPECT_STREQ(c.logfile.logdir(), defaults().log_folder.c_str());
    EXPECT_EQ(c.display.display_mask(), 0x8000FDu);
    EXPECT_STREQ(c.display.administrator(), "");
    EXPECT_EQ(c.eval.assign_mask(), 0x1Fu);
}

TEST(LogFileConfigTest, SizeIsClampedUnlessTheTestSwitchIsOn) {
    LogFileConfig c;
    // The stored size lies from 1 to 1000000: 0 is raised to 1, 2000000 is lowered to 1000000, and
    // both 1000000 and 5 pass unchanged.
    const std::pair<std::uint32_t, std::uint32_t> clamped[] = {{0, 1}, {2000000, 1000000}, {1000000, 1000000}, {5, 5}};
    for (const auto& [given, stored] : clamped) {
        SCOPED_TRACE(given);
        c.size(given);
        EXPECT_EQ(c.size(), stored);
    }
    // Made after the loop because it would lift the very clamp the loop checks; from here to the
    // end of the test even 0 is stored as given.
    FreeVars free;
    c.size(0);
    EXPECT_EQ(c.size(), 0u);
}

TEST(LogFileConfigTest, KeepAndFlags) {
    LogFileConfig c;
    // keep and keep_num are two views of one number: true is stored as -1, false as 0, and a count
    // of 3 reads back as keep() being true.
    c.keep(true);
    EXPECT_EQ(c.keep_num(), -1);
    c.keep_num(3);
    EXPECT_TRUE(c.keep());
    c.keep(false);
    EXPECT_EQ(c.keep_num(), 0);
    c.append(true);
    c.always_close(true);
    // Both flags are on at this point, so clearing one of them shows that the other is left alone.
    c.append(false);
    EXPECT_TRUE(c.always_close());
    EXPECT_FALSE(c.append());
}

TEST(LogFileConfigTest, ExtensionGoesThroughTheRegisteredKinds) {
    LogFileConfig c;
    c.logext("xml");
    EXPECT_STREQ(c.logext(), "xml");
    // There are two different fallbacks: an unknown kind becomes "glf", while an empty text
    // selects the extension from defaults().
    c.logext("unknown-kind");
    EXPECT_STREQ(c.logext(), "glf");
    c.logext("");
    EXPECT_STREQ(c.logext(), defaults().log_extension.c_str());
}

TEST(LogFileConfigTest, AFolderLongerThan127BytesIsRefusedAndThePreviousKept) {
    tralvotest::QuietEcho quiet;
    LogFileConfig c;
    ASSERT_TRUE(c.logdir("C:\\logs"));
    // Three bytes of "C:\" and 125 letters make 128, one more than fits; the later text with 124
    // letters makes exactly 127 and is taken.
    const std::string tooLong = "C:\\" + std::string(125, 'y');
    Debug::set_warn(true);
    // Starts as true, so that false afterwards can only have come from logdir.
    bool taken = true;
    const std::string out = tralvotest::capturedStdout([&] { taken = c.logdir(tooLong); });
    EXPECT_FALSE(taken);
    EXPECT_STREQ(c.logdir(), "C:\\logs");
    EXPECT_NE(out.find("Tralvo Warning: log folder 'C:\\yyy"), std::string::npos) << out;
    EXPECT_NE(out.find("the log folder stays 'C:\\logs'"), std::string::npos) << out;

    const std::string fits = "C:\\" + std::string(124, 'y');
    EXPECT_TRUE(c.logdir(fits));
    EXPECT_EQ(std::string(c.logdir()), fits);
    EXPECT_TRUE(c.logdir(""));
    EXPECT_STREQ(c.logdir(), defaults().log_folder.c_str()) << "empty stands for the default";
}

TEST(DisplayConfigTest, MaskKeepsTheFixedFieldsOnAndTheTopBitsOff) {
    DisplayConfig d;
    // The bits of 0x8000FD come back even when 0 is given, and 0xFFFFFFFF loses its top four bits.
    // Under FreeVars neither rule applies, so 0xF0000000 is stored without the fixed bits.
    d.display_mask(0);
    EXPECT_EQ(d.display_mask(), 0x8000FDu);
    d.display_mask(0xFFFFFFFFu);
    EXPECT_EQ(d.display_mask(), 0x0FFFFFFFu);
    FreeVars free;
    d.display_mask(0xF0000000u);
    EXPECT_EQ(d.display_mask(), 0xF0000000u);
}

TEST(DisplayConfigTest, WidthsAreClampedTo127) {
    DisplayConfig d;
    // Negative widths go to the upper bound, not to 0: -1 and -128 both become 127, just as 128
    // and 200 do.
    const std::pair<int, int> cases[] = {{0, 0}, {127, 127}, {128, 127}, {200, 127}, {-1, 127}, {-128, 127}};
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        d.actors_display_width(given);
        EXPECT_EQ(d.actors_display_width(), stored);
    }
    FreeVars free;
    d.major_steps_display_width(-1);
    EXPECT_EQ(d.major_steps_display_width(), -1);
    d.major_steps_display_width(200);
    // Without the clamp the width is narrowed to a signed char, so 200 reads back as 200 - 256 =
    // -56; the cast gives the expected value the same narrowing.
    EXPECT_EQ(d.major_steps_display_width(), static_cast<signed char>(200));
}

TEST(DisplayConfigTest, TextsAreCutAtWholeUtf8Characters) {
    DisplayConfig d;
    // 62 letters and a two-byte character make 64 bytes. Cutting at 63 would leave half a
    // character, so the whole character goes and 62 bytes remain.
    std::string admin(62, 'a');
    admin += "\xc3\xa9";  // a two-byte character across the 63-byte limit
    d.administrator(admin);
    EXPECT_EQ(std::string(d.administrator()), std::string(62, 'a'));
    std::string console(254, 'c');
    // Three more bytes make 257; again no part of the character is kept, which leaves the 254
    // letters before it.
    console += "\xe2\x82\xac";
    d.console(console);
    EXPECT_EQ(std::string(d.console()), std::string(254, 'c'));
    d.console("short");
    EXPECT_STREQ(d.console(), "short");
}

TEST(ActivationConfigTest, LogLevelMapsToBothScales) {
    // Medium and High share log level 3 and differ only in trace, 2 against 3. The value 9 matches
    // no enumerator used here and gets the same pair as Low, 0 and 1.
    const struct {
        LogLevel level;
        int trace, log;
    } cases[] = {{LogLevel::None, -1, -1},
                 {LogLevel::Low, 0, 1},
                 {LogLevel::Medium, 2, 3},
                 {LogLevel::High, 3, 3},
                 {static_cast<LogLevel>(9), 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        ActivationConfig a;
        a.log_level(c.level);
        EXPECT_EQ(a.trace_severity().default_level(), c.trace);
        EXPECT_EQ(a.log_severity().default_level(), c.log);
    }
}

TEST(ActivationConfigTest, DirectLevelsAreClamped) {
    ActivationConfig a;
    // The two scales treat bad values differently: trace 7 falls back to 0 instead of the nearest
    // bound, while log 7 is lowered to 3. Below zero, trace -2 also becomes 0, but log -1 is kept.
    a.trace_severity(7);
    a.log_severity(7);
    EXPECT_EQ(a.trace_severity().default_level(), 0);
    EXPECT_EQ(a.log_severity().default_level(), 3);
    a.trace_severity(-2);
    a.log_severity(-1);
    EXPECT_EQ(a.trace_severity().default_level(), 0);
    EXPECT_EQ(a.log_severity().default_level(), -1);
}

TEST(ActivationConfigTest, TheLatestSetPredicateThatHoldsWins) {
    ActivationConfig a;
    const auto* p = predicate(0);
    const auto* q = predicate(1);
    // level() is handed a function that says which predicates hold, and the entry set last among
    // those wins: 3 when both hold, 1 when p alone does, and the default 0 when none does.
    // default_level(p) reads p's own entry without asking.
    a.trace_severity(1, p);
    a.trace_severity(3, q);
    const auto both = [](const ActivationConfig::Predicate*) { return true; };
    const auto onlyP = [p](const ActivationConfig::Predicate* x) { return x == p; };
    const auto none = [](const ActivationConfig::Predicate*) { return false; };
    EXPECT_EQ(a.trace_severity().level(both), 3);
    EXPECT_EQ(a.trace_severity().level(onlyP), 1);
    EXPECT_EQ(a.trace_severity().level(none), 0);
    EXPECT_EQ(a.trace_severity().default_level(p), 1);

    // The old entry of p is replaced, not joined by a second one, so the count stays at 2 while p
    // moves behind q in the order.
    a.trace_severity(2, p);  // setting P again makes it the latest
    EXPECT_EQ(a.trace_severity().level(both), 2);
    EXPECT_EQ(a.trace_severity().entries().size(), 2u);

    // Sets q on both scales and makes q the latest again, so the trace answer returns from p's 2
    // to 3.
    a.log_level_with_pred(LogLevel::High, q);
    EXPECT_EQ(a.log_severity().level(both), 3);
    EXPECT_EQ(a.trace_severity().level(both), 3);

    a.trace_severity(1);  // without predicate: every entry goes
    EXPECT_TRUE(a.trace_severity().entries().empty());
    EXPECT_EQ(a.trace_severity().level(both), 1);
}

TEST(ActivationConfigTest, FlagsWord) {
    ActivationConfig a;
    // Three feature bits are kept, so 0xFF becomes 7. In the flags word they sit one place up,
    // above the scope_only bit: 7 * 2 + 1 = 0xF, and later 4 * 2 + 1 = 0x9.
    a.feature_mask(0xFF);
    EXPECT_EQ(a.feature_mask(), 7);
    a.scope_only(true);
    EXPECT_EQ(a.flags(), 0xF);
    a.feature_mask(4);
    EXPECT_TRUE(a.scope_only());
    EXPECT_EQ(a.flags(), 0x9);
}

TEST(EvalConfigTest, AssignMaskReplacesTheLowFiveBits) {
    EvalConfig e;
    e.assign_mask(0x2);
    EXPECT_EQ(e.assign_mask(), 0x2u);
    // 0xE5 ends in the bits 00101, so 5 remains; the earlier 0x2 is replaced, not combined with
    // it.
    e.assign_mask(0xFFFFFFE5u);
    EXPECT_EQ(e.assign_mask(), 0x5u);
    EXPECT_EQ(e.flags(), 0x5u);
}

TEST(ConfigPrintTest, ADefaultConfigPrintsOnlyItsHeader) {
    // A setting equal to its default is left out of the print, which is why nothing follows the
    // header.
    EXPECT_EQ(printed(Config()), "// config\n// ______");
    EXPECT_EQ(Config(), Config());
}

TEST(ConfigPrintTest, ChangedSettingsPrintAsConfigurationText) {
    Config c;
    c.activation.log_level(LogLevel::Medium);
    c.activation.feature_mask(5);
    c.activation.scope_only(true);
    c.eval.assign_mask(0x3);
    c.logfile.size(20);
    c.logfile.keep(true);
    c.logfile.append(true);
    c.logfile.logext("xml");
    ASSERT_TRUE(c.logfile.logdir("C:\\t"));
    c.display.administrator("ops");
    // The sum is 0x18000FD, or 25166077, the number printed behind display_mask. Its nine set bits
    // give the nine field names in the text.
    c.display.display_mask(0x8000FD | 0x1000000);
    c.display.minor_steps_display_width(9);
    EXPECT_NE(c, Config());
    // A mask prints as 0 followed by one name for each set bit, with the plain number in a
    // comment: feature mask 5 has two bits set and gives two names. The order of the text is fixed
    // and does not follow the order of the calls above.
    EXPECT_EQ(printed(c),
              "// config\n// ______"
              "\ntrace_severity   = '2';"
              "\nlog_severity     = '3';"
              "\nfeature_mask = 0          // = 5\n  | feature_regular\n  | feature_admin\n  ;"
              "\nassign_mask = 0           // = 3\n  | assign_trace_severity\n  | assign_log_severity\n  ;"
              "\n\nscope_only    = true;"
              "\nsize          = 20;"
              "\nkeep_num      = -1;"
              "\nappend        = true;"
              "\nlog_ext       = \"xml\";"
              "\nlog_dir       = \"C:\\t\";"
              "\n\nadministrator = \"ops\";"
              "\ndisplay_mask = 0          // = 25166077"
              "\n  | field_time\n  | field_importance\n  | field_severity\n  | field_exc\n  | field_pid"
              "\n  | field_tid\n  | field_scope\n  | field_msg\n  | field_src_file\n  ;"
              "\n\nminor_steps_display_width    = 9;");
}
