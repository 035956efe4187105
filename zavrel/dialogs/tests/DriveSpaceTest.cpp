// DriveSpaceTest.cpp — the disk costing dialog's space test over posed drives of a temporary
// machine: which drives are walked and which lack space, the merged requirement and the size
// texts.
#include "DriveSpace.h"

#include <platform/HostPath.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnvironmentVariable;

constexpr std::uint64_t kGB = 1024ull * 1024 * 1024;

/// A machine with drives C (fixed), D (fixed), E (removable), F (CD-ROM) and Z (network),
/// every one posed with 100 GB of which 5 GB are free.
class DriveSpaceTest : public ::testing::Test {
protected:
    DriveSpaceTest() {
        for (const char* letter : {"c", "d", "e", "f", "z"}) {
            fs::create_directories(root.path() / "drives" / letter);
            const std::string upper(1, static_cast<char>(std::toupper(static_cast<unsigned char>(*letter))));
            pose("ZAVREL_DRIVE_FREE_" + upper, std::to_string(5 * kGB));
            pose("ZAVREL_DRIVE_SIZE_" + upper, std::to_string(100 * kGB));
        }
        pose("ZAVREL_DRIVE_TYPE_E", "removable");
        pose("ZAVREL_DRIVE_TYPE_F", "cdrom");
        pose("ZAVREL_DRIVE_TYPE_Z", "remote");
    }
    void pose(const std::string& name, const std::string& value) {
        posed.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value.c_str()));
    }
    static std::vector<std::wstring> drives(const frollin::DriveSpaceWalk& walk, bool shortOnly) {
        std::vector<std::wstring> names;
        for (const auto& row : walk.rows)
            if (!shortOnly || row.lacksSpace) names.push_back(row.drive);
        return names;
    }

    testsupport::TempSystemRoot root;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> posed;
};

