// InstallRegistryTest.cpp — CInstallRegistry against the machine database of a temporary
// system root: both views, every value type, enumeration, deletion, access marks, searches
// and a second process.
#include <zavrel/windows/InstallRegistry.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <platform/Registry.h>

#include <cstdlib>

namespace {

namespace reg = platform::registry;

class InstallRegistryTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

    /// A key below HKLM\SOFTWARE\TivoltTest, created in the 64-bit view.
    void makeKey(const std::wstring& path) { ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest\\" + path), 0u); }
    // The default view is the one makeKey creates in; with another view the answer would concern a
    // different key.
    bool exists(const std::wstring& path, reg::View view = reg::View::Registry64) {
        return reg::openKey(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest\\" + path, view) != 2;  // 5 exists too
    }
};

TEST_F(InstallRegistryTest, FullPathsNameTheHiveInFull) {
    makeKey(L"A");
    CInstallRegistry registry;
    // The hive name is accepted in any case, and GetKeyPath gives it back in capitals.
    ASSERT_TRUE(registry.OpenKey(L"hkey_local_machine\\SOFTWARE\\TivoltTest\\A", KEY_READ));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(registry.GetKeyPath().str(), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltTest\\A");
    EXPECT_NE(registry.GetHKEY(), nullptr);

    // The short form, a hive without a sub-path and an unknown hive are all refused as a bad
    // parameter, 87, before any key is looked up. A well-formed path to a missing key gives 2
    // instead.
    for (const wchar_t* bad : {L"HKLM\\SOFTWARE", L"HKEY_LOCAL_MACHINE", L"HKEY_NOWHERE\\x"}) {
        SCOPED_TRACE(std::string(bad, bad + std::wcslen(bad)));
        EXPECT_FALSE(registry.OpenKey(bad, KEY_READ));
        EXPECT_EQ(GetLastError(), 87u);
        // The first open left a key in this object, so a null handle shows that even a refused
        // OpenKey lets go of the former key.
        EXPECT_EQ(registry.GetHKEY(), nullptr);
        EXPECT_FALSE(registry.CreateKey(CString(bad)));
        EXPECT_EQ(GetLastError(), 87u);
    }
    EXPECT_FALSE(registry.OpenKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltTest\\Missing", KEY_READ));
    EXPECT_EQ(GetLastError(), 2u);

    // Below another object's key the path is the sub-path alone.
    CInstallRegistry parent;
    ASSERT_TRUE(parent.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest", KEY_READ));
    // The handle belongs to parent, which must stay open while it is used as the base.
    ASSERT_TRUE(registry.OpenKey(parent.GetHKEY(), L"A", KEY_READ));
    EXPECT_EQ(registry.GetKeyPath().str(), L"A");
    ASSERT_TRUE(registry.CreateKey(L"HKEY_CURRENT_USER\\Software\\TivoltTest"));
    EXPECT_EQ(registry.GetKeyPath().str(), L"HKEY_CURRENT_USER\\Software\\TivoltTest");
}

TEST_F(InstallRegistryTest, ValuesOfEveryTypeRoundTripWithWindowsSizes) {
    CInstallRegistry registry;
    ASSERT_TRUE(registry.CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest"));
    CString data;
    DWORD type = 0, size = 0;

    ASSERT_TRUE(registry.SetString(L"Empty", L""));
    ASSERT_TRUE(registry.GetValue(L"Empty", &data, &type, &size));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 2u);  // one NUL character
    CString text(L"x");
    ASSERT_TRUE(registry.GetString(L"Empty", text));
    EXPECT_TRUE(text.IsEmpty());

    // Characters beyond the basic plane count as two UTF-16 units.
    ASSERT_TRUE(registry.SetString(L"", L"d\u00e9j\u00e0 \U0001F600"));
    ASSERT_TRUE(registry.GetValue(L"", &data, &type, &size));
    // Five characters of one unit and one of two make 7 units; with the closing NUL that is 8
    // units, or 16 bytes.
    EXPECT_EQ(size, (7u + 1u) * 2u);
    EXPECT_EQ(data.str(), L"d\u00e9j\u00e0 \U0001F600");

    CStringArray two;
    two.Add(L"a");
    two.Add(L"b");
    ASSERT_TRUE(registry.SetMultiString(L"Two", two));
    // The last type is 0 right after a write, although string values were read through this object
    // before. Reading the list below sets it to REG_MULTI_SZ.
    EXPECT_EQ(registry.GetLastValueType(), 0u);
    ASSERT_TRUE(registry.GetValue(L"Two", &data, &type, &size));
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(size, 10u);  // a NUL b NUL NUL
    CStringArray back;
    ASSERT_TRUE(registry.GetMultiString(L"Two", back));
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0].str(), L"a");
    EXPECT_EQ(back[1].str(), L"b");
    EXPECT_EQ(registry.GetLastValueType(), REG_MULTI_SZ);

    CStringArray none;
    // An empty list is stored as the closing NUL alone, two bytes, and reads back as no entries.
    ASSERT_TRUE(registry.SetMultiString(L"None", none));
    ASSERT_TRUE(registry.GetValue(L"None", &data, &type, &size));
    EXPECT_EQ(size, 2u);
    ASSERT_TRUE(registry.GetMultiString(L"None", back));
    EXPECT_EQ(back.GetSize(), 0);
    const wchar_t twoNuls[] = {0, 0};
    // Two NULs mean something else than one: the first ends an empty string, the second ends the
    // list, so one empty entry comes back.
    ASSERT_TRUE(registry.SetValue(L"OneEmpty", twoNuls, REG_MULTI_SZ, 4));
    ASSERT_TRUE(registry.GetMultiString(L"OneEmpty", back));
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_TRUE(back[0].IsEmpty());

    DWORD number = 0;
    ASSERT_TRUE(registry.SetDWord(L"Number", 0xDEADBEEF));
    ASSERT_TRUE(registry.GetDWord(L"Number", &number));
    EXPECT_EQ(number, 0xDEADBEEFu);
    EXPECT_EQ(registry.GetLastValueType(), REG_DWORD);
    ASSERT_TRUE(registry.GetValue(L"Number", &data, &type, &size));
    EXPECT_EQ(size, 4u);

    // Raw data are UTF-16 units: a surrogate pair given unit by unit is one character.
    const wchar_t pair[] = {L'x', 0xD83D, 0xDE00, 0};
    // The size counts two bytes for each unit, however wide wchar_t is, so 8 covers x, the two
    // surrogates and the NUL. D83D and DE00 combine to 1F600.
    ASSERT_TRUE(registry.SetValue(L"Pair", pair, REG_SZ, 8));
    ASSERT_TRUE(registry.GetString(L"Pair", text));
    EXPECT_EQ(text.str(), L"x\U0001F600");
    const wchar_t bytes[] = {0x0201, 0x0003};
    // Units are laid out low byte first and cut at the given size: 0x0201 gives 1 and 2, 0x0003
    // gives 3, and its high byte is dropped.
    ASSERT_TRUE(registry.SetValue(L"Bytes", bytes, REG_BINARY, 3));
    ASSERT_TRUE(registry.GetValue(L"Bytes", &data, &type, &size));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 3u);
    reg::Value stored;
    ASSERT_EQ(reg::readValue(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest", L"Bytes", stored), 0u);
    EXPECT_EQ(stored.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    // The lowest unit comes first, so 1 lands in the lowest bits and 0x8000 in the highest.
    const wchar_t qword[] = {1, 0, 0, 0x8000};
    ASSERT_TRUE(registry.SetValue(L"Big", qword, REG_QWORD, 8));
    ASSERT_EQ(reg::readValue(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest", L"Big", stored), 0u);
    EXPECT_EQ(stored.number, 0x8000000000000001ull);
    EXPECT_FALSE(registry.GetDWord(L"Big", &number));  // eight bytes do not fit
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The size must fit the type: two bytes are refused for a REG_DWORD.
    EXPECT_FALSE(registry.SetValue(L"Odd", bytes, REG_DWORD, 2));
    EXPECT_EQ(GetLastError(), 87u);

    EXPECT_FALSE(registry.GetString(L"Missing", text));
    EXPECT_EQ(GetLastError(), 2u);
    ASSERT_TRUE(registry.DeleteValue(L"Number"));
    EXPECT_FALSE(registry.DeleteValue(L"Number"));
    EXPECT_EQ(GetLastError(), 2u);

    // An object that has opened no key reports an invalid handle, which differs from the 2 for a
    // missing value.
    CInstallRegistry closed;
    EXPECT_FALSE(closed.GetString(L"x", text));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(InstallRegistryTest, PathStringsExpandOnlyExpandableValues) {
    testsupport::ScopedEnvironmentVariable systemRoot("SystemRoot", "C:\\Windows");
    CInstallRegistry registry;
    ASSERT_TRUE(registry.CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest"));
    // The value mixes a known and an unknown variable: the known one is replaced, and the unknown
    // one stays with its percent signs.
    ASSERT_TRUE(registry.SetString(L"Expand", L"%SystemRoot%\\System32;%NoSuchVariable%", true));
    // The text is the same kind, but it is stored as a plain string, so GetPathString must hand it
    // back as it is.
    ASSERT_TRUE(registry.SetString(L"Plain", L"%SystemRoot%", false));
    ASSERT_TRUE(registry.SetDWord(L"Number", 1));
    CString path;
    ASSERT_TRUE(registry.GetPathString(L"Expand", path));
    EXPECT_EQ(path.str(), L"C:\\Windows\\System32;%NoSuchVariable%");
    ASSERT_TRUE(registry.GetPathString(L"Plain", path));
    EXPECT_EQ(path.str(), L"%SystemRoot%");
    // A number is no path: the call fails and does not turn it into text.
    EXPECT_FALSE(registry.GetPathString(L"Number", path));
}

TEST_F(InstallRegistryTest, EnumerationWalksInRegistryOrderAndEndsWith259) {
    // The names are created out of order, so the result shows that keys come sorted. The values
    // below come back in the order they were written, z before a.
    for (const wchar_t* name : {L"beta", L"Alpha", L"gamma"}) makeKey(std::wstring(L"E\\") + name);
    CInstallRegistry registry;
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest\\E", KEY_READ));
    ASSERT_TRUE(registry.SetString(L"z", L"1"));
    ASSERT_TRUE(registry.SetString(L"a", L"2"));
    std::vector<std::wstring> keys, values;
    CString name;
    // The position is kept in the object, and restart is true for the first call only; passing
    // true each time would return the first key forever.
    for (bool restart = true; registry.EnumKeys(name, restart); restart = false) keys.push_back(name.str());
    // The error has to be checked before the next loop, whose calls set it anew.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    for (bool restart = true; registry.EnumValues(name, restart); restart = false) values.push_back(name.str());
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}));
    EXPECT_EQ(values, (std::vector<std::wstring>{L"z", L"a"}));
    ASSERT_TRUE(registry.EnumKeys(name, true));  // restart begins again
    EXPECT_EQ(name.str(), L"Alpha");

    // A copy walks on its own and closes only its own key.
    CInstallRegistry copy(registry);
    // The original stands after Alpha, and the copy takes over that position, so its next key is
    // beta.
    ASSERT_TRUE(copy.EnumKeys(name, false));
    EXPECT_EQ(name.str(), L"beta");
    copy.CloseKeys();
    CString value;
    EXPECT_TRUE(registry.GetString(L"a", value));
    // CloseKeys gives up the handle but not the path text.
    EXPECT_EQ(copy.GetKeyPath().str(), registry.GetKeyPath().str());
}

TEST_F(InstallRegistryTest, DeleteKeyRemovesTheTreeAndSkipsWhatCannotGo) {
    for (const wchar_t* path : {L"T\\a\\x\\deep", L"T\\a\\y", L"T\\b", L"T\\c\\keep", L"T\\d"}) makeKey(path);
    // The protected key is in the middle of the tree, with d after it, so the test also shows that
    // deletion goes on past a failure.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest\\T\\c\\keep", reg::KeyAccess::DenyDelete), 0u);
    CInstallRegistry registry;
    // The result is false because something was left, even though a, b and d were removed. There
    // is no rollback.
    EXPECT_FALSE(registry.DeleteKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltTest\\T"));
    for (const wchar_t* gone : {L"T\\a", L"T\\b", L"T\\d"}) EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(exists(L"T\\c\\keep"));

    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest\\T\\c\\keep", reg::KeyAccess::Allowed), 0u);
    EXPECT_TRUE(registry.DeleteKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest\\T"));
    EXPECT_FALSE(exists(L"T"));
    // Deleting what is already gone counts as a failure with code 2, not as success.
    EXPECT_FALSE(registry.DeleteKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest\\T"));
    EXPECT_EQ(GetLastError(), 2u);

    // A bad hive name leaves the key the object held.
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest", KEY_READ));
    EXPECT_FALSE(registry.DeleteKey(L"HKLM\\SOFTWARE\\TivoltTest"));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_NE(registry.GetHKEY(), nullptr);
}

TEST_F(InstallRegistryTest, AccessDeniedIsThrownAsLongFive) {
    makeKey(L"Locked\\inner");
    makeKey(L"Parent\\Locked");
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest\\Locked", reg::KeyAccess::Deny), 0u);
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::LocalMachine, L"SOFTWARE\\TivoltTest\\Parent\\Locked", reg::KeyAccess::Deny), 0u);
    CInstallRegistry registry;
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest", KEY_READ));
    // Returns the thrown long, or 0 when nothing was thrown. An exception of another type is not
    // caught and fails the test.
    const auto thrown = [](auto&& call) {
        try {
            call();
        } catch (long error) {
            return error;
        }
        return 0L;
    };
    EXPECT_EQ(thrown([&] { (void)registry.OpenKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltTest\\Locked", KEY_READ); }), 5L);
    // The object held TivoltTest before the call, so the throwing OpenKey has released that key
    // too.
    EXPECT_EQ(registry.GetHKEY(), nullptr);
    EXPECT_EQ(thrown([&] { (void)registry.DeleteKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest\\Locked"); }), 5L);
    // Parent itself is open to access; the denied key is its child. The exception must come up
    // from inside the tree walk, and the child must survive it.
    EXPECT_EQ(thrown([&] { (void)registry.DeleteKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest\\Parent"); }), 5L);
    EXPECT_TRUE(exists(L"Parent\\Locked"));
    // The static search throws as well, so its callers have to tell a denied key apart from the
    // empty text it gives for a missing one.
    EXPECT_EQ(thrown([] { (void)CInstallRegistry::searchRegistry(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltTest\\Locked", L"v", L"2"); }), 5L);
    // Creating asks for no read access: the mark does not stop it, and nothing is thrown.
    EXPECT_TRUE(registry.CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest\\Locked"));
}

TEST_F(InstallRegistryTest, ViewsFollowTheAccessBits) {
    CInstallRegistry registry;
    // SOFTWARE has separate contents for 32-bit and 64-bit programs, so the same path can name two
    // keys. The access bits choose between them.
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_READ | KEY_WOW64_32KEY));
    ASSERT_TRUE(registry.CreateKey(registry.GetHKEY(), L"TivoltView"));  // below a 32-bit key: 32-bit
    ASSERT_TRUE(registry.SetDWord(L"Bits", 32));
    // The same path now reaches the 64-bit key, so writing 64 leaves the 32 written before in
    // place. The two checks at the end read both back.
    ASSERT_TRUE(registry.CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltView", true));
    ASSERT_TRUE(registry.SetDWord(L"Bits", 64));
    // Seen from the 64-bit view, the 32-bit key lies below WOW6432Node, which shows where the
    // first CreateKey went.
    EXPECT_EQ(reg::openKey(reg::Hive::LocalMachine, L"SOFTWARE\\WOW6432Node\\TivoltView"), 0u);

    EXPECT_EQ(CInstallRegistry::searchRegistry(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltView", L"Bits", L"17").str(), L"64");
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltView", KEY_READ | KEY_WOW64_32KEY));
    DWORD bits = 0;
    ASSERT_TRUE(registry.GetDWord(L"Bits", &bits));
    EXPECT_EQ(bits, 32u);
}

TEST_F(InstallRegistryTest, SearchReadsOneValueAsText) {
    CInstallRegistry registry;
    ASSERT_TRUE(registry.CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TivoltTest"));
    // The largest DWORD has all 32 bits set, which reads as -1 when the number is taken as signed.
    ASSERT_TRUE(registry.SetDWord(L"All", 4294967295u));
    ASSERT_TRUE(registry.SetString(L"Folder", L"%ProgramFiles%\\x", true));
    CStringArray list;
    list.Add(L"first");
    list.Add(L"second");
    ASSERT_TRUE(registry.SetMultiString(L"List", list));
    const CString key(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltTest");
    // A missing value, a bad hive and a missing key all give empty text, so the result alone does
    // not tell a caller which of them happened. A number and a list also come back as text, the
    // list reduced to its first entry.
    struct Case {
        const char* name;
        CString key, value, type;
        std::wstring result;
    } cases[] = {
        {"dword is signed", key, L"All", L"2", L"-1"},
        {"expandable stays unexpanded", key, L"Folder", L"0", L"%ProgramFiles%\\x"},
        {"multi-string gives its first", key, L"List", L"1x", L"first"},
        {"missing value", key, L"Nope", L"2", L""},
        {"bad hive", L"HKLM\\SOFTWARE\\TivoltTest", L"All", L"2", L""},
        {"missing key", key + L"\\Nope", L"All", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CInstallRegistry::searchRegistry(c.key, c.value, c.type).str(), c.result);
    }
}

TEST_F(InstallRegistryTest, AnotherProcessSeesAndWritesTheSameRegistry) {
    CInstallRegistry registry;
    // The parent works in the 32-bit view, and the child's key is read in the 64-bit view below,
    // so both views are shared between the processes.
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_READ | KEY_WOW64_32KEY));
    ASSERT_TRUE(registry.CreateKey(registry.GetHKEY(), L"TivoltShared"));
    ASSERT_TRUE(registry.SetString(L"FromParent", L"p\u00e4rent"));
    // The helper program must lie beside the test program, as the path is built from the folder of
    // the running executable.
    const std::string child = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tivolt_registry_child").string();
    // system waits for the child to end, so its writes are complete before they are read; 0 means
    // that it ran and reported no failure.
    ASSERT_EQ(std::system((child + " child-value").c_str()), 0);
    ASSERT_TRUE(registry.OpenKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TivoltChild", KEY_READ | KEY_WOW64_64KEY));
    CString value;
    ASSERT_TRUE(registry.GetString(L"Echo", value));
    // The child sends back what it read, so a match shows that the text, with its non-ASCII
    // letter, survived both directions.
    EXPECT_EQ(value.str(), L"p\u00e4rent");
    ASSERT_TRUE(registry.GetString(L"FromChild", value));
    EXPECT_EQ(value.str(), L"child-value");
}

}  // namespace
