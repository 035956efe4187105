// DeviceRegistryTest.cpp — the main device, further devices and each thread's current device.
#include "Data.h"
#include "Devices.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/admin/Device.h>
#include <tralvo/scope/WithDevice.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace Tralvo400;
using namespace Tralvo400::Admin;
using tralvotest::RecordingDevice;

namespace {

State named(const std::string& name) {
    State s;
    s.info.name(name);
    return s;
}

}  // namespace

// Runs in a process of its own (one per suite), so the main device is still the only one.
TEST(DeviceSingleTest, WithOnlyTheMainDeviceEveryThreadUsesItWithoutLookingAtItsContext) {
    RecordingDevice& main = tralvotest::mainDevice();
    ASSERT_EQ(main.device_id().value(), 1);
    EXPECT_EQ(&main_device_admin(), &main);
    // Left unregistered so that it does not count as a further device; otherwise the shortcut
    // tested here would already be off.
    RecordingDevice other(State(), nullptr, /*registered=*/false);  // not a registered device
    Scope::WithContext context;
    // The thread's record now names a device other than the main one, so an answer of main proves
    // that the record was not consulted.
    Context::get_data()->set_derod(&other);
    EXPECT_TRUE(Devices::single_device());
    EXPECT_EQ(&get_device_admin(), &main) << "the single-device shortcut skips the thread's record";
    EXPECT_EQ(&get_device(), &main_device());
}

class DeviceTest : public testing::Test {
protected:
    // The main device must exist before a test makes its own, so that those get numbers above 1.
    void SetUp() override { tralvotest::mainDevice(); }
    tralvotest::QuietEcho quiet;
};

TEST_F(DeviceTest, AHandleWithoutDeviceObjectAnswersAndPrintsTheMainDevice) {
    Device& handle = main_device();
    EXPECT_EQ(&handle.device_admin(), &main_device_admin());
    std::ostringstream viaHandle, viaMain;
    handle.print(viaHandle);
    main_device_admin().print(viaMain);
    EXPECT_EQ(viaHandle.str(), viaMain.str());
    EXPECT_NE(viaHandle.str().find("// config"), std::string::npos);
}

TEST_F(DeviceTest, EachThreadFindsTheDeviceItsGuardSelected) {
    // A second registered device ends the single-device state, and from here the thread's own
    // record decides.
    Device db(named("db"));
    EXPECT_NE(&db.device_admin(), &main_device_admin());
    EXPECT_GT(db.device_admin().device_id().value(), 1);
    EXPECT_FALSE(Devices::single_device());
    {
        Scope::WithDevice guard(&db);
        EXPECT_EQ(&get_device_admin(), &db.device_admin());
        EXPECT_EQ(&get_device(), &db);
        const DeviceAdmin* seenByOther = nullptr;
        // The new thread has no record of its own, so the guard of this thread does not reach it.
        // join() comes before the pointer is read, so no further locking is needed.
        std::thread([&] { seenByOther = &get_device_admin(); }).join();
        EXPECT_EQ(seenByOther, &main_device_admin()) << "a thread without record uses the main device";
        {
            Scope::WithDevice none(nullptr);
            EXPECT_EQ(&get_device_admin(), &db.device_admin()) << "no device given: the thread keeps its own";
        }
    }
    EXPECT_EQ(Context::get_data(), nullptr) << "the guard that installed the record removed it";
    EXPECT_EQ(&get_device_admin(), &main_device_admin());
}

TEST_F(DeviceTest, NestedGuardsRestoreTheOuterDevice) {
    // Both devices are declared before the guards and so outlive them, which keeps a guard from
    // restoring a device that is already gone.
    Device a(named("a"));
    Device b(named("b"));
    Scope::WithDevice outer(&a);
    {
        Scope::WithDevice inner(&b);
        EXPECT_EQ(&get_device_admin(), &b.device_admin());
    }
    EXPECT_EQ(&get_device_admin(), &a.device_admin());
}

TEST_F(DeviceTest, ANullDeviceObjectSelectsTheMainDevice) {
    Device a(named("a"));
    Scope::WithDevice guard(&a);
    // Clears the device in the record while the guard still exists; derod() answers a missing
    // entry with the main device instead of null.
    Context::get_data()->set_derod(nullptr);
    EXPECT_EQ(Context::get_data()->derod(), &main_device_admin());
    EXPECT_EQ(&get_device_admin(), &main_device_admin());
}

TEST_F(DeviceTest, UninstallingHonoursTheOwnerFlag) {
    // install_data reports through this argument whether the call created the record. Both
    // variables start with the opposite of the expected answer, so the call must really write
    // them.
    bool owner = false;
    Context::Data* data = Context::install_data(owner);
    ASSERT_TRUE(owner);
    bool again = true;
    EXPECT_EQ(Context::install_data(again), data);
    EXPECT_FALSE(again);
    Context::uninstall_data(false);
    EXPECT_EQ(Context::get_data(), data) << "owner false leaves the record installed";

    Debug::set_info(true);
    const std::string out = tralvotest::capturedStdout([] { Context::uninstall_data(true); });
    EXPECT_NE(out.find("uninstall_data (), delete "), std::string::npos);
    EXPECT_EQ(Context::get_data(), nullptr);

    // The record was removed just above, so a second removal finds nothing and warns instead of
    // deleting twice.
    const std::string warned = tralvotest::capturedStdout([] { Context::uninstall_data(true); });
    EXPECT_NE(warned.find("Tralvo Warning: uninstall_data (): but data is not installed"), std::string::npos);
}

TEST_F(DeviceTest, FilteringSettersAdvanceTheStateNumber) {
    const auto before = state_number();
    main_device_admin().traceSeverity(QuenexTraceLevel::Debug);
    EXPECT_GT(state_number(), before);
    // The main device is shared by the tests of this process, so Debug is not left on it.
    main_device_admin().traceSeverity(QuenexTraceLevel::Error);
}

TEST_F(DeviceTest, DevicesAnnounceThemselvesAndGoAway) {
    Debug::set_info(true);
    // The device ends together with the lambda, so its farewell message still falls within the
    // captured output.
    std::string out = tralvotest::capturedStdout([] { Device d(named("short")); });
    EXPECT_NE(out.find("Tralvo Info: Device::~Device (), derod_=0x"), std::string::npos) << out;
}
