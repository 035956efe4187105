// MetabaseTest.cpp — the COM apartment counts and the metabase stand-in over the machine
// database of a temporary system root.
#include <platform/Com.h>
#include <platform/Metabase.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace com = platform::com;
namespace mb = platform::metabase;
namespace reg = platform::registry;

// Checks the COM initialisation count of a thread, then the metabase kept in the machine database
// of a temporary root. The fixture initialises COM and creates the W3SVC service key before it
// asks for the admin object, which is refused without either. Tests reach the same stored data in
// two ways: through handles opened on that object, and through direct calls that take a full path.
// A handle open for writing blocks other openings of the same branch, so tests close one before
// they open the next.
TEST(ComApartment, CountsPerThreadAndRefusesTheOtherKind) {
    ASSERT_EQ(com::initializationCount(), 0u);
    EXPECT_EQ(com::initialize(), com::kOk);
    EXPECT_EQ(com::initialize(), com::kFalse);
    // The second call answered kFalse but still counted. This one is refused and does not, so the
    // count stays at 2.
    EXPECT_EQ(com::initialize(com::Apartment::MultiThreaded), com::kChangedMode);
    EXPECT_EQ(com::initializationCount(), 2u);
    // The count belongs to the thread: a new one starts at 0 and may pick the other kind, although
    // this thread is two deep.
    std::thread([] {
        EXPECT_EQ(com::initializationCount(), 0u);
        EXPECT_EQ(com::initialize(com::Apartment::MultiThreaded), com::kOk);
        com::uninitialize();
    }).join();
    com::uninitialize();
    com::uninitialize();
    com::uninitialize();  // one too many changes nothing
    EXPECT_EQ(com::initializationCount(), 0u);
}

namespace {

// Lets Value do the encoding, so a test gets the byte form of a StringData record without building
// it by hand.
std::vector<std::uint8_t> utf16(const std::wstring& text) {
    mb::Value v;
    v.dataType = mb::StringData;
    v.texts = {text};
    return v.encoded();
}

class Metabase : public testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs; open_ is then empty, so a
    // null admin_ is not used to close anything.
    void SetUp() override {
        ASSERT_EQ(com::initialize(), com::kOk);
        ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\W3SVC"), 0u);
        ASSERT_EQ(mb::createAdminBase(mb::kContextAll, admin_), mb::kOk);
    }
    // Order matters: handles are closed through admin_, which is then released before COM is
    // uninitialised.
    void TearDown() override {
        for (const auto handle : open_) (void)admin_->CloseKey(handle);
        admin_.reset();
        com::uninitialize();
    }
    // The default permissions allow writing as well as reading. The handle is noted in open_, so
    // TearDown closes it if the test does not.
    std::uint32_t open(const std::wstring& path, std::uint32_t permissions = 3) {
        std::uint32_t handle = 0;
        EXPECT_EQ(admin_->OpenKey(mb::kMasterRootHandle, path, permissions, 1000, handle), mb::kOk) << platform::toUtf8(path);
        open_.push_back(handle);
        return handle;
    }
    // Takes only handles that came from open and are still listed, since erase needs a valid
    // position. Unlisting the handle keeps TearDown from closing it twice.
    void close(std::uint32_t handle) {
        EXPECT_EQ(admin_->CloseKey(handle), mb::kOk);
        open_.erase(std::find(open_.begin(), open_.end(), handle));
    }

    // Declared first, so the root is destroyed after the other members.
    testsupport::TempSystemRoot root_;
    std::shared_ptr<mb::AdminBase> admin_;
    std::vector<std::uint32_t> open_;
};

}  // namespace

TEST(MetabaseObject, ExistsOnlyForAnInitialisedThreadOfAMachineWithTheWebServer) {
    testsupport::TempSystemRoot root;
    std::shared_ptr<mb::AdminBase> admin;
    EXPECT_EQ(mb::createAdminBase(mb::kContextAll, admin), com::kNotInitialized);
    ASSERT_EQ(com::initialize(), com::kOk);
    // COM is ready now, but the service key is still absent, which gives a different error from
    // the one above.
    EXPECT_EQ(mb::createAdminBase(mb::kContextAll, admin), com::kClassNotRegistered);
    ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\W3SVC"), 0u);
    EXPECT_EQ(mb::createAdminBase(mb::kContextAll, admin), mb::kOk);
    EXPECT_TRUE(admin);
    com::uninitialize();
}

