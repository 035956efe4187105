// ConfigLanguageTest.cpp — the configuration language: tokens, grammar and meaning, the error
// file, the settings and the bounds, parsed into real configurations with real error files.
#include <tralvo/Config.h>
#include <tralvo/Function.h>
#include <tralvo/admin/DeviceInfo.h>

#include "ConfigLexer.h"

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

using L = ConfigLexer;

// Gives each test its own temporary system root and a device whose configuration file lies in it.
// Scripts are parsed from memory through run or tokens; the device supplies the name and the place
// of the error file, which run reads back from the host's side.
class ConfigLanguageTest : public testing::Test {
protected:
    // The fixture writes no app.ini: its path serves to place app.ini.err beside it. The folder
    // has to exist before a parse can create that file.
    ConfigLanguageTest() {
        info.configfile("C:\\cfg\\app.ini");
        info.name("app");
        fs::create_directories(host("cfg"));
    }
    // Maps a path on drive C to the host: "cfg/app.ini.err" is C:\cfg\app.ini.err for the device
    // and drives/c/cfg/app.ini.err under the root.
    fs::path host(const std::string& relative) const { return root.path() / "drives" / "c" / relative; }

    struct Result {
        bool ok;
        Config config;
        std::string err;  // the error file; "<none>" when none was made
    };
    // Parses script into a copy of start, so the caller's configuration is untouched. The old
    // error file goes first, because a clean parse leaves an existing one in place and its text
    // would be taken for this run's.
    Result run(const std::string& script, const Config& start = Config()) {
        fs::remove(host("cfg/app.ini.err"));
        std::istringstream in(script);
        Result r{false, start, {}};
        r.ok = ConfigLexer::parse(info, r.config, in, true);
        // A missing file is told apart from an empty one, so a row can demand that no file was
        // made at all.
        r.err = fs::exists(host("cfg/app.ini.err")) ? testsupport::readFile(host("cfg/app.ini.err")) : "<none>";
        return r;
    }

    /// The tokens of `text` as "token:value" (strings as "token:'text'"), then "!" and the
    /// message of a scanner error.
    std::string tokens(const std::string& text) {
        std::istringstream in(text);
        Config c;
        ConfigLexer lexer(in, c, info, false);
        std::string out;
        // The tokens found before a scanner error stay in the result, so a row can check how far
        // the scan got: "1abc" gives the integer 1 and then the message for 'abc'.
        try {
            for (L::Lexeme l = lexer.next_token(); l.token != L::END; l = lexer.next_token()) {
                out += std::to_string(l.token) + ":" +
                       (l.token == L::VAL_STR ? "'" + l.text + "'" : std::to_string(l.number)) + " ";
            }
        } catch (const ConfigLexer::Error& e) {
            out += std::string("!") + e.what();
        }
        return out;
    }

    testsupport::TempSystemRoot root;
    Admin::DeviceInfo info;
};

// Builds a piece of the text that tokens returns, including the closing space, so expected pieces
// can be joined with +. The default 0 is the number expected of tokens that carry no value.
std::string tok(int token, int value = 0) { return std::to_string(token) + ":" + std::to_string(value) + " "; }
std::string str(const std::string& text) { return std::to_string(L::VAL_STR) + ":'" + text + "' "; }

}  // namespace

