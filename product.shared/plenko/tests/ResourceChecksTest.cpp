// ResourceChecksTest.cpp — the disk and memory checks on posed drives and a posed machine memory:
// the disk check run by the native action executor with a product context, both checks' rules
// and failure lines.
#include <product/plenko/Plenko.h>

#include "PlenkoTestSupport.h"

#include <zavrel/executors/Kelvash.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using actiontest::RecordingProductContext;
using testsupport::ScopedEnvironmentVariable;

namespace {

using Properties = std::map<std::wstring, std::wstring>;

class PlenkoResourceChecks : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drive() / "acts");
        for (const char* file : {"libPlenko.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
            fs::create_symlink(testprograms::buildFolder() / file, drive() / "acts" / file);
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    static std::shared_ptr<RecordingProductContext> diskContext(const std::wstring& installDir,
                                                         std::vector<std::pair<std::wstring, std::int64_t>> cost) {
        auto c = std::make_shared<RecordingProductContext>(std::map<std::wstring, std::wstring>{{L"InstallDir", installDir},
                                                                                         {L"PropRequiredSpace", L"REQ"},
                                                                                         {L"PropAvailableSpace", L"AVAIL"},
                                                                                         {L"PropIsEnoughSpace", L"ENOUGH"},
                                                                                         {L"$product.shortname", L"TestProduct"}});
        c->diskCost = std::move(cost);
        return c;
    }
    /// The disk check as the engine runs it in a product sequence.
    static std::int32_t runInEngine(const std::shared_ptr<RecordingProductContext>& c) {
        return GetKelvash(L"")->ExecuteAction(c, plenkotest::PlenkoAction(L"CheckDiskCost"));
    }

    testsupport::TempSystemRoot root_;
    ScopedEnvironmentVariable typeC_{"ZAVREL_DRIVE_TYPE_C", "fixed"};
    ScopedEnvironmentVariable typeD_{"ZAVREL_DRIVE_TYPE_D", "cdrom"};
};

}  // namespace