TEST_F(Metabase, KeysAreAddedFoundWithoutCaseAndDeletedWithEverythingBelow) {
    // A fresh metabase already holds this key; no test creates it.
    EXPECT_TRUE(mb::keyExists(L"/LM/W3SVC/1/ROOT"));
    std::uint32_t handle = 0;
    EXPECT_EQ(admin_->OpenKey(0, L"/LM/W3SVC/1/ROOT/App", 3, 1000, handle), mb::kPathNotFound);
    const auto lm = open(L"/LM");
    // One call creates both App and Sub, which is why adding App next is refused, whatever its
    // letter case or leading slash.
    EXPECT_EQ(admin_->AddKey(lm, L"/W3SVC/1/ROOT/App/Sub"), mb::kOk);
    EXPECT_EQ(admin_->AddKey(lm, L"W3SVC/1/root/app"), mb::kAlreadyExists);
    // /LM has to be closed before ROOT, which lies below it, can be opened for writing.
    close(lm);
    EXPECT_TRUE(mb::keyExists(L"lm/w3svc/1/ROOT/APP/sub"));
    mb::Value deep;
    deep.identifier = 6016;
    deep.dataType = mb::DWordData;
    // The write also creates the missing key Deeper.
    ASSERT_EQ(mb::writeValue(L"/LM/W3SVC/1/ROOT/App/Sub/Deeper", deep), mb::kOk);

    const auto rootKey = open(L"/LM/W3SVC/1/ROOT");
    wchar_t name[256];
    ASSERT_EQ(admin_->EnumKeys(rootKey, L"", name, 256, 0), mb::kOk);
    EXPECT_STREQ(name, L"App");  // the case it was created with
    // Only direct children are listed, so Sub and Deeper do not appear and index 1 is already past
    // the end.
    EXPECT_EQ(admin_->EnumKeys(rootKey, L"", name, 256, 1), mb::kNoMoreItems);
    // "App" needs four characters with its terminator, one more than offered.
    EXPECT_EQ(admin_->EnumKeys(rootKey, L"", name, 3, 0), mb::kInsufficientBuffer);
    EXPECT_EQ(admin_->DeleteKey(rootKey, L"App"), mb::kOk);
    close(rootKey);
    EXPECT_FALSE(mb::keyExists(L"/LM/W3SVC/1/ROOT/App/Sub"));
    EXPECT_FALSE(mb::keyExists(L"/LM/W3SVC/1/ROOT/App"));
    EXPECT_TRUE(mb::keyExists(L"/LM/W3SVC/1/ROOT"));
    // The data below went with the keys: keys made anew hold nothing.
    ASSERT_EQ(mb::createKey(L"/LM/W3SVC/1/ROOT/App/Sub/Deeper"), mb::kOk);
    // The answer is missing data, not a missing path: the key is back, but its old record 6016 is
    // not.
    EXPECT_EQ(mb::readValue(L"/LM/W3SVC/1/ROOT/App/Sub/Deeper", 6016, deep), mb::kDataNotFound);
}