TEST_F(ConfigLanguageTest, TokensTakeTheLongestMatch) {
    // The scanner takes the longest token at each point, so "<<<" is a shift and then a less-than.
    // Numbers are decimal: "0x1F" is 0 followed by the word x1F, and "007" is 7. A hex escape
    // takes two digits at most, making "\x414" an A and a 4; an octal one takes three, and \123 is
    // 83, the letter S. For the compound assignments the token's number tells which operator it
    // was.
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"a_b1", "!unexpected identifier 'a_b1'"},
        {"_a", "!unexpected token '_'"},
        {"1abc", tok(L::VAL_INT, 1) + "!unexpected identifier 'abc'"},
        {"0x1F", tok(L::VAL_INT, 0) + "!unexpected identifier 'x1F'"},
        {"007", tok(L::VAL_INT, 7)},
        {"<<=", tok(L::TK_OPEQ, 8)},
        {"|= -= ^= >>=", tok(L::TK_OPEQ, 6) + tok(L::TK_OPEQ, 0) + tok(L::TK_OPEQ, 7) + tok(L::TK_OPEQ, 9)},
        {"<<<", tok(L::TK_SHIFT, 0) + tok(L::TK_LESS)},
        {"=>", tok(L::TK_EQ) + tok(L::TK_MORE)},
        {"!==", tok(L::TK_NOTEQUAL) + tok(L::TK_EQ)},
        {"++-- || |", tok(L::TK_PLUSPLUS) + tok(L::TK_MINUSMINUS) + tok(L::TK_OROR) + tok(L::TK_OR)},
        {"'s'", "!unexpected token '''"},
        {"'LOW'", "!unexpected token '''"},
        {"'Low' ' ' '>>' 'log_information' 'trace_none'",
         tok(L::VAL_LOG_LEVEL, 1) + tok(L::VAL_SEV, 0) + tok(L::VAL_IMP, 4) + tok(L::VAL_QUENEX_LOG_LEVEL, 3) +
             tok(L::VAL_QUENEX_TRACE_LEVEL, -1)},
        {"if from_file_and_line tolv_component", tok(L::KWD_IF) + tok(L::KWD_FROM_FILE_AND_LINE) + tok(L::KWD_TOLV_COMPONENT)},
        {"xs low log_warn trace_path feature_all field_os", tok(L::VAL_IMP, 0) + tok(L::VAL_LOG_LEVEL, 1) +
             tok(L::VAL_QUENEX_LOG_LEVEL, 2) + tok(L::VAL_QUENEX_TRACE_LEVEL, 2) + tok(L::VAL_INT, 7) + tok(L::VAL_INT, 0x60)},
        {"size log_level", tok(L::VAL_INT_LHS) + tok(L::VAL_LOG_LEVEL_LHS)},
        {"\"a\\x41\"", str("aA")},
        {"\"\\x414\" \"\\1234\" \"\\t\\?\"", str("A4") + str("S4") + str("\t?")},
        {"\"\\x\"", "!incorrect string escape sequence '\\x' after \"\""},
        {"\"ab\\8\"", "!incorrect string escape sequence '\\8' after \"ab\""},
        {"\"ab\ncd\"", "!unterminated string literal \"ab\""},
        {"\"abc", "!eof in string literal \"abc\""},
        {"@\"say \"\"hi\"\"\"", str("say \"hi\"")},
        {"@\"C:\\dir\\x\"", str("C:\\dir\\x")},
        {"@\"a\r\nb\rc\"", str("a\nb\nc")},
        {"@\"open", "!eof in @\"\" string literal \"open\""},
        {"# comment\r1 // more", tok(L::VAL_INT, 1)},
        {"# to the end", ""},
        {"", ""},
        {"/* a * / ** \n */ 2", tok(L::VAL_INT, 2)},
        {"/* open", "!eof in /* ... */ multi line comment"},
        {"1\v", tok(L::VAL_INT, 1) + "!unexpected token '\v'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens(c.text), c.expected);
    }
}

