// PemsaBridgeTest.cpp — binding the statistics library, its statuses, the texts it receives,
// records, resources and the remote-call end hook. The library is a stand-in built with the
// tests, once with all entry points and once lacking one.
#include "Data.h"
#include "EventStatus.h"
#include "PemsaBridge.h"
#include "PemsaText.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/Pemsa.h>
#include <tralvo/Settings.h>
#include <tralvo/context/ScopeInfo.h>
#include <tralvo/scope/WithContext.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

/// The tests, the trace library and the stand-ins are built into one folder.
fs::path binFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string library(const char* variant) {
    return (binFolder() / (std::string("libTralvoTestPemsa") + variant + ".so")).string();
}

/// The stand-in's own view: its call log and its answers. Holding the library keeps the one
/// instance the bridge binds.
class StandIn {
public:
    // dlopen counts references and returns the instance already loaded for the same file. The call
    // log read here is therefore the one the bridge's calls fill, and it stays readable after the
    // bridge has unloaded its side.
    explicit StandIn(const char* variant) : handle_(::dlopen(library(variant).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(::dlerror());
        calls_ = reinterpret_cast<const char* (*)()>(::dlsym(handle_, "TestPemsa_calls"));
        reset_ = reinterpret_cast<void (*)(int, int)>(::dlsym(handle_, "TestPemsa_reset"));
        reset_(0, 0);
    }
    // Runs at the end of the test body, thus before TearDown stops the bridge.
    ~StandIn() { ::dlclose(handle_); }
    std::string calls() const { return calls_(); }
    void answers(int procInit, int traceLevel) { reset_(procInit, traceLevel); }
    // Clearing the log goes through the same reset, so both answers return to 0; a test that wants
    // other answers sets them afterwards.
    void forget() { reset_(0, 0); }

private:
    void* handle_;
    const char* (*calls_)();
    void (*reset_)(int, int);
};

class PemsaBridgeTest : public testing::Test {
protected:
    // Also runs after a failed assertion has left the test early, so no started bridge reaches the
    // next test. Tests that stop the bridge themselves cause a second, harmless stop.
    void TearDown() override { Pemsa::stop(); }
    tralvotest::QuietEcho quiet;
};

std::string key_text(const Pemsa::Record& r) {
    std::string k;
    // The key ends with a zero unit. Narrowing each unit keeps the text intact only for ASCII
    // keys.
    for (const PemsaChar* c = r.key(); *c != 0; ++c) k += static_cast<char>(*c);
    return k;
}

}  // namespace

TEST_F(PemsaBridgeTest, ResourcesNeedAStartedBridgeButNoLibrary) {
    EXPECT_FALSE(PemsaIncreaseResource("r", 1)) << "no statistics manager yet";
    // Status 1 means that no library was loaded. The bridge counts as started all the same, so the
    // resource calls below succeed until stop.
    EXPECT_EQ(Pemsa::start((binFolder() / "no-such-library.so").string()), 1);
    EXPECT_TRUE(PemsaInitializeResource("r", 5, 1));
    EXPECT_TRUE(PemsaIncreaseResource("r", 1));
    EXPECT_TRUE(PemsaDecreaseResource("r", 1));
    Pemsa::stop();
    EXPECT_FALSE(PemsaDecreaseResource("r", 1));
}

TEST_F(PemsaBridgeTest, ALibraryLackingANameIsUnloadedAndNeverCalled) {
    StandIn partial("Partial");
    EXPECT_EQ(Pemsa::start(library("Partial")), 2);
    EXPECT_TRUE(PemsaIncreaseResource("r", 1));
    Pemsa::Record record("P");
    // Without a bound library there is no timing, and 0 stands for that.
    EXPECT_EQ(record.start_timing("p", "n", 1), 0);
    // Not even the process registration was attempted, although the file itself could be loaded.
    EXPECT_EQ(partial.calls(), "");
}