TEST_F(Metabase, DataIsReadInTwoStepsAndInheritedOnlyWhenMarked) {
    auto path = utf16(L"C:\\Web");
    const auto site = open(L"/LM/W3SVC/1");
    // Both records point at the same bytes and differ, apart from the identifier, only in the
    // inherit flag. The records hold a bare pointer, so path must outlive the calls.
    mb::MetadataRecord inheritable{6014, mb::kAttributeInherit, 2, mb::StringData, static_cast<std::uint32_t>(path.size()), path.data(), 0};
    mb::MetadataRecord own{3001, 0, 2, mb::StringData, static_cast<std::uint32_t>(path.size()), path.data(), 0};
    ASSERT_EQ(admin_->SetData(site, L"", inheritable), mb::kOk);
    ASSERT_EQ(admin_->SetData(site, L"", own), mb::kOk);
    std::uint8_t three[3] = {1, 2, 3};
    // A DWordData record must be four bytes long, so three are refused.
    EXPECT_EQ(admin_->SetData(site, L"", mb::MetadataRecord{1, 0, 0, mb::DWordData, 3, three, 0}), mb::kInvalidParameter);
    close(site);

    const auto rootKey = open(L"/LM/W3SVC/1/ROOT", mb::kPermissionRead);
    std::uint32_t required = 0;
    mb::MetadataRecord ask{6014, mb::kAttributeInherit, 0, mb::StringData, 0, nullptr, 0};
    // First step: with no buffer, the call fails but reports the size needed. The second step
    // repeats it with a buffer of that size.
    ASSERT_EQ(admin_->GetData(rootKey, L"", ask, required), mb::kInsufficientBuffer);
    ASSERT_EQ(required, path.size());
    std::vector<std::uint8_t> buffer(required);
    ask.data = buffer.data();
    ask.dataLength = required;
    ASSERT_EQ(admin_->GetData(rootKey, L"", ask, required), mb::kOk);
    EXPECT_EQ(buffer, path);
    // The record sits one level up, at /LM/W3SVC/1, so the answer carries an extra flag marking it
    // as inherited.
    EXPECT_EQ(ask.attributes, mb::kAttributeInherit | mb::kAttributeIsInherited);

    struct Case {
        const char* name;
        std::uint32_t identifier, attributes, dataType;
        // Each case changes one thing in the query that worked. In the last one
        // kInsufficientBuffer means success in finding the record, because the length offered is
        // 0.
        mb::HResult expected;
    } const cases[] = {
        {"not marked for inheritance", 3001, mb::kAttributeInherit, mb::StringData, mb::kDataNotFound},
        {"inheritance not asked", 6014, 0, mb::StringData, mb::kDataNotFound},
        {"other data type", 6014, mb::kAttributeInherit, mb::DWordData, mb::kDataNotFound},
        {"any data type", 6014, mb::kAttributeInherit, mb::AllData, mb::kInsufficientBuffer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mb::MetadataRecord r{c.identifier, c.attributes, 0, c.dataType, 0, nullptr, 0};
        EXPECT_EQ(admin_->GetData(rootKey, L"", r, required), c.expected);
    }
    EXPECT_EQ(admin_->SetData(rootKey, L"", own), mb::kAccessDenied);  // opened for reading only
}

TEST_F(Metabase, EnumeratesAndDeletesTheKeysOwnRecords) {
    ASSERT_EQ(mb::createKey(L"/LM/W3SVC/1/ROOT/App"), mb::kOk);
    const auto app = open(L"/LM/W3SVC/1/ROOT/App");
    mb::MetadataRecord record{};
    std::uint32_t required = 0;
    EXPECT_EQ(admin_->EnumData(app, L"", record, 0, required), mb::kNoMoreItems);
    // The number 7 as four bytes, lowest first.
    std::uint8_t number[4] = {7, 0, 0, 0};
    ASSERT_EQ(admin_->SetData(app, L"", mb::MetadataRecord{1099, 0, 1, mb::DWordData, 4, number, 0}), mb::kOk);
    EXPECT_EQ(admin_->EnumData(app, L"", record, 0, required), mb::kInsufficientBuffer);
    // The identifier is filled in even when the data does not fit, so a caller can tell which
    // record needs the room.
    EXPECT_EQ(record.identifier, 1099u);
    // The type has to match for a record to be deleted; AllData below matches whatever type it
    // has.
    EXPECT_EQ(admin_->DeleteData(app, L"", 1099, mb::StringData), mb::kDataNotFound);
    EXPECT_EQ(admin_->DeleteData(app, L"", 1099, mb::AllData), mb::kOk);
    EXPECT_EQ(admin_->EnumData(app, L"", record, 0, required), mb::kNoMoreItems);
}

TEST_F(Metabase, AKeyOpenForWritingMakesOverlappingOpeningsAndSavingBusy) {
    ASSERT_EQ(mb::createKey(L"/LM/W3SVC/1/ROOT/App"), mb::kOk);
    ASSERT_EQ(mb::createKey(L"/LM/W3SVC/2"), mb::kOk);
    const auto app = open(L"/LM/W3SVC/1/ROOT/App");
    std::uint32_t other = 0;
    // The same key, a key above it, and the same key in other letter case: all are busy, even for
    // reading only.
    for (const wchar_t* path : {L"/LM/W3SVC/1/ROOT/App", L"/LM/W3SVC", L"/lm/w3svc/1/root/app"}) {
        SCOPED_TRACE(platform::toUtf8(path));
        EXPECT_EQ(admin_->OpenKey(0, path, mb::kPermissionRead, 1000, other), mb::kPathBusy);
    }
    EXPECT_EQ(admin_->SaveData(), mb::kPathBusy);
    const auto sibling = open(L"/LM/W3SVC/2");  // beside it, not above or below
    close(sibling);
    close(app);
    std::uint64_t saves = 0;
    ASSERT_EQ(admin_->SaveData(), mb::kOk);
    ASSERT_EQ(mb::saveCount(saves), mb::kOk);
    // The save refused as busy above was not counted.
    EXPECT_EQ(saves, 1u);
}

TEST_F(Metabase, InjectedBusyAnswersAreTakenOneByOne) {
    ASSERT_EQ(mb::injectBusyAnswers(mb::BusyCall::OpenKey, L"/lm/W3SVC", 2), mb::kOk);
    ASSERT_EQ(mb::injectBusyAnswers(mb::BusyCall::SaveData, L"", 1), mb::kOk);
    std::uint32_t handle = 0;
    EXPECT_EQ(admin_->OpenKey(0, L"/LM/W3SVC/1", 3, 1000, handle), mb::kOk);  // only the path named
    EXPECT_EQ(admin_->CloseKey(handle), mb::kOk);
    EXPECT_EQ(admin_->OpenKey(0, L"/LM/W3SVC", 3, 1000, handle), mb::kPathBusy);
    // Without the leading slash and with one at the end, this is still the planted path, so it
    // uses up the second busy answer and the next opening succeeds.
    EXPECT_EQ(admin_->OpenKey(0, L"LM/W3SVC/", 3, 1000, handle), mb::kPathBusy);
    EXPECT_EQ(admin_->OpenKey(0, L"/LM/W3SVC", 3, 1000, handle), mb::kOk);
    EXPECT_EQ(admin_->CloseKey(handle), mb::kOk);
    // A handle is good for one close.
    EXPECT_EQ(admin_->CloseKey(handle), mb::kInvalidHandle);
    EXPECT_EQ(admin_->SaveData(), mb::kPathBusy);
    EXPECT_EQ(admin_->SaveData(), mb::kOk);
}

TEST_F(Metabase, ValuesRoundTripNonAsciiTextsThroughTheDirectCalls) {
    mb::Value list;
    list.identifier = 6014;
    list.attributes = mb::kAttributeInherit;
    list.userType = 2;
    list.dataType = mb::MultiStringData;
    // The second text holds U+1F600, which takes two UTF-16 units, so the round trip covers
    // surrogate pairs as well as accented letters.
    list.texts = {L".rpt,C:\\Wérk\\x.dll,1", L".\U0001F600,y"};
    ASSERT_EQ(mb::writeValue(L"/LM/W3SVC/1/ROOT/Ünï", list), mb::kOk);
    mb::Value read;
    // Key names match without regard to case beyond ASCII too: the key was created as Ünï.
    ASSERT_EQ(mb::readValue(L"/LM/W3SVC/1/ROOT/ÜNÏ", 6014, read), mb::kOk);
    EXPECT_EQ(read.texts, list.texts);
    EXPECT_EQ(read.attributes, mb::kAttributeInherit);
    EXPECT_EQ(mb::readValue(L"/LM/W3SVC/1/ROOT/Ünï", 1, read), mb::kDataNotFound);
    // A missing key and a missing record in an existing key give different errors.
    EXPECT_EQ(mb::readValue(L"/LM/Nowhere", 1, read), mb::kPathNotFound);
}