TEST_F(ConfigLanguageTest, ErrorsAndWarningsReachTheErrorFileAtTheirPlace) {
    const struct {
        const char* script;
        bool ok;
        std::string err;
    } cases[] = {
        {"", true, "<none>"},
        {"# only comments\n/* and more */", true, "<none>"},
        {"echo(\"a\")", false, "error: syntax error: at line 1.10\n"},
        {"echo 5;", false, "error: after 'echo': between line 1.6 and line 1.7\n"},
        {"echo(5);", false, "error: after '(': between line 1.7 and line 1.8\n"},
        {"size = ;", false, "error: after int lhs =: between line 1.8 and line 1.9\n"},
        {"keep_num += ;", false, "error: after int lhs op=: between line 1.13 and line 1.14\n"},
        {"int \"5\";", false, "error: missing '(' after 'int': between line 1.7 and line 1.8\n"},
        {"1 2;", false, "error: syntax error: between line 1.3 and line 1.4\n"},
        {"}", false, "error: syntax error: between line 1.1 and line 1.2\n"},
        {"log_level = log_info;", false, "error: after log_level lhs =: between line 1.13 and line 1.21\n"},
        {"true == false ? 1 : 2;", false, "error: syntax error: between line 1.22 and line 1.23\n"},
        {"(true == false) ? 1 : 2; 1 < 2 ? 3 : 4;", true, "<none>"},
        {"if (false) size = 1 / 0;", false, "error: division by zero: between line 1.23 and line 1.24\n"},
        {"size = 3;\nsize = 4;\n\r\n  $", false, "error: unexpected token '$': at line 4.3\n"},
        {"die(\"stop\" + 1);", false, "error: stop1: at line 1.16\n"},
        {"if (false) die(\"no\");", true, "<none>"},
        {"warn(\"care\\nful\"); size = 5;", true, "warning: care\\x0Aful: at line 1.18\n"},
        {"eprint(\"to the error file\");", true, "to the error file"},
        {"error_file = stderr; size = ;", false, "<none>"},
        {"severity = error;", true, "warning: severity is no longer supported. Use quenex_trace_level or quenex_log_level instead: at line 1.18\n"},
        {"assign_mask = assign_log_level; append = true;", true, "warning: change to append is prohibited by the current assign_mask: at line 1.47\n"},
        {"testhook = \"1 x\"; testhook = \"5\";", true,
         "warning: Test framework not compiled in. Result: 1:fail: testhook not compiled in.: at line 1.18\n"
         "warning: Test framework not compiled in. Result: 5:fail:unknown test number: at line 1.34\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // One row sends its errors to stderr, so no error file appears for it; capturing keeps
        // that text out of the test's output. The capture must be ended before the next row starts
        // another.
        testing::internal::CaptureStderr();
        const Result r = run(c.script);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.err, c.err);
        // The assignments before the error are dropped too: the script that sets size to 3 and
        // then 4 before the stray $ still leaves the default configuration.
        if (!c.ok) {
            EXPECT_EQ(r.config, Config()) << "a failed script changes nothing";
        }
    }
}

TEST_F(ConfigLanguageTest, AnEarlierErrorFileStaysAfterACleanParse) {
    EXPECT_FALSE(run("size = ;").ok);
    const std::string before = testsupport::readFile(host("cfg/app.ini.err"));
    // Parses directly instead of through run, which would delete the error file that this test
    // expects to survive.
    std::istringstream in("size = 5;");
    Config c;
    EXPECT_TRUE(ConfigLexer::parse(info, c, in, true));
    EXPECT_EQ(testsupport::readFile(host("cfg/app.ini.err")), before);
}

