// InterceptorsTest.cpp — call contexts carried between threads and processes as call texts,
// the call scopes on both sides, the checks of the call-scope stack, hostile texts, and the
// remote-call client's passport hook.
#include "ChildRun.h"
#include "Data.h"
#include "GlfFile.h"
#include "RecordingDevice.h"
#include "SettingsReader.h"
#include "TestEnvironment.h"

#include <tralvo/Logger.h>
#include <tralvo/interceptors/Interceptors.h>
#include <tralvo/scope/Scope.h>
#include <tralvo/scope/WithContext.h>
#include <tralvo/scope/WithDevice.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

using namespace Tralvo400;
using tralvotest::glf_text;
using Context::get_data;

namespace {

class InterceptorsTest : public testing::Test {
protected:
    // Puts the recording maker back, since the maker is set for the whole process and suites that
    // run later would otherwise get the devices of this one.
    static void TearDownTestSuite() { Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make); }

    // Makes a scope builder bound to the given device with an event of importance M and no
    // severity. An empty name leaves the scope's label empty.
    static Scope::Builder builder(Admin::Device& d, const std::string& name = std::string()) {
        Scope::Builder b(EventInfo(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody,
                                   FeatureRegular, &d));
        b.device(&d).name(name);
        return b;
    }
    // Returns the texts of a device's records in the order they were written; the tests rely on
    // that order when they pick records by index.
    std::vector<std::string> texts(const std::string& device) {
        std::vector<std::string> out;
        for (const auto& r : devices.records(device)) out.push_back(glf_text(r));
        return out;
    }
    static bool starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

    tralvotest::QuietEcho quiet;
    tralvotest::GlfDevices devices;
};

/// The serving side: takes the request, traces inside the served step, replies.
std::string serve(Admin::Device& d, const std::string& request, std::uint32_t& tickInside) {
    Scope::Builder b(EventInfo(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody,
                               FeatureRegular, &d));
    b.device(&d).name("svc.op");
    // On success this installs the caller's context on the current thread and pushes the served
    // step, so get_data() may be used from here until after_incoming_call. On failure there may be
    // no context, hence the early return.
    if (!Interceptors::before_incoming_call(request, Context::StepName{"srv", "serve"}, b)) return "refused";
    // Read while the served step is on the stack, so the test can compare it with the caller's
    // tick before the call.
    tickInside = get_data()->major_tick();
    M.logger() << "serving for " << get_data()->caller().name;
    std::string reply;
    // Writes the context into the reply and ends the incoming call. A context that
    // before_incoming_call made is gone afterwards, so nothing below may use get_data().
    Interceptors::after_incoming_call(reply, "");
    return reply;
}

}  // namespace

// Follows one call round: the client writes its context into the request, the server thread
// rebuilds it and writes the reply, and the client reads the reply back into its own context.
TEST_F(InterceptorsTest, ACallContextCrossesToAnotherThreadAndComesBack) {
    auto client = devices.device("client");
    auto server = devices.device("server");
    std::uint32_t tickBefore = 0, tickInside = 0;
    std::string request, reply;
    {
        Scope::Builder app = builder(*client);
        app.step("app", "run");
        Scope::TimedScope root(app, std::string("run"));
        // The quotes inside the value would break the call text if they were not escaped; the
        // check after the call shows that the value survives both directions.
        get_data()->set_var("USER", "ann \"the\" user");
        tickBefore = get_data()->major_tick();
        Interceptors::before_outgoing_call(request, builder(*client, "svc.op"));
        // A new thread starts without a context, so whatever the server knows of the caller must
        // have come from the request text. The join comes before reply and tickInside are read.
        std::thread([&] {
            reply = serve(*server, request, tickInside);
            EXPECT_EQ(get_data(), nullptr) << "the interceptors' context goes with the call";
        }).join();
        ASSERT_TRUE(Interceptors::after_outgoing_call(reply, ""));
        EXPECT_EQ(get_data()->vars().at("USER"), "ann \"the\" user");
    }
    EXPECT_EQ(tickInside, tickBefore + 1) << "the served step is pushed onto the caller's";
    const auto c = texts("client");
    // The four records are the root scope's opening, the start and end of the outgoing call, and
    // the root scope's closing. The inner block must end first, because that is what writes the
    // fourth.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_TRUE(starts(c[1], "START OUTGOING CALL svc.op FROM [app.run#")) << c[1];
    EXPECT_TRUE(starts(c[2], "END OUTGOING CALL svc.op SPENT [")) << c[2];
    EXPECT_NE(c[2].find("TO [srv.serve#"), std::string::npos) << c[2];
    const auto s = texts("server");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(starts(s[0], "START INCOMING CALL svc.op FROM [app.run#")) << s[0];
    EXPECT_NE(s[0].find("TO [srv.serve#"), std::string::npos) << s[0];
    EXPECT_EQ(s[1], "serving for app.run");
    EXPECT_TRUE(starts(s[2], "END INCOMING CALL svc.op SPENT [")) << s[2];
}

