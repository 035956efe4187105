// UnreadableMachineTest.cpp — the machine actions over a machine database that cannot be opened:
// a query that cannot answer fails the action and writes nothing, rather than passing for
// "not there" (an administrator who is not one, a product that looks removed).
#include <zavrel/uncategorized/MachineActions.h>

#include "UncategorizedTestSupport.h"

#include <platform/MsiInstall.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using uncategorizedtest::runAction;

TEST(UnreadableMachine, QueriesThatCannotAnswerFailTheAction) {
    testsupport::TempSystemRoot root;
    fs::create_directories(root.path() / "machine.sqlite");  // a folder where the database should be
    const std::wstring code = L"{4D4D4D4D-0000-4000-8000-000000000001}";
    struct Case {
        const char* name;
        actiontest::ActionEntry entry;
        std::map<std::wstring, std::wstring> arguments;
        const wchar_t* errorLine;  // the start of the Error line
    };
    const Case cases[] = {
        {"administrator", DetectAdminPrivilege, {{L"Property", L"Answer"}}, L"CheckCurrentUser: fails in GetTokenInformation"},
        {"web server version", DetectIISVersion, {{L"$os.memoryarchitecture", L"64"}}, L"DetectIISVersion: cannot read MajorVersion"},
        {"registry value", RegistrySearch,
         {{L"RegistryKey", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tazzle"}, {L"RegistryName", L"Home"}, {L"RegistryType", L"2"},
          {L"PropertyName", L"Answer"}},
         L"RegistrySearch: cannot read [Home]"},
        {"related products", DetectInstalledProductByUpgradeCode,
         {{L"MsiUpgradeCode", code}, {L"MinVersion", L"1.0"}, {L"MaxVersion", L"2.0"}, {L"Property", L"Answer"},
          {L"ProductCodeFound", L"Code"}},
         L"Could not list the products of upgrade code"},
        {"removal", RemoveExistingMsiProducts, {{L"REMOVE_PRODUCT_CODES", code}},
         L"[RemoveExistingMsiProducts] Could not remove [{4D4D4D4D-0000-4000-8000-000000000001}]: status 1610"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = runAction(c.entry, c.arguments);
        EXPECT_EQ(run.result, 1) << run.context->all();
        EXPECT_EQ(run.context->properties.count(L"Answer"), 0u);
        EXPECT_EQ(run.context->properties.count(L"IISVersion"), 0u);
        bool logged = false;
        for (const auto& [severity, line] : run.context->lines)
            logged = logged || (severity == Severity::Error && line.rfind(c.errorLine, 0) == 0);
        EXPECT_TRUE(logged) << run.context->all();
    }
    platform::msiSetInternalUI(platform::kMsiUiLevelDefault, nullptr);
    (void)platform::msiEnableLog(0, L"", 0);
}
