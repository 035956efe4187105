// DotNetRegistrationTest.cpp — the .NET registration stand-in: assembly files of the documented
// form and the failures of anything else, and the COM class keys written and removed.
#include <platform/DotNetRegistration.h>
#include <platform/HostPath.h>
#include <platform/Registry.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using platform::dotnet::ManagedException;

const std::wstring kClassId = L"{8E0F7C2A-61D4-4F1B-9A53-0C7E2B1D4A10}";

class DotNetRegistrationTest : public ::testing::Test {
protected:
    // The path is mapped below the temporary root, so `root` has to be alive. Parent folders are
    // made on the way, and binary mode keeps the line ends exactly as the test gives them.
    void put(const std::wstring& path, const std::string& text) {
        const fs::path host = platform::toHostPath(path);
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << text;
    }
    // An empty name reads the key's default value. Any read error becomes "<missing>", so an
    // absent key and an absent value look the same here, but neither can be mistaken for a value
    // that is present and empty.
    static std::wstring text(const std::wstring& key, const std::wstring& name) {
        reg::Value value;
        return reg::readValue(reg::Hive::ClassesRoot, key, name, value) == 0 ? value.text : L"<missing>";
    }
    // GoogleTest builds a new fixture for each test, so each one starts with its own root and none
    // sees the assembly files of another.
    testsupport::TempSystemRoot root;
};

TEST_F(DotNetRegistrationTest, AnythingButAnAssemblyFileThrowsTheRuntimesTypedError) {
    struct Case {
        const char* name;
        std::wstring path;
        const char* content;  // nullptr: no file
        const wchar_t* type;
    };
    // The "\x7f" literal stands apart from "ELF" because a hex escape takes every hex digit that
    // follows, and the E would become part of it. The last three cases start with the right header
    // line, so it is a later line, or the lack of a name, that must be refused.
    const Case cases[] = {
        {"empty path", L"", nullptr, L"System.ArgumentException"},
        {"missing", L"C:\\asm\\gone.dll", nullptr, L"System.IO.FileNotFoundException"},
        {"a folder", L"C:\\asm", nullptr, L"System.IO.FileNotFoundException"},
        {"native library", L"C:\\asm\\native.dll", "\x7f" "ELF\x02\x01", L"System.BadImageFormatException"},
        {"empty file", L"C:\\asm\\empty.dll", "", L"System.BadImageFormatException"},
        {"no name", L"C:\\asm\\noname.dll", "zavrel-assembly 1\nruntime=v4.0\n", L"System.BadImageFormatException"},
        {"bad class id", L"C:\\asm\\badid.dll", "zavrel-assembly 1\nname=A\ntype=A.B;{123};A.B\n", L"System.BadImageFormatException"},
        {"unknown line", L"C:\\asm\\odd.dll", "zavrel-assembly 1\nname=A\nwhat\n", L"System.BadImageFormatException"},
    };
    // "a folder" runs before the first put() would create C:\asm, so without this line it would
    // only repeat the "missing" case.
    fs::create_directories(platform::toHostPath(L"C:\\asm"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty content still makes a file of zero bytes; only nullptr leaves the path without
        // one.
        if (c.content) put(c.path, c.content);
        try {
            (void)platform::dotnet::loadAssemblyFrom(c.path);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "loaded";
        } catch (const ManagedException& e) {
            EXPECT_EQ(e.typeName(), c.type);
            EXPECT_FALSE(e.message().empty());
        }
    }
}

TEST_F(DotNetRegistrationTest, RegistrationWritesTheClassKeysAndUnregistrationRemovesThem) {
    // The file has CRLF line ends, a "#" line to be skipped, no runtime line, and a second type
    // without a ProgId. The class id can be narrowed character by character because it is plain
    // ASCII.
    put(L"C:\\App\\Widgets.dll",
        "zavrel-assembly 1\r\n# widgets\r\nname=Vormil.Widgets, Version=1.0.0.0\r\n"
        "type=Vormil.Widgets.Counter;" + std::string(kClassId.begin(), kClassId.end()) + ";Vormil.Counter\r\n"
        "type=Vormil.Widgets.Plain;{00000000-0000-4000-8000-0000000000AB}\r\n");
    const auto assembly = platform::dotnet::loadAssemblyFrom(L"C:\\App\\Widgets.dll");
    ASSERT_EQ(assembly.types.size(), 2u);
    // No runtime line was given, so this is the default the loader fills in.
    EXPECT_EQ(assembly.runtimeVersion, L"v2.0.50727");

    EXPECT_TRUE(platform::dotnet::registerAssembly(assembly, platform::dotnet::RegistrationFlags::SetCodeBase));
    const std::wstring server = L"CLSID\\" + kClassId + L"\\InprocServer32";
    EXPECT_EQ(text(L"Vormil.Counter\\CLSID", L""), kClassId);
    EXPECT_EQ(text(server, L""), L"mscoree.dll");
    EXPECT_EQ(text(server, L"Class"), L"Vormil.Widgets.Counter");
    EXPECT_EQ(text(server, L"Assembly"), L"Vormil.Widgets, Version=1.0.0.0");
    EXPECT_EQ(text(server, L"CodeBase"), L"file:///C:/App/Widgets.dll");
    EXPECT_EQ(text(L"Vormil.Widgets.Plain", L""), L"Vormil.Widgets.Plain") << "the ProgId defaults to the type name";

    // Without SetCodeBase no code base is written.
    EXPECT_TRUE(platform::dotnet::unregisterAssembly(assembly));
    // The unregistration just before took away the CodeBase of the first round; otherwise an old
    // value could still be found here and the check would say nothing about this registration.
    EXPECT_TRUE(platform::dotnet::registerAssembly(assembly, platform::dotnet::RegistrationFlags::None));
    EXPECT_EQ(text(server, L"CodeBase"), L"<missing>");

    EXPECT_TRUE(platform::dotnet::unregisterAssembly(assembly));
    for (const std::wstring& key : {L"CLSID\\" + kClassId, std::wstring(L"Vormil.Counter"), std::wstring(L"Vormil.Widgets.Plain")})
        EXPECT_EQ(reg::openKey(reg::Hive::ClassesRoot, key), platform::kErrorFileNotFound);
    EXPECT_TRUE(platform::dotnet::unregisterAssembly(assembly)) << "nothing left to remove is fine";

    // A key that refuses its removal fails the unregistration with the runtime's error.
    EXPECT_TRUE(platform::dotnet::registerAssembly(assembly, platform::dotnet::RegistrationFlags::None));
    // The refusal is set on InprocServer32, a key below the class key, so the error has to travel
    // up from a nested removal.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::ClassesRoot, server, reg::KeyAccess::DenyDelete), 0u);
    try {
        (void)platform::dotnet::unregisterAssembly(assembly);
        ADD_FAILURE() << "unregistered";
    } catch (const ManagedException& e) {
        EXPECT_EQ(e.typeName(), L"System.UnauthorizedAccessException");
    }
}

}  // namespace