// The serving half of the test below, run in a process of its own. In an ordinary run the request
// variable is unset and the test skips itself.
TEST(InterceptorsChild, Serve) {
    const char* request = std::getenv("TRALVO_INTERCEPT_REQUEST");
    if (request == nullptr) GTEST_SKIP() << "runs only as a child of InterceptorsTest";
    tralvotest::QuietEcho quiet;
    tralvotest::GlfDevices devices;
    auto server = devices.device("server");
    std::uint32_t tick = 0;
    const std::string reply = serve(*server, request, tick);
    // The temporary stream is closed at the end of this statement, so the reply is completely on
    // disk before the child exits and the parent reads it.
    std::ofstream(std::getenv("TRALVO_INTERCEPT_REPLY")) << reply;
    // The parent cannot reach this process's devices, so the records go to standard output with a
    // mark that the parent searches for.
    for (const auto& r : devices.records("server")) std::cout << "SERVER: " << glf_text(r) << '\n';
    Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make);
}

TEST_F(InterceptorsTest, ACallContextCrossesToAnotherProcessAndComesBack) {
    auto client = devices.device("client");
    std::string request;
    Scope::Builder app = builder(*client);
    app.step("app", "run");
    {
        Scope::TimedScope root(app, std::string("run"));
        // The request travels to the child as an environment variable and the reply comes back as
        // a file in the test's root folder.
        Interceptors::before_outgoing_call(request, builder(*client, "svc.op"));
        const auto replyFile = devices.root.path() / "reply.txt";
        const auto run = tralvotest::run_child(
            "InterceptorsChild.*", {"TRALVO_INTERCEPT_REQUEST=" + request, "TRALVO_INTERCEPT_REPLY=" + replyFile.string()},
            devices.root.path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("SERVER: START INCOMING CALL svc.op FROM [app.run#"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("SERVER: serving for app.run"), std::string::npos);
        std::ifstream in(replyFile);
        const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(Interceptors::after_outgoing_call(reply, ""));
        // Two steps have been pushed by now, app.run here and srv.serve in the child. The tick
        // counts both, although the second has been left again.
        EXPECT_EQ(get_data()->major_tick(), 2u) << "the other process entered and left its step";
    }
    const auto c = texts("client");
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NE(c[2].find("TO [srv.serve#"), std::string::npos) << c[2];
}

// Each misuse runs on a thread of its own, which starts without a context, so the two cases cannot
// influence each other.
TEST_F(InterceptorsTest, StackChecksRefuseCallsOutOfTurn) {
    auto d = devices.device("checks");
    // With assertions switched on, a failed check prints its message to standard output, where the
    // capture finds it, and the program goes on.
    Debug::set_assert(true);
    std::string out = tralvotest::capturedStdout([&] {
        std::thread([] {
            Interceptors::Call reply;
            Interceptors::after_incoming_call(reply, "");
            EXPECT_EQ(get_data(), nullptr) << "no context is made";
        }).join();
    });
    EXPECT_NE(out.find("Tralvo Assertion failed: Context::after_incoming_call data not installed: data"),
              std::string::npos)
        << out;
    out = tralvotest::capturedStdout([&] {
        std::thread([&] {
            Interceptors::Call first, second;
            Interceptors::before_outgoing_call(first, builder(*d, "one"));
            // An outgoing call is already open on this thread, so the precondition fails and the
            // call is refused before it is pushed or recorded.
            Interceptors::before_outgoing_call(second, builder(*d, "two"));
            EXPECT_EQ(get_data()->call_scopes().sync_count() + get_data()->call_scopes().async_count(), 1)
                << "the second call pushed nothing";
            // Closes the only open call without reading a reply. The context was made for that
            // call, so it goes too.
            Interceptors::after_outgoing_call_no_response("timeout");
            EXPECT_EQ(get_data(), nullptr);
        }).join();
    });
    Debug::set_assert(false);
    EXPECT_NE(out.find("Tralvo Assertion failed: Data::before_outgoing_call: pre_condition"), std::string::npos);
    const auto t = texts("checks");
    // Only the start and end of "one" are recorded; the refused "two" leaves no record on the
    // device.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(starts(t[1], "END OUTGOING CALL one (NO RESPONSE) SPENT [")) << t[1];
    EXPECT_NE(t[1].find("\nError=timeout"), std::string::npos);
}

TEST_F(InterceptorsTest, HostileCallTextsFailTheReadAndPushNothing) {
    auto d = devices.device("hostile");
    std::string good;
    // Makes a valid call text to cut in half below. It runs on its own thread to leave no context
    // here, and it writes the first three records on the device.
    std::thread([&] { Interceptors::before_outgoing_call_async(good, builder(*d, "async")); }).join();
    // The texts cover what a reader can meet: no call at all, nothing, a valid text cut short, a
    // number too large for any integer type, very deep nesting, a string that never ends and a
    // list that never closes.
    const std::string hostile[] = {
        "not a call",
        "",
        good.substr(0, good.size() / 2),
        "{tick=1;depth=" + std::string(100000, '9'),
        std::string(50000, '{'),
        "{tick=1;depth=1;root={name={component=\"" + std::string(200000, 'x'),
        "{tick=1;depth=1;root=" + std::string(20000, '[') + ";",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text.substr(0, 40));
        // A fresh thread for each text, so that no context left by one read can help or hinder the
        // next.
        std::thread([&] {
            // after_outgoing_call is given no builder and hence no device, so the device to report
            // to is set for the thread.
            Scope::WithDevice onDevice(d.get());
            EXPECT_FALSE(Interceptors::before_incoming_call(text, Context::StepName{"a", "b"}, builder(*d)));
            EXPECT_FALSE(Interceptors::after_outgoing_call(text, ""));
            EXPECT_TRUE(get_data() == nullptr || get_data()->call_scopes().empty());
        }).join();
    }
    const auto t = texts("hostile");
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], "") << "the asynchronous call's scope, with an empty label, opens and closes at once";
    EXPECT_TRUE(starts(t[2], "ASYNC OUTGOING CALL async")) << t[2];
    EXPECT_TRUE(starts(t[3], "before_incoming_call failed to deserialize 'not a call'")) << t[3];
    // Seven texts, two failed reads each, after the three records of the asynchronous call: 3 + 2
    // * 7 = 17.
    EXPECT_EQ(t.size(), 3u + 2 * std::size(hostile)) << "each text failed both reads";
    for (const auto& text : t) EXPECT_LT(text.size(), 4200u) << "a long text is cut in the record";
}

