// ActionLibraryTest.cpp — an action library linked against libTivolt.so, loaded by name and run
// with the engine's real action context on the machine database of a temporary root.
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "TivoltTestSupport.h"

#include <platform/Registry.h>
#include <platform/SharedLibrary.h>

namespace {

using ActionEntry = std::int32_t (*)(std::shared_ptr<IActionContext>);

TEST(TivoltActionLibrary, ReadsArgumentsLogsAndUsesTheRegistry) {
    testsupport::TempSystemRoot root;
    // The expected log line "path D:\Tools\bin" depends on this value.
    testsupport::ScopedEnvironmentVariable folder("TIVOLT_TEST_FOLDER", "D:\\Tools");
    // The library is looked up beside the running test program, so the test does not depend on the
    // working directory.
    const auto library_path = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libTivoltTestActions.so";
    std::uint32_t error = 0;
    const auto library = platform::SharedLibrary::loadHostFile(library_path, error);
    ASSERT_EQ(error, 0u);
    // The cast is unchecked: the exported function must have exactly the signature of ActionEntry,
    // or the call is undefined.
    const auto entry = reinterpret_cast<ActionEntry>(library.findFunction("TivoltRegistryAction", error));
    ASSERT_NE(entry, nullptr);

    auto logger = std::make_shared<tivolttest::RecordingLogger>();
    const auto context = tivolttest::makeContext(logger, {{L"KeyPath", L"SOFTWARE\\Tivolt\\Action"}, {L"Text", L"gr\u00fc\u00df"}});
    EXPECT_EQ(entry(context), 0);
    const auto texts = logger->texts();
    // The whole list is compared, so an extra, missing or reordered line fails the test, not just
    // a wrong text.
    const std::vector<std::wstring> expected{L"registry action on SOFTWARE\\Tivolt\\Action",
                                             L"UseProgressTime: 7 ticks",
                                             L"path D:\\Tools\\bin",
                                             L"keys 2, values 5",
                                             L"searched -1",
                                             L"AddTimeToProgressBar: Adding 7 ticks"};
    EXPECT_EQ(texts, expected);
    // The action has to remove its key before it returns: 2 is the result for a key that is not
    // there.
    EXPECT_EQ(platform::registry::openKey(platform::registry::Hive::LocalMachine, L"SOFTWARE\\Tivolt\\Action"), 2u);

    // Access denied reaches the action as the long it catches.
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::LocalMachine, L"SOFTWARE\\Tivolt\\Locked\\x"), 0u);
    // The mark sits on the subkey x while the action is given its parent Locked, so the denial is
    // met below the key that was named.
    ASSERT_EQ(platform::registry::setKeyAccess(platform::registry::Hive::LocalMachine, L"SOFTWARE\\Tivolt\\Locked\\x",
                                               platform::registry::KeyAccess::Deny),
              0u);
    // The logger is the one from the first run and still holds its six lines, which is why the
    // check below searches for a text and does not compare the list.
    const auto locked = tivolttest::makeContext(logger, {{L"KeyPath", L"SOFTWARE\\Tivolt\\Locked"}, {L"Text", L"t"}});
    // The exception must not cross the library boundary: the action turns it into the result 100
    // and a log line.
    EXPECT_EQ(entry(locked), 100);
    EXPECT_TRUE(logger->anyContains(L"TivoltRegistryAction crashed: access denied (5)"));
}

TEST(TivoltActionLibrary, DeclaredSecretsNeverReachTheLogFromTheLibrary) {
    const auto library_path = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libTivoltTestActions.so";
    std::uint32_t error = 0;
    const auto library = platform::SharedLibrary::loadHostFile(library_path, error);
    ASSERT_EQ(error, 0u);
    const auto entry = reinterpret_cast<ActionEntry>(library.findFunction("TivoltWriteLogAction", error));
    ASSERT_NE(entry, nullptr);

    auto logger = std::make_shared<tivolttest::RecordingLogger>();
    // The maps are the arguments, the property values and the secret marks. AdminKey is marked
    // true, so its value is masked wherever it appears in a logged text; Port is marked false, so
    // 6400 stays readable.
    const auto context = tivolttest::makeContextWithProperties(
        logger, {{L"Text", L"connect admin/Sup3rS3cret on 6400"}},
        {{L"test.scope$AdminKey", L"Sup3rS3cret"}, {L"test.scope$Port", L"6400"}, {L"$debug", L"true"}},
        {{L"test.scope$AdminKey", true}, {L"test.scope$Port", false}});
    EXPECT_EQ(entry(context), 0);
    // The secret sits inside a longer argument text, next to "admin/", so masking has to work on
    // parts of a line and leave the rest unchanged.
    EXPECT_EQ(logger->texts(), std::vector<std::wstring>{L"connect admin/**** on 6400"});
    EXPECT_FALSE(logger->anyContains(L"Sup3rS3cret"));
}

}  // namespace