// Unregistration takes back what registration wrote under a ProgId and removes the ProgId's key
// only once it is empty: whatever else lives there (another version's "CurVer", or a whole
// tree when an assembly names a ProgId such as "CLSID") stays.
TEST_F(DotNetRegistrationTest, UnregistrationLeavesWhatOthersKeepUnderAProgId) {
    // The second type of the assembly below uses "CLSID" as its ProgId. If unregistration removed
    // a ProgId with its whole tree, this unrelated class would go with it.
    const std::wstring otherClass = L"CLSID\\{11111111-2222-4333-8444-555555555555}\\InprocServer32";
    ASSERT_EQ(reg::writeValue(reg::Hive::ClassesRoot, otherClass, L"", reg::Value::string(L"other.dll")), 0u);
    // This subkey keeps Vormil.Counter from becoming empty, so the key itself must outlive the
    // unregistration.
    ASSERT_EQ(reg::writeValue(reg::Hive::ClassesRoot, L"Vormil.Counter\\CurVer", L"", reg::Value::string(L"Vormil.Counter.2")), 0u);
    put(L"C:\\App\\Odd.dll", "zavrel-assembly 1\nname=Vormil.Odd\n"
                             "type=Vormil.Odd.Counter;" + std::string(kClassId.begin(), kClassId.end()) + ";Vormil.Counter\n"
                             "type=Vormil.Odd.Clsid;{00000000-0000-4000-8000-0000000000CD};CLSID\n");
    const auto assembly = platform::dotnet::loadAssemblyFrom(L"C:\\App\\Odd.dll");
    ASSERT_TRUE(platform::dotnet::registerAssembly(assembly, platform::dotnet::RegistrationFlags::None));
    EXPECT_EQ(text(L"Vormil.Counter\\CLSID", L""), kClassId);

    EXPECT_TRUE(platform::dotnet::unregisterAssembly(assembly));
    EXPECT_EQ(text(otherClass, L""), L"other.dll");
    EXPECT_EQ(text(L"Vormil.Counter\\CurVer", L""), L"Vormil.Counter.2");
    // Within the surviving ProgId key, the CLSID subkey and the default value are taken back,
    // while CurVer beside them stays.
    EXPECT_EQ(reg::openKey(reg::Hive::ClassesRoot, L"Vormil.Counter\\CLSID"), platform::kErrorFileNotFound);
    EXPECT_EQ(text(L"Vormil.Counter", L""), L"<missing>");
    EXPECT_EQ(reg::openKey(reg::Hive::ClassesRoot, L"CLSID\\" + kClassId), platform::kErrorFileNotFound);
}