TEST_F(InterceptorsTest, TheStartHookWritesThePassportIntoTheBufferOnly) {
    struct Case {
        const char* passport;
        unsigned long length;
        bool withBuffer;
        bool withLength;
        int status;
        unsigned long written;
    };
    // The passport is read as upper-case hex digits, two to a byte. "0A1" has an odd digit, which
    // becomes the high half of a last byte: 0x0A, 0x10. A buffer one byte too short gives 23, a
    // lower-case digit 21, and a null buffer or length pointer 20. In the failing rows written
    // stays 99, its starting value, since a failure does not touch the length.
    const Case cases[] = {
        {"0A1", 2, true, true, 0, 2}, {"", 2, true, true, 0, 0},   {"0A1", 1, true, true, 23, 99},
        {"0a", 2, true, true, 21, 99}, {"0A", 2, false, true, 20, 99}, {"0A", 2, true, false, 20, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.passport) + " " + std::to_string(c.status));
        std::thread([&] {
            // The hook takes the passport from the current thread's context, so one must exist
            // before set_passport is called.
            Scope::WithContext context;
            get_data()->set_passport(c.passport);
            // The fill value shows which bytes were written. No case gives a length above 2, so
            // buffer[2] must keep it.
            unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
            unsigned long written = 99;
            EXPECT_EQ(KaspClientStartCallback(nullptr, "f", c.withBuffer ? buffer : nullptr, c.length,
                                              c.withLength ? &written : nullptr),
                      c.status);
            if (c.withLength) {
                EXPECT_EQ(written, c.written);
            }
            if (c.status == 0 && c.written == 2) {
                EXPECT_EQ(buffer[0], 0x0A);
                EXPECT_EQ(buffer[1], 0x10);
            }
            EXPECT_EQ(buffer[2], 0xEE) << "nothing past the given length";
        }).join();
    }
}