TEST_F(PemsaBridgeTest, AFullLibraryRegistersTheProcessAndTakesConvertedTexts) {
    StandIn full("Full");
    EXPECT_EQ(Pemsa::start(library("Full")), 4);
    EXPECT_TRUE(PemsaInitializeResource("a<b>", 64, 2));
    EXPECT_TRUE(PemsaIncreaseResource("line\nbreak & \"q\" 'a'", 3));
    // The length is given because a string built from the bare literal would end at the zero byte:
    // n, u, l, zero, x and carriage return are 6.
    EXPECT_TRUE(PemsaDecreaseResource(std::string("nul\0x\r", 6), 4));
    EXPECT_TRUE(PemsaIncreaseResource("\xC3\xA9t\xC3\xA9", 1));
    Pemsa::stop();
    EXPECT_EQ(Pemsa::status(), -1);
    EXPECT_EQ(full.calls(), "ProcInit(" + environment().process_name +
                                ",-2)\n"
                                "initializeResource(a&lt;b&gt;,64,2)\n"
                                "increaseResource(line\\nbreak &amp; &quot;q&quot; &apos;a&apos;,3)\n"
                                "decreaseResource(nul\\0x\\r,4)\n"
                                "increaseResource(\\u00E9t\\u00E9,1)\n"
                                "ProcExitNestable()\n");
}

TEST_F(PemsaBridgeTest, AFailedRegistrationUnloadsTheLibrary) {
    StandIn full("Full");
    // The library answers its registration call with 5; an answer other than 0 is a refusal and
    // leads to status 3.
    full.answers(5, 0);
    EXPECT_EQ(Pemsa::start(library("Full")), 3);
    EXPECT_TRUE(PemsaIncreaseResource("r", 1));
    // No sign-off is logged, because the process was never registered. The resource call above
    // returned true without being forwarded.
    EXPECT_EQ(full.calls(), "ProcInit(" + environment().process_name + ",-2)\n") << "nothing after the refusal";
}

TEST_F(PemsaBridgeTest, ALibraryIsLoadedByFullPathOnly) {
    // A library planted in the working folder under every name a bare lookup would try.
    const fs::path planted = fs::temp_directory_path() / ("tralvo-planted-" + std::to_string(::getpid()));
    fs::create_directories(planted);
    for (const char* name : {"libpemsa.so", "pemsa", "pemsa.dll", "libpemsa.dll.so"})
        fs::copy_file(library("Full"), planted / name, fs::copy_options::overwrite_existing);
    // The working folder belongs to the whole process, so it is restored before the planted folder
    // is removed and before other tests run.
    const fs::path previous = fs::current_path();
    fs::current_path(planted);
    EXPECT_EQ(Pemsa::start(), 1) << "the default looks beside the trace library, not in the working folder";
    Pemsa::stop();
    EXPECT_EQ(Pemsa::start("libpemsa.so"), 1) << "a relative path is refused";
    Pemsa::stop();
    EXPECT_EQ(Pemsa::start("pemsa"), 1);
    Pemsa::stop();
    fs::current_path(previous);
    fs::remove_all(planted);
    EXPECT_EQ(fs::path(Pemsa::Loader::default_path()).parent_path(), binFolder());
}

TEST_F(PemsaBridgeTest, RecordsInitialiseTheirContextAndTimeScopes) {
    StandIn full("Full");
    ASSERT_EQ(Pemsa::start(library("Full")), 4);
    // Drops the registration entry, so the expected log begins with the record's own first call.
    full.forget();
    Pemsa::Record record("PASS");
    // The record has no context until its first timing starts, so this pair is dropped and does
    // not show up in the log below.
    record.append_context_info("ignored", "before the context exists");
    const std::int64_t timing = record.start_timing("Backends|db", "query<1>", 2);
    EXPECT_EQ(timing, 42);
    EXPECT_TRUE(record.context_initialised());
    record.append_context_info("k", "v");
    record.append_user("ann");
    record.append_info(timing, "var", "1");
    record.append_parameter(timing, "arg", "2");
    record.append_return(timing, "ok");
    record.append_exception(timing, "bad");
    record.end_timing(timing, true);
    EXPECT_FALSE(record.context_initialised()) << "the last open timing ended";
    // Timing 0 is no timing: the log ends with the single terminateTimingEx for 42.
    record.end_timing(0, false);
    const std::string k = "key=" + key_text(record);
    // Starting the timing initialises the context first, hence the order of the first two entries.
    // The texts are converted on the way, so query<1> arrives as query&lt;1&gt;.
    EXPECT_EQ(full.calls(), "initContextEx(" + k + ",PASS)\n" + "startTimingEx(" + k + ",Backends|db,query&lt;1&gt;,2)\n" +
                                "appendContextInfoEx(" + k + ",k,v)\n" + "appendUserIDEx(" + k + ",ann)\n" +
                                "appendInfoEx(" + k + ",42,var,1)\n" + "appendParameterInfoEx(" + k + ",42,arg,2)\n" +
                                "appendReturnInfoEx(" + k + ",42,ok)\n" + "appendExceptionInfoEx(" + k +
                                ",42,bad)\n" + "terminateTimingEx(" + k + ",42)\n");
}