TEST_F(PlenkoResourceChecks, DiskCostOfTheInstallDriveAgainstItsFreeSpace) {
    struct Case {
        const char* name;
        const wchar_t* installDir;
        std::vector<std::pair<std::wstring, std::int64_t>> cost;  // KB per root folder
        const char* freeBytes;
        Properties expected;
    };
    const Case cases[] = {
        {"equal is not enough", L"C:\\Program Files\\Q", {{L"C:\\Program Files\\Q\\", 5000000}}, "5120000000",
         {{L"REQ", L"4882"}, {L"AVAIL", L"4882"}, {L"ENOUGH", L"0"}}},
        {"one KB more is enough", L"C:\\Q", {{L"C:\\Q\\", 5000000}}, "5120001024", {{L"REQ", L"4882"}, {L"AVAIL", L"4882"}, {L"ENOUGH", L"1"}}},
        {"MB rounded down, KB compared", L"C:\\Q", {{L"C:\\Q\\", 1023}}, "1048576", {{L"REQ", L"0"}, {L"AVAIL", L"1"}, {L"ENOUGH", L"1"}}},
        {"entries of one drive add up, any letter case", L"c:\\q",
         {{L"C:\\Q\\", 600}, {L"c:\\Data\\", 600}, {L"D:\\Cache\\", 99999999}}, "1228800",
         {{L"REQ", L"1"}, {L"AVAIL", L"1"}, {L"ENOUGH", L"0"}}},
        {"a freed drive needs nothing", L"C:\\Q", {{L"C:\\Q\\", -2048}}, "0", {{L"REQ", L"-2"}, {L"AVAIL", L"0"}, {L"ENOUGH", L"1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironmentVariable free("ZAVREL_DRIVE_FREE_C", c.freeBytes);
        ScopedEnvironmentVariable size("ZAVREL_DRIVE_SIZE_C", "999999999999");
        const auto context = diskContext(c.installDir, c.cost);
        EXPECT_EQ(runInEngine(context), 0) << context->all();
        EXPECT_EQ(context->properties, c.expected);
    }
}

TEST_F(PlenkoResourceChecks, DiskCheckFailuresNameTheirCauseAndKeepWhatWasWritten) {
    ScopedEnvironmentVariable free("ZAVREL_DRIVE_FREE_C", "1048576");
    ScopedEnvironmentVariable size("ZAVREL_DRIVE_SIZE_C", "2097152");

    auto c = diskContext(L"D:\\Q", {{L"C:\\A\\", 10}, {L"C:\\B\\", 10}});
    EXPECT_EQ(CheckDiskCost(c), 1);
    EXPECT_EQ(c->texts(Severity::Error), (std::vector<std::wstring>{L"CheckDiskCost failed to get the drive that contains installdir",
                                                                     L"Drive to examine D", L"Available drives:", L"C", L"C"}));
    EXPECT_TRUE(c->properties.empty());

    // A CD drive has no free space to offer: the required space stays written.
    c = diskContext(L"D:\\Q", {{L"D:\\Q\\", 2048}});
    EXPECT_EQ(CheckDiskCost(c), 1);
    EXPECT_EQ(c->texts(Severity::Error), std::vector<std::wstring>{L"CheckDiskCost is unable to find the free disk space"});
    EXPECT_EQ(c->properties, (Properties{{L"REQ", L"2"}}));

    c = diskContext(L"", {});
    EXPECT_EQ(CheckDiskCost(c), 1);
    EXPECT_TRUE(c->logged(Severity::Error, L"CheckDiskCost failed to get nonempty install directory"));

    // Without a name for the answer the sizes are still written and the check fails.
    c = std::make_shared<RecordingProductContext>(std::map<std::wstring, std::wstring>{{L"InstallDir", L"C:\\Q"}});
    c->diskCost = {{L"C:\\Q\\", 1}};
    EXPECT_EQ(CheckDiskCost(c), 1);
    EXPECT_EQ(c->texts(Severity::Error), std::vector<std::wstring>{L"CheckDiskCost can not set empty IsEnoughSpace property"});
    EXPECT_TRUE(c->logged(Severity::Info, L"CheckDiskCost can not set empty required space property"));
    EXPECT_TRUE(c->properties.empty());

    // A context that throws ends the action with its name, not with an exception.
    c = diskContext(L"C:\\Q", {{L"C:\\Q\\", 1}});
    c->throwOnArgumentName = L"PropAvailableSpace";
    EXPECT_EQ(CheckDiskCost(c), 1);
    EXPECT_EQ(c->texts(Severity::Error), std::vector<std::wstring>{L"CheckDiskCost crashed: argument store is gone"});
}

TEST_F(PlenkoResourceChecks, MemoryIsComparedInMegabytesAsAtLeast) {
    struct Case {
        const char* name;
        const char* totalBytes;
        const wchar_t* minimum;
        const wchar_t* meets;
        std::int32_t result;
    };
    const Case cases[] = {
        {"8 GB meets 8", "8589934592", L"8", L"true", 0},
        {"8 GB meets 7", "8589934592", L"7", L"true", 0},
        {"8 GB misses 9", "8589934592", L"9", L"false", 1},
        {"7.99 GB misses 8", "8579448832", L"8", L"false", 1},
        {"7.99 GB meets 7", "8579448832", L"7", L"true", 0},
        {"no minimum", "1073741824", L"", L"true", 0},
        {"leading number only", "4294967296", L"4 GB", L"true", 0},
        {"huge minimum", "4294967296", L"99999999999999999999", L"false", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironmentVariable memory("ZAVREL_MEMORY_TOTAL_BYTES", c.totalBytes);
        const auto context = std::make_shared<RecordingProductContext>(std::map<std::wstring, std::wstring>{{L"Min_Memory", c.minimum}});
        EXPECT_EQ(CheckMemoryRequirement(context), c.result);
        EXPECT_EQ(context->properties, (Properties{{L"MeetMemoryReq", c.meets}}));
        EXPECT_TRUE(context->logged(Severity::Info, std::wstring(L"Minimum memory: ") + c.minimum));
    }
    ScopedEnvironmentVariable memory("ZAVREL_MEMORY_TOTAL_BYTES", "8589934592");
    auto context = std::make_shared<RecordingProductContext>(std::map<std::wstring, std::wstring>{{L"Min_Memory", L"8"}});
    ASSERT_EQ(CheckMemoryRequirement(context), 0);
    EXPECT_TRUE(context->logged(Severity::Info, L"[GetTotalPhysicalMemory]total physical memory: 8"));

    ScopedEnvironmentVariable failing("ZAVREL_MEMORY_TOTAL_BYTES", "fail");
    context = std::make_shared<RecordingProductContext>(std::map<std::wstring, std::wstring>{{L"Min_Memory", L"1"}});
    EXPECT_EQ(CheckMemoryRequirement(context), 1);
    EXPECT_EQ(context->texts(Severity::Error), std::vector<std::wstring>{L"[GetTotalPhysicalMemory] Failed to get total physical memory: 50"});
    EXPECT_TRUE(context->properties.empty());
}