TEST_F(DriveSpaceTest, EveryReceivingDriveMustHaveRoom) {
    struct Case {
        const char* name;
        frollin::RequiredBytesByDrive required;
        bool lacks;
        std::vector<std::wstring> shortDrives;
    } cases[] = {
        {"nothing needed", {}, false, {}},
        {"fits on the install drive", {{L"D:\\", 4 * kGB}}, false, {}},
        {"exactly the free space", {{L"D:\\", 5 * kGB}}, false, {}},
        {"install drive short", {{L"D:\\", 10 * kGB}}, true, {L"D:"}},
        // Not only the install drive: the common files on C do not fit either.
        {"second drive short", {{L"D:\\", kGB}, {L"C:\\", 6 * kGB}}, true, {L"C:"}},
        {"two drives short", {{L"C:\\", 6 * kGB}, {L"E:\\", 7 * kGB}}, true, {L"C:", L"E:"}},
        {"network drive short", {{L"Z:\\", 6 * kGB}}, true, {L"Z:"}},
        // A CD-ROM or a drive that does not exist cannot receive files at all.
        {"CD-ROM receives files", {{L"F:\\", 1}}, true, {L"F:"}},
        {"missing drive receives files", {{L"Q:\\", 1}}, true, {L"Q:"}},
        {"missing drive freeing space", {{L"Q:\\", 0}}, false, {}},
        {"a share is not a drive", {{L"\\\\s", 100 * kGB}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto walk = frollin::WalkDrives(c.required);
        EXPECT_EQ(walk.lacksSpace, c.lacks);
        EXPECT_EQ(drives(walk, true), c.shortDrives);
    }
}

TEST_F(DriveSpaceTest, RowsShowRemovableFixedAndRemoteDrivesInLetterOrder) {
    const auto walk = frollin::WalkDrives({{L"D:\\", 10 * kGB}, {L"Q:\\", kGB}});
    EXPECT_FALSE(walk.noDrives);
    EXPECT_EQ(drives(walk, false), (std::vector<std::wstring>{L"C:", L"D:", L"E:", L"Q:", L"Z:"}));
    const auto& d = walk.rows[1];
    EXPECT_TRUE(d.queried);
    EXPECT_EQ(d.total, 100 * kGB);
    EXPECT_EQ(d.available, 5 * kGB);
    EXPECT_EQ(d.required, 10 * kGB);
    EXPECT_EQ(frollin::FormatSize(static_cast<std::int64_t>(d.required)), L"10GB");
    EXPECT_EQ(frollin::FormatSize(d.difference()), L"-5GB");
    const auto& q = walk.rows[3];
    EXPECT_FALSE(q.queried);
    EXPECT_EQ(q.available, 0u);
    EXPECT_TRUE(q.lacksSpace);

    // Freeing space on D and walking again (the dialog's Retry) clears the lack.
    pose("ZAVREL_DRIVE_FREE_D", std::to_string(20 * kGB));
    EXPECT_FALSE(frollin::WalkDrives({{L"D:\\", 10 * kGB}}).lacksSpace);

    // A volume that cannot be queried is no row unless it must receive files.
    pose("ZAVREL_DRIVE_FREE_E", "not a number");
    EXPECT_EQ(drives(frollin::WalkDrives({}), false), (std::vector<std::wstring>{L"C:", L"D:", L"Z:"}));
    const auto removable = frollin::WalkDrives({{L"E:\\", 1}});
    EXPECT_EQ(drives(removable, true), (std::vector<std::wstring>{L"E:"}));
}

TEST_F(DriveSpaceTest, RequirementKeysAreUpperCasedAndMerged) {
    const auto merged = frollin::UpperCasedRequirement(
        {{L"c:\\", 3}, {L"C:\\", 4}, {L"d:\\", UINT64_MAX}, {L"D:\\", 2}, {L"\u00e9:\\", 1}});
    EXPECT_EQ(merged, (frollin::RequiredBytesByDrive{{L"C:\\", 7}, {L"D:\\", UINT64_MAX}, {L"\u00c9:\\", 1}}));
}

// A disk cost in kilobytes per folder becomes bytes per drive without wrapping: a wrapped
// requirement would show a huge cost as one that fits, or space freed as space needed.
TEST(RequiredBytesOfDiskCostTest, SumsPerDriveWithoutWrapping) {
    const auto cost = [](std::initializer_list<std::pair<const wchar_t*, std::int64_t>> entries) {
        std::list<std::shared_ptr<DiskCostInfo>> list;
        for (const auto& [folder, kilobytes] : entries) {
            auto info = std::make_shared<DiskCostInfo>();
            if (folder != nullptr) info->folder = std::make_shared<std::wstring>(folder);
            info->size = kilobytes;
            list.push_back(info);
        }
        list.push_back(nullptr);
        return list;
    };
    struct Case {
        const char* name;
        std::list<std::shared_ptr<DiskCostInfo>> cost;
        frollin::RequiredBytesByDrive bytes;
    } cases[] = {
        {"folders of one drive", cost({{L"C:\\a", 3}, {L"C:\\b\\c", 4}, {L"d:\\x", 1}}),
         {{L"C:\\", 7 * 1024}, {L"d:\\", 1024}}},
        {"space freed counts against space needed", cost({{L"C:\\a", 10}, {L"C:\\b", -4}}), {{L"C:\\", 6 * 1024}}},
        {"a drive that frees space needs nothing", cost({{L"C:\\a", -4}}), {{L"C:\\", 0}}},
        {"beyond the counter", cost({{L"C:\\a", INT64_MAX}, {L"C:\\b", INT64_MAX}}), {{L"C:\\", UINT64_MAX}}},
        {"one folder beyond the counter", cost({{L"C:\\a", std::int64_t{1} << 54}}), {{L"C:\\", UINT64_MAX}}},
        {"no folder", cost({{nullptr, 5}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frollin::RequiredBytesOfDiskCost(c.cost), c.bytes);
    }
}

TEST(FormatSizeTest, UnitsTruncateTowardZero) {
    constexpr std::int64_t kKB = 1024, kMB = 1024 * kKB, kGBs = 1024 * kMB;
    struct Case {
        std::int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0KB"},          {512, L"0KB"},           {-1023, L"0KB"},        {kKB, L"1KB"},
        {kMB, L"1024KB"},     {kMB + 1, L"1024KB"},    {2 * kMB, L"2MB"},      {3 * kMB, L"3MB"},
        {kGBs, L"1024MB"},    {kGBs + kGBs / 2, L"1536MB"}, {2 * kGBs, L"2GB"}, {-5 * kGBs, L"-5GB"},
        {-3 * kMB, L"-3MB"},  {-kMB, L"-1024KB"},      {INT64_MAX, L"8589934591GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(frollin::FormatSize(c.bytes), c.text);
    }
}

}  // namespace