TEST_F(PemsaBridgeTest, TraceLevelsOfRecords) {
    StandIn full("Full");
    ASSERT_EQ(Pemsa::start(library("Full")), 4);
    // Answers 0 to 3 pass unchanged and larger ones are cut to 3, as 7 shows.
    const struct {
        int answer, level;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        full.answers(0, c.answer);
        EXPECT_EQ(Pemsa::trace_level(Pemsa::Record("P")), c.level);
    }
    // An answer of 7 would give level 3, so the 0 below shows that an empty passport is not given
    // the library's answer.
    full.answers(0, 7);
    EXPECT_EQ(Pemsa::trace_level(Pemsa::Record("")), 0) << "no passport, no level";
    Pemsa::stop();
    StandIn partial("Partial");
    ASSERT_EQ(Pemsa::start(library("Partial")), 2);
    EXPECT_EQ(Pemsa::trace_level(Pemsa::Record("P")), 0);
}

namespace {

/// A scope whose statistics record takes connection ids.
class CountingScope : public Context::DummyScopeProps {
public:
    explicit CountingScope(Pemsa::Record& record) : record_(record) {
        previous_ = Context::get_data()->push_scope(this);
    }
    ~CountingScope() override { Context::get_data()->pop_scope(previous_); }
    bool is_valid() const override { return true; }
    // The outermost scope has no predecessor and returns the shared dummy instead of following a
    // null pointer.
    const ScopeInfo& previous_scope_info() const override {
        return previous_ ? *previous_ : Context::DummyScopeProps::instance();
    }
    bool update_pemsa_record_outgoing_connection_ids(const std::string& hex) const override {
        // Noted before the record decides, so a scope whose record declines still shows what it
        // was offered. The member is mutable because the overridden method is const.
        seen = hex;
        return record_.outgoing_connection_ids(hex);
    }
    mutable std::string seen;

private:
    Pemsa::Record& record_;
    const ScopeInfo* previous_;
};

}  // namespace

TEST_F(PemsaBridgeTest, TheEndHookReadsNoMoreThanTheBufferAndOffersInnermostFirst) {
    tralvotest::mainDevice();
    StandIn full("Full");
    ASSERT_EQ(Pemsa::start(library("Full")), 4);
    full.forget();
    Scope::WithContext context;
    // Declared before the scopes that refer to them, so they outlive both. The second argument is
    // the record's kind, and only the record of kind 1 takes connection ids here.
    Pemsa::Record backend("P", 1), plain("P", 0);
    CountingScope outer(backend);
    CountingScope inner(plain);

    unsigned char small[3] = {0x01, 0xAB, 0xFF};
    unsigned long claimed = 1000;  // more than the buffer holds
    // The claimed length of 1000 is cut to the buffer's 3 bytes, which gives the 6 characters
    // 01ABFF.
    EXPECT_EQ(KaspClientEndCallback(nullptr, "f", small, sizeof small, &claimed), 0);
    EXPECT_EQ(inner.seen, "01ABFF");
    EXPECT_EQ(outer.seen, "01ABFF") << "the record of kind 0 declined";
    EXPECT_EQ(full.calls(), "") << "a text shorter than 444 characters carries no ids";

    std::vector<unsigned char> reply(240);
    // Each byte holds its own index, so a wrong offset in the reply would show in the text.
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<unsigned char>(i);
    unsigned long length = 230;
    EXPECT_EQ(KaspClientEndCallback(nullptr, "f", reply.data(), reply.size(), &length), 0);
    const std::string hex = Pemsa::hex_encode(reply.data(), 230);
    EXPECT_EQ(outer.seen, hex);
    // The 230 bytes give 460 characters, enough for the 444 needed. The ids are the 40 characters
    // from 404 on, which are bytes 202 to 221. The record had no context yet, so that is
    // initialised first.
    EXPECT_EQ(full.calls(), "initContextEx(key=" + key_text(backend) + ",P)\nappendInfoToListEx(key=" +
                                key_text(backend) + ",0,Outgoing Connection GUID(s)," + hex.substr(404, 40) + ")\n");
    // A null buffer is accepted even with a size of 5 and a claimed length.
    EXPECT_EQ(KaspClientEndCallback(nullptr, "f", nullptr, 5, &length), 0);
}