TEST_F(ConfigLanguageTest, OnlyTheChosenBranchActsAndOperatorsBindAsTheLanguageSays) {
    // A keepNum of 0 and a size of 10000 are the untouched defaults, so those values show that an
    // assignment did not act. Precedence follows C: in 1 << 4 | 3 & 5 ^ 2, 3 & 5 is 1, ^ 2 makes
    // 3, and | 16 makes 19. Operands run from left to right: from 5, keep_num++ yields 5 and
    // ++keep_num yields 7, so size is 12. Text that is not wholly a number converts to 0: 12 + 0 -
    // 7 + 1 = 6.
    const struct {
        const char* script;
        std::int32_t keepNum;
        std::uint32_t size;
    } cases[] = {
        {"if (false) size = 5;", 0, 10000},
        {"if (false) size = 5; else keep_num = 2;", 2, 10000},
        {"true || (size = 7) > 0;", 0, 10000},
        {"false || (size = 7) > 0;", 0, 7},
        {"false && (size = 7) > 0;", 0, 10000},
        {"size = false ? (keep_num = 3) : (keep_num = 4);", 4, 4},
        {"if (false == true || true) size = 5;", 0, 10000},
        {"keep_num = 1 + 2 * 3 - 8 / 3 % 2;", 7, 10000},
        {"keep_num = 1 << 4 | 3 & 5 ^ 2;", 19, 10000},
        {"keep_num = -8 >> 1; keep_num -= 1; keep_num *= 3;", -15, 10000},
        {"keep_num = 5; size = keep_num++ + ++keep_num;", 7, 12},
        {"if (false) keep_num++; keep_num = keep_num;", 0, 10000},
        {"keep_num = size = 30;", 30, 30},
        {"(keep_num) = 4; keep_num <<= 2;", 16, 10000},
        {"keep_num = int(\"12\") + int(\"12x\") + int(\" -7 \") + int(true);", 6, 10000},
        {"keep_num = int(bool(\"0\")); keep_num = int(bool(\"false\")) + int(bool(\"FALSE\")) * 2 + int(bool(\"\")) * 4;", 2, 10000},
        {"if (string(3) + xs + error + true == \"3<<Etrue\") size = 9;", 0, 9},
        {"if (\"abc\" < \"abd\" && l > s && warning < error) size = 9;", 0, 9},
        {"if (getenv(\"TRALVO_SURELY_UNSET_VARIABLE\") == \"\") size = 8;", 0, 8},
        {"if (name == \"app\" && !main_device && device_id == 0 && cxx && !java) size = 11;", 0, 11},
        {"if (importance < xs) keep_num = 9;", 9, 10000},
        {"keep_num = 2147483647; keep_num++;", INT32_MIN, 10000},
        {"{ if (true) { keep_num = 1; } } ;;", 1, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Result r = run(c.script);
        EXPECT_TRUE(r.ok) << r.err;
        EXPECT_EQ(r.config.logfile.keep_num(), c.keepNum);
        EXPECT_EQ(r.config.logfile.size(), c.size);
    }
}

TEST_F(ConfigLanguageTest, SettingsKeepTheirBounds) {
    // Each reader turns its setting into text, so one table can hold numbers, flags and strings.
    // Numbers are clamped, not refused: size stays within 1 and 1000000, and -5 becomes 1 instead
    // of a huge unsigned value. Some display_mask bits cannot be cleared, so 0 reads back as
    // 0x8000FD. Overlong strings are cut, to 63 or 255 characters, and the extension "zip" leaves
    // "glf" in place.
    const struct {
        std::string script;
        std::function<std::string(const Config&)> read;
        std::string expected;
    } cases[] = {
        {"size = 0;", [](const Config& c) { return std::to_string(c.logfile.size()); }, "1"},
        {"size = 2000000;", [](const Config& c) { return std::to_string(c.logfile.size()); }, "1000000"},
        {"size = 50; size = size * 2;", [](const Config& c) { return std::to_string(c.logfile.size()); }, "100"},
        {"size = -5;", [](const Config& c) { return std::to_string(c.logfile.size()); }, "1"},
        {"display_mask = 0;", [](const Config& c) { return std::to_string(c.display.display_mask()); }, std::to_string(0x8000FD)},
        {"display_mask = field_all;", [](const Config& c) { return std::to_string(c.display.display_mask()); }, std::to_string(0xFFFFFFF)},
        {"display_mask = field_rank;", [](const Config& c) { return std::to_string(c.display.display_mask()); }, std::to_string(0x8000FF)},
        {"actors_display_width = 200; major_steps_display_width = -1;",
         [](const Config& c) { return std::to_string(c.display.actors_display_width()) + "/" + std::to_string(c.display.major_steps_display_width()); }, "127/127"},
        {"keep = true;", [](const Config& c) { return std::to_string(c.logfile.keep_num()); }, "-1"},
        {"keep_num = 5; keep = keep;", [](const Config& c) { return std::to_string(c.logfile.keep_num()); }, "-1"},
        {"assign_mask = assign_log_level; append = true; quenex_trace_level = trace_debug;",
         [](const Config& c) { return std::to_string(c.logfile.append()) + "/" + std::to_string(c.activation.trace_severity().default_level()); }, "0/3"},
        {"assign_mask = assign_none; assign_mask = 255;", [](const Config& c) { return std::to_string(c.eval.assign_mask()); }, "31"},
        {"feature_mask = feature_all; scope_only = true; always_close = true;",
         [](const Config& c) { return std::to_string(c.activation.feature_mask()) + std::to_string(c.activation.scope_only()) + std::to_string(c.logfile.always_close()); }, "711"},
        {"log_level = medium;", [](const Config& c) { return std::to_string(c.activation.trace_severity().default_level()) + "/" + std::to_string(c.activation.log_severity().default_level()); }, "2/3"},
        {"quenex_log_level = 'log_none'; quenex_trace_level = trace_none;",
         [](const Config& c) { return std::to_string(c.activation.log_severity().default_level()) + "/" + std::to_string(c.activation.trace_severity().default_level()); }, "-1/-1"},
        {"administrator = @\"" + std::string(70, 'a') + "\";", [](const Config& c) { return std::to_string(std::string(c.display.administrator()).size()); }, "63"},
        {"consultant = \"x\"; console = \"" + std::string(300, 'c') + "\";",
         [](const Config& c) { return std::string(c.display.administrator()) + std::to_string(std::string(c.display.console()).size()); }, "x255"},
        {"log_ext = \"log\"; log_dir = @\"C:\\logs\\app\";", [](const Config& c) { return std::string(c.logfile.logext()) + " " + c.logfile.logdir(); }, "log C:\\logs\\app"},
        {"log_ext = \"zip\";", [](const Config& c) { return std::string(c.logfile.logext()); }, "glf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Result r = run(c.script);
        // A value out of bounds is adjusted without failing the script.
        EXPECT_TRUE(r.ok) << r.err;
        EXPECT_EQ(c.read(r.config), c.expected);
    }
}

TEST_F(ConfigLanguageTest, OutputFileAndAboutGoWhereTheScriptSays) {
    const Result r = run("output_file = @\"C:\\cfg\\out.txt\"; echo(\"hello\"); print(\"a\"); print(\"b\" + nl); about = \"\";");
    ASSERT_TRUE(r.ok) << r.err;
    const std::string out = testsupport::readFile(host("cfg/out.txt"));
    // The first eleven characters show the order and the line ends: echo adds a newline, print
    // does not, so "a" and "b" join into "ab" and the break after them comes from nl. The text
    // that about writes starts right behind.
    EXPECT_EQ(out.substr(0, 11), "hello\nab\nTr") << out;
    EXPECT_NE(out.find("Build{"), std::string::npos) << out;
}

TEST_F(ConfigLanguageTest, PredicatesBindLevelsUntilTheirBlockEnds) {
    // at7 and at12 differ in the line alone, at12 and other in the file alone, so a wrong answer
    // shows which part of a predicate failed.
    EventInfo at7(M, At("src/a.cpp", 7)), at12(M, At("src/a.cpp", 12)), other(M, At("src/b.cpp", 12));
    {
        const Result r = run("[line > 5] { [line > 10] } quenex_log_level = log_error;");
        ASSERT_TRUE(r.ok) << r.err;
        ASSERT_EQ(r.config.activation.log_severity().entries().size(), 1u);
        const BoolFunction* p = r.config.activation.log_severity().entries()[0].predicate;
        EXPECT_TRUE(execute_function(*p, at7)) << "the predicate of the block ended with it";
    }
    {
        const Result r = run("{ [file == \"src/a.cpp\"] quenex_trace_level = trace_debug; } keep_num = 1;");
        ASSERT_TRUE(r.ok) << r.err;
        const auto& trace = r.config.activation.trace_severity();
        ASSERT_EQ(trace.entries().size(), 1u);
        // level asks the callback about the entries' predicates and falls back to the default
        // level: the event in a.cpp gets 3, the one in b.cpp gets 0. The null check keeps an entry
        // without a predicate from being dereferenced.
        const auto holds = [&](const EventInfo& e) {
            return trace.level([&](const BoolFunction* p) { return p != nullptr && execute_function(*p, e); });
        };
        EXPECT_EQ(holds(at12), 3);
        EXPECT_EQ(holds(other), 0);
    }
    {
        const Result r = run("if (false) [line > 10] quenex_trace_level = trace_debug;");
        ASSERT_TRUE(r.ok) << r.err;
        EXPECT_EQ(r.config.activation.trace_severity().entries().size(), 1u) << "the predicate is set whatever the flag";
    }
    {
        // Empty brackets end the current predicate. The plain assignment that follows sets the
        // defaults and also drops the conditional trace entry made before it; otherwise that entry
        // would still apply to lines above 10.
        const Result r = run("[line > 10] log_level = high; [ ] log_level = low;");
        ASSERT_TRUE(r.ok) << r.err;
        EXPECT_TRUE(r.config.activation.trace_severity().entries().empty());
        EXPECT_EQ(r.config.activation.trace_severity().default_level(), 0);
        EXPECT_EQ(r.config.activation.log_severity().default_level(), 1);
    }
    const struct {
        const char* predicate;
        bool at7, at12, other;
    } cases[] = {
        {"[ ! line > 10 && line > 20 ]", true, true, true},
        {"[ - line * 2 < -20 ]", false, true, true},
        {"[ line == 7 || file.ends_with(\"b.cpp\") ]", true, false, true},
        {"[ from_file(\"a.cpp\") && (line - 2) % 5 == 0 ]", true, true, false},
        {"[ from_file_and_line(\"a.cpp\", 1, 10) ]", true, false, false},
        {"[ file.contains(\"/b\") == false ]", true, true, false},
        {"[ func == \"\" && unit == \"\" && tolv_component == \"\" && true ]", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.predicate);
        const Result r = run(std::string(c.predicate) + " quenex_trace_level = trace_debug;");
        ASSERT_TRUE(r.ok) << r.err;
        // at(0) throws when the script made no entry, which fails the test instead of reading past
        // the end.
        const BoolFunction* p = r.config.activation.trace_severity().entries().at(0).predicate;
        EXPECT_EQ(execute_function(*p, at7), c.at7);
        EXPECT_EQ(execute_function(*p, at12), c.at12);
        EXPECT_EQ(execute_function(*p, other), c.other);
    }
    // The extra parentheses leave no trace in the built predicate, so both settings intern to the
    // same object and the pointers can be compared.
    const Result same = run("[line > 3] quenex_trace_level = trace_debug; [ (line > 3) ] quenex_log_level = log_info;");
    ASSERT_TRUE(same.ok);
    EXPECT_EQ(same.config.activation.trace_severity().entries()[0].predicate,
              same.config.activation.log_severity().entries()[0].predicate)
        << "equal predicates are one object";
}

TEST_F(ConfigLanguageTest, HostileScriptsFailWithAnErrorLineNeverACrash) {
    // The deep rows would exhaust the stack of a parser that recursed without a limit; here they
    // must end as a syntax error. The length limits apply to results as well as to literals: the
    // concatenation joins 40 pieces of 4000 bytes, each well under 65536, and fails on their sum
    // of up to 160000.
    const struct {
        const char* name;
        std::string script;
        std::string message;
    } cases[] = {
        {"deep parentheses", "size = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";", "error: wrong syntax"},
        {"deep blocks", std::string(100000, '{') + std::string(100000, '}'), "error: wrong syntax"},
        {"deep negation", "if (" + std::string(100000, '!') + "true) size = 5;", "error: wrong syntax"},
        {"deep assignments", [] { std::string s; for (int i = 0; i < 20000; ++i) s += "size = "; return s + "1;"; }(), "error: wrong syntax"},
        {"deep predicate", "[" + std::string(100000, '(') + "true" + std::string(100000, ')') + "]", "error: wrong syntax"},
        {"deep else if", [] { std::string s; for (int i = 0; i < 20000; ++i) s += "if (false) ; else "; return s + ";"; }(), "error: wrong syntax"},
        {"huge string", "console = \"" + std::string(200000, 'x') + "\";", "error: string literal longer than 65536 bytes"},
        {"huge concatenation", [] { std::string s = "console = \"\""; for (int i = 0; i < 40; ++i) s += " + \"" + std::string(4000, 'y') + "\""; return s + ";"; }(), "error: string longer than 65536 bytes"},
        {"huge word", std::string(100000, 'w') + ";", "error: identifier longer than 256 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.script);
        EXPECT_FALSE(r.ok);
        // Compares the start of the file, since the position of the error follows the message. The
        // count below rules out follow-up errors after the first.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err.substr(0, 200);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line";
        EXPECT_EQ(r.config, Config());
    }
}

TEST_F(ConfigLanguageTest, AFailingInputStreamFailsTheParseInsteadOfEndingTheProcess) {
    // Delivers one whole statement on the first read and throws on the second, so the failure
    // comes in the middle of a script that has already assigned something.
    struct Failing : std::streambuf {
        int sent = 0;
        int underflow() override {
            if (sent++ == 0) {
                // The buffer has to outlive this call, because the stream reads from it after
                // underflow returns, and setg needs writable characters. The - 1 leaves out the
                // closing zero byte.
                static char text[] = "size = 5; ";
                setg(text, text, text + sizeof text - 1);
                return text[0];
            }
            // An istream's own read functions catch this and set badbit, while code reading the
            // buffer directly would get the exception itself; either way the parse has to end in a
            // normal failure.
            throw std::runtime_error("device gone");
        }
    } buf;
    std::istream in(&buf);
    Config c;
    // This test goes through info.parse, which uses the installed parser, where the others call
    // ConfigLexer::parse directly. The setting is static and is not put back afterwards.
    Admin::DeviceInfo::set_parser(&ConfigLexer::parse);  // as start-up installs it
    EXPECT_FALSE(info.parse(c, in));
    // "size = 5;" was complete before the stream failed, yet it must not take effect.
    EXPECT_EQ(c, Config());
    const std::string err = testsupport::readFile(host("cfg/app.ini.err"));
    EXPECT_EQ(err.rfind("error: input in flex scanner failed", 0), 0u) << err;
}

TEST_F(ConfigLanguageTest, TwoDevicesParseAtOnce) {
    std::vector<std::thread> threads;
    // The threads count their failures here, and the one check runs in the main thread after the
    // joins.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Four threads share info, while the configuration and the stream are their own. The
            // sizes never overlap, thread 0 using 1 to 200 and thread 1 using 1001 to 1200, so a
            // value leaking from one parse into another is noticed.
            for (int i = 0; i < 200; ++i) {
                Config c;
                std::istringstream in("size = " + std::to_string(t * 1000 + i + 1) + "; [line > " + std::to_string(t) +
                                      "] quenex_trace_level = trace_debug;");
                // The order matters: the entry is read only after the parse succeeded with the
                // right size, as at(0) on an empty list would throw and, uncaught in a thread, end
                // the process. Line t + 1 is the first that satisfies line > t, so a predicate
                // from a higher-numbered thread would fail.
                if (!ConfigLexer::parse(info, c, in, false) || c.logfile.size() != static_cast<std::uint32_t>(t * 1000 + i + 1) ||
                    !execute_function(*c.activation.trace_severity().entries().at(0).predicate, EventInfo(M, At("f", t + 1))))
                    ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
