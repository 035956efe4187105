// CallContextTest.cpp — passports read from call texts, contexts carried to other threads.
#include "CallText.h"
#include "Data.h"
#include "RecordingDevice.h"

#include <tralvo/context/AsyncStepSpec.h>
#include <tralvo/context/ContextInfo.h>
#include <tralvo/scope/Builder.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Tralvo400;

// Checks reading a passport out of a written call text, and how a thread's context is read,
// changed and carried to another thread. The first test cuts a text from CallText::write() at
// several places; a failed decode must leave the caller's string as it was. The other two look at
// the thread without a context first, then install one, fill it, and uninstall it with the same
// owner flag that install_data() received. Since the context belongs to a thread, they start
// further threads to see what is carried over and what is not.
TEST(CallContextTest, DecodePassportReadsTheKeywordsOrLeavesThePassport) {
    Interceptors::Call call;
    call.tick = 3;
    call.vars["USER"] = "ann";
    call.passport = "AB\"12";
    const std::string text = CallText::write(call);
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"a whole text", text, true},
        {"cut inside the passport", text.substr(0, text.size() - 4), false},
        {"cut inside the variables", text.substr(0, text.find("ann")), false},
        {"no passport keyword", text.substr(0, text.find("passport=")), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string passport = "before";
        EXPECT_EQ(Interceptors::decode_passport(c.text, passport), c.ok);
        EXPECT_EQ(passport, c.ok ? "AB\"12" : "before");
    }
}

TEST(CallContextTest, AnAsyncStepCarriesTheContextToAnotherThread) {
    tralvotest::mainDevice();
    // Has to run before install_data() below, while this thread has no context.
    EXPECT_TRUE(Context::async_step_spec().empty()) << "a thread without context gives an empty one";

    bool owner = false;
    Context::Data* data = Context::install_data(owner);
    data->set_root(data->make_step(Context::StepName{"app", "main"}));
    data->set_var("USER", "ann");
    data->set_architect("arch");
    // Captured while the context is installed and read only after it is uninstalled, so the spec
    // has to hold its own values.
    const Context::AsyncStepSpec spec = Context::async_step_spec();
    Context::uninstall_data(owner);
    ASSERT_FALSE(spec.empty());
    EXPECT_EQ(spec.call.vars.at("USER"), "ann");
    EXPECT_EQ(spec.call.root.name.component, "app");

    // The lambda uses spec by reference; the join in the same statement keeps it alive for as long
    // as the thread runs.
    std::thread([&] {
        Scope::Builder builder(M);
        builder.async_step(spec, "worker", "run");
        EXPECT_EQ(builder.architect(), "arch");
        // The root stays the step of the first thread, app and main, while the builder's own step
        // is the new one, worker and run.
        EXPECT_EQ(builder.call().root.name.method, "main");
        EXPECT_EQ(builder.step().component, "worker");
        EXPECT_EQ(builder.event().device(), &Admin::main_device()) << "the carried device";
    }).join();
}

// The thread's own record through the public accessors; the dummy context where it has none.
TEST(CallContextTest, InfoAndUpdaterReachTheThreadsOwnRecord) {
    tralvotest::mainDevice();
    EXPECT_FALSE(Context::Info()->is_valid());
    EXPECT_FALSE(Context::Updater()->is_valid());
    // Without a context the accessors still return something that can be called; a write reports
    // false, and the variables stay empty as checked next.
    EXPECT_FALSE(Context::Updater()->set_var("ActionID", "a1")) << "the dummy context takes no write";
    EXPECT_TRUE(Context::Info()->vars().empty());

    bool owner = false;
    Context::Data* data = Context::install_data(owner);
    data->set_passport("CAFE");
    EXPECT_TRUE(Context::Info()->is_valid());
    EXPECT_TRUE(Context::Updater()->is_valid());
    EXPECT_TRUE(Context::Updater()->set_var("ActionID", "a1"));
    EXPECT_TRUE(Context::Updater()->set_var("Other", "b2"));
    EXPECT_EQ(Context::Info()->vars().at("ActionID"), "a1");
    EXPECT_EQ(Context::Info()->vars().at("Other"), "b2");
    // Compares the accessor with the installed record itself, which shows that both lead to the
    // same data.
    EXPECT_EQ(Context::Info()->major_tick(), data->major_tick());
    EXPECT_EQ(Context::Info()->passport(), "CAFE");
    // Runs while this thread's context is still installed, so the other thread would find it if it
    // were shared.
    std::thread([] { EXPECT_FALSE(Context::Info()->is_valid()) << "another thread has its own"; }).join();
    Context::uninstall_data(owner);
    EXPECT_FALSE(Context::Info()->is_valid());
}