TEST(PemsaTextTest, ConversionAndHexadecimalText) {
    const Pemsa::PemsaText shortText("abc");
    EXPECT_FALSE(shortText.on_heap());
    EXPECT_EQ(std::u16string(shortText.c_str()), u"abc");
    const Pemsa::PemsaText longText(std::string(700, 'x'));
    EXPECT_TRUE(longText.on_heap());
    EXPECT_EQ(longText.size(), 700u);
    const Pemsa::PemsaText exact(std::string(Pemsa::PemsaText::kInnerUnits, 'y'));
    // Measured by the closing zero, so a text that fills the inner buffer exactly must still be
    // terminated.
    EXPECT_EQ(std::u16string(exact.c_str()).size(), Pemsa::PemsaText::kInnerUnits);
    EXPECT_EQ(Pemsa::PemsaText::to_utf8(u"\u00e9&lt;", 5), "\xC3\xA9&lt;") << "nothing is un-escaped";

    unsigned char buffer[4];
    // Starts as true, so the first case passes only if the decoder sets it to false itself.
    bool error = true;
    const struct {
        const char* text;
        std::size_t written;
        bool error;
        unsigned char first, last;
    } cases[] = {
        {"01AB", 2, false, 0x01, 0x00},
        {"01ABCDEF99", 4, false, 0x01, 0xEF},
        {"ABC", 2, false, 0xAB, 0x00},
        {"0g12", 1, true, 0x00, 0x00},  // the digit before the stop fills a high half
        {"ab", 0, true, 0x00, 0x00},
    };
    // The buffer is not cleared between cases. The second leaves 0xEF in the last byte, so the
    // 0x00 expected by the third shows that the decoder zeroes what it does not fill. In the
    // second case 99 does not fit, which cuts the output at 4 bytes without an error. Lower-case
    // digits count as errors.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Pemsa::hex_decode(c.text, buffer, sizeof buffer, error), c.written);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(buffer[0], c.first);
        EXPECT_EQ(buffer[3], c.last);
    }
    EXPECT_EQ(Pemsa::hex_decode("ABC", buffer, 4, error), 2u);
    EXPECT_EQ(buffer[1], 0xC0) << "an odd final digit fills a high half";
}

TEST_F(PemsaBridgeTest, AThreadsPassportSetsTheContextLevelOfItsFilter) {
    tralvotest::mainDevice();
    StandIn full("Full");
    ASSERT_EQ(Pemsa::start(library("Full")), 4);
    full.answers(0, 2);
    // -1 means that statistics set no level for the thread, which differs from a level of 0.
    EXPECT_EQ(EventStatus::thread_context_level(), -1) << "no context record";
    Scope::WithContext context;
    Context::Data& d = *Context::get_data();
    EXPECT_EQ(EventStatus::thread_context_level(), -1) << "no passport";
    d.set_passport("PASS");
    const auto first = d.statistics_record();
    d.set_passport("PASS");
    EXPECT_EQ(d.statistics_record(), first) << "the same passport keeps the record";
    EXPECT_EQ(d.passport(), "PASS");
    ActivationConfig debug;
    debug.trace_severity(3);
    EventStatus status(Quenex_Trace_Debug, debug);
    // Level 2 from the library lowers the trace threshold from 3 to 0 and leaves the log threshold
    // at 3, so the debug event no longer passes the trace test.
    status.context_level(EventStatus::thread_context_level());
    EXPECT_EQ(status.trace_threshold(), 0) << "medium statistics level: errors only";
    EXPECT_EQ(status.log_threshold(), 3);
    EXPECT_FALSE(status.trace_test());

    // Context information is dropped while the record's context is not initialised, so a timing
    // has to be open before set_var is called.
    first->start_timing("p", "n", 1);  // initialises the record's context
    full.forget();
    d.set_var("USER", "ann");
    d.set_var("k", "v");
    const std::string k = "key=" + key_text(*first);
    // The context records of set_var may ask the level when a real device writes them.
    const std::string calls = std::regex_replace(full.calls(), std::regex("getTraceLevel2\\(PASS\\)\n"), "");
    // The variable USER goes out as the user id, other names as plain context information.
    EXPECT_EQ(calls, "appendUserIDEx(" + k + ",ann)\nappendContextInfoEx(" + k + ",k,v)\n");
    // Closes the timing opened above by the number the test library hands out, 42.
    first->end_timing(42, false);
}
