// Registry key objects over the machine database of a temporary system root: reading any
// value as text, defaults, writes, enumeration, deletion, copies, remote machines, and the
// company key classes with the server type take-over.
#include "CorvakTestSupport.h"

#include <registrykeys/CompanyRegistry.h>
#include <registrykeys/Registry.h>

#include "HostText.h"
#include "RegistryHandles.h"

#include <platform/Registry.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace corvaktest;
namespace reg = platform::registry;

namespace {

std::wstring wide(const SLibString& s) { return detail::hostWide(s); }

class RegistryTest : public ::testing::Test {
protected:
    // A fixture member, so each test gets its own temporary root and sees no keys of another test.
    testsupport::TempSystemRoot root;

    // Writes through the platform layer, past the classes under test, which allows types that
    // WriteValue is not used for here. A failed assertion leaves only this helper, not the test.
    static void put(const std::wstring& path, const std::wstring& name, const reg::Value& v) {
        ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, path, name, v), 0u);
    }
    // Reads the raw stored value with its type. False covers a missing value as well as any other
    // read error.
    static bool stored(const std::wstring& path, const std::wstring& name, reg::Value& v) {
        return reg::readValue(reg::Hive::LocalMachine, path, name, v) == 0;
    }
    static bool keyThere(const std::wstring& path) { return reg::openKey(reg::Hive::LocalMachine, path) == 0; }
};

// Passes an empty prefix, so the given path is the whole key path below the local machine hive.
Registry key(const wchar_t* path) {
    return Registry(SLibStringCI(detail::libFromWide(path)), SLibStringCI(), HKEY_LOCAL_MACHINE);
}

} // namespace

TEST_F(RegistryTest, KeyPathsOfKeyObjectsAndCompanyClasses) {
    EXPECT_EQ(wide(Registry(SLibStringCI(LT("Quenex Vormil\\Suite Yarvel 4.0")), SLibStringCI(LT("Software\\")),
                            HKEY_LOCAL_MACHINE).GetKeyName()),
              L"Software\\Quenex Vormil\\Suite Yarvel 4.0");
    // Prefix and path are joined as they are, prefix first and with no backslash added: B and A
    // give BA. A prefix must therefore bring its own separator.
    EXPECT_EQ(wide(Registry(SLibStringCI(LT("A")), SLibStringCI(LT("B")), HKEY_LOCAL_MACHINE).GetKeyName()), L"BA");

    const std::wstring company = L"Software\\Quenex Vormil\\Suite Yarvel 4.0";
    const struct {
        std::wstring name;
        SLibStringCI path;
        std::wstring expected;
    } cases[] = {
        {L"company", CompanyRegistry(true).GetKeyName(), company},
        {L"logging", LoggingRegistry().GetKeyName(), company + L"\\Logging"},
        {L"options X", OptionsRegistry(LT("X")).GetKeyName(), company + L"\\Enterprise\\Options\\X"},
        {L"enterprise", EnterpriseRegistry().GetKeyName(), company + L"\\Enterprise"},
        {L"config", ConfigMgrRegistry().GetKeyName(), company + L"\\Config Manager"},
        {L"cms", APSRegistry().GetKeyName(), company + L"\\CMS"},
        {L"instance A", APSRegistry(LT("A")).GetKeyName(), company + L"\\CMS\\Instances\\A"},
        {L"instance A S", APSRegistry(LT("A"), LT("S")).GetKeyName(), company + L"\\CMS\\Instances\\A\\S"},
        {L"odbc", ODBCRegistry().GetKeyName(), L"Software\\ODBC"},
    };
    for (const auto& c : cases) {
        // Names the table row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(platform::toUtf8(c.name));
        EXPECT_EQ(wide(c.path), c.expected);
    }
    // The server type path leaves out the instance part: for A and S it is CMS\S, although the key
    // itself is CMS\Instances\A\S.
    EXPECT_EQ(wide(APSRegistry(LT("A"), LT("S")).ServerTypeKeyPath()), company + L"\\CMS\\S");
    EXPECT_EQ(companyRegistryHandle, HKEY_LOCAL_MACHINE);
    // Turned into strings so that the text is compared and not the addresses.
    EXPECT_EQ(std::basic_string<SLibUnit>(APSRegistry::REG_INSTALL_PATH), std::basic_string<SLibUnit>(LT("InstallPath")));
    EXPECT_EQ(std::basic_string<SLibUnit>(APSRegistry::VALUE_ZERO), std::basic_string<SLibUnit>(LT("0")));
}

TEST_F(RegistryTest, ValuesReadAsTextWhateverTheirType) {
    const std::wstring path = L"Software\\Test";
    put(path, L"text", reg::Value::string(L"h\u00e9llo \U0001F600"));
    put(path, L"zero", reg::Value::dword(0));
    // The largest 32-bit number must read as 4294967295; a signed conversion would give -1.
    put(path, L"max", reg::Value::dword(0xFFFFFFFFu));
    put(path, L"bin", reg::Value::binary({1, 2, 3}));
    put(path, L"multi", reg::Value::multiString({L"a", L"b"}));
    put(path, L"big", reg::Value::string(std::wstring(9999, L'x')));  // 20000 bytes
    put(path, L"bigexpand", reg::Value::string(std::wstring(9999, L'x'), reg::ValueType::ExpandString));
    testsupport::ScopedEnvironmentVariable var("CORVAK_REG_TEST", "folder");
    // Covers three cases at once: a variable that is set, one that is not, and a lone percent
    // sign. Only the first is replaced.
    put(path, L"expand", reg::Value::string(L"%CORVAK_REG_TEST%\\x %MISSING_VAR% 100%", reg::ValueType::ExpandString));

    Registry k = key(path.c_str());
    EXPECT_TRUE(k.KeyExists());
    EXPECT_EQ(wide(k.ReadValue(LT("text"))), L"h\u00e9llo \U0001F600");
    EXPECT_EQ(wide(k.ReadValue(LT("zero"))), L"0");
    EXPECT_EQ(wide(k.ReadValue(LT("max"))), L"4294967295");
    EXPECT_EQ(wide(k.ReadValue(LT("expand"))), L"folder\\x %MISSING_VAR% 100%");
    EXPECT_EQ(k.ReadValue(LT("big")).getNChars(), 9999u);
    // An expandable string of the same length as the plain one reads as empty, while the plain one
    // comes back in full.
    EXPECT_TRUE(k.ReadValue(LT("bigexpand")).isEmpty());

    // Starts at a value no check expects, so the 0 below proves that the call writes the type even
    // when the value is missing.
    unsigned long type = 99;
    EXPECT_FALSE(k.GetType(LT("missing"), type));
    EXPECT_EQ(type, 0u);
    EXPECT_TRUE(k.ReadValue(LT("missing")).isEmpty());
    // False does not mean absent: a binary value is refused as text but its type is still filled
    // in. A missing value leaves type 0.
    EXPECT_FALSE(k.GetType(LT("bin"), type));
    EXPECT_EQ(type, kRegBinary);
    EXPECT_TRUE(k.ReadValue(LT("multi")).isEmpty());
    EXPECT_TRUE(k.GetType(LT("zero"), type));
    EXPECT_EQ(type, kRegDword);

    Registry missing = key(L"Software\\Nothing");
    EXPECT_FALSE(missing.KeyExists());
    EXPECT_TRUE(missing.ReadValue(LT("x")).isEmpty());

    // A key whose path ends with a backslash is reported and still opened.
    AssertCapture reports;
    EXPECT_TRUE(key(L"Software\\Test\\").KeyExists());
    EXPECT_TRUE(reports.reported("m_subKey.getAt (m_subKey.getNChars() - 1) != _T('\\\\')",
                                 "Win95 doesn't like opening \\ ending reg keys"));
}

TEST_F(RegistryTest, DefaultsAreStoredOnlyForAbsentValues) {
    const std::wstring path = L"Software\\Defaults";
    Registry k = key(path.c_str());
    // The value is absent, so the default is returned and also written to the key, as the raw read
    // below confirms.
    EXPECT_EQ(wide(k.ReadValue(LT("name"), SLibString(LT("x")))), L"x");
    reg::Value v;
    ASSERT_TRUE(stored(path, L"name", v));
    EXPECT_EQ(v.type, reg::ValueType::String);
    EXPECT_EQ(v.text, L"x");
    // The x stored by the first call wins over the new default.
    EXPECT_EQ(wide(k.ReadValue(LT("name"), SLibString(LT("other")))), L"x");

    // The numeric overload stores a DWORD, and zero counts as a real default.
    EXPECT_EQ(wide(k.ReadValue(LT("count"), 0ul)), L"0");
    ASSERT_TRUE(stored(path, L"count", v));
    EXPECT_EQ(v.type, reg::ValueType::DWord);

    // An empty text default is returned but not stored.
    EXPECT_TRUE(k.ReadValue(LT("none"), SLibString()).isEmpty());
    EXPECT_FALSE(stored(path, L"none", v));

    // A binary or multi-string value of that name is kept, not overwritten by the default.
    put(path, L"bin", reg::Value::binary({9, 8}));
    // The result is empty rather than the default, because a value of that name exists even though
    // it has no text form. Storing the default would destroy the data.
    EXPECT_TRUE(k.ReadValue(LT("bin"), SLibString(LT("d"))).isEmpty());
    EXPECT_TRUE(k.ReadValue(LT("bin"), 7ul).isEmpty());
    ASSERT_TRUE(stored(path, L"bin", v));
    EXPECT_EQ(v.type, reg::ValueType::Binary);
    EXPECT_EQ(v.bytes, (std::vector<uint8_t>{9, 8}));
}

TEST_F(RegistryTest, WritesEnumerationAndDeletion) {
    Registry k = key(L"Software\\Tree");
    ASSERT_TRUE(k.WriteValue(LT("text"), SLibString(LT("t"))));
    // Written first as an empty string and then replaced by binary data. It keeps its place
    // between text and num in the enumeration.
    ASSERT_TRUE(k.WriteValue(LT("bin"), SLibString()));
    put(L"Software\\Tree", L"bin", reg::Value::binary({1}));
    ASSERT_TRUE(k.WriteValue(LT("num"), 42ul));
    // At 16301 bytes this value ends the enumeration below: the loop stops on reaching it, so the
    // value stored after it is not listed either.
    put(L"Software\\Tree", L"huge", reg::Value::binary(std::vector<uint8_t>(16301, 7)));
    put(L"Software\\Tree", L"after", reg::Value::string(L"never listed"));

    std::vector<std::pair<std::wstring, std::wstring>> seen;
    for (Registry::ValueIterator it = k.EnumValues(); it; ++it)
        seen.emplace_back(wide(it.GetName()), wide(it.GetValue()));
    // The binary value is listed with empty text, so an empty value alone does not mean the end.
    EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, std::wstring>>{{L"text", L"t"}, {L"bin", L""}, {L"num", L"42"}}));

    ASSERT_TRUE(key(L"Software\\Tree\\B").WriteValue(LT("v"), 1ul));
    ASSERT_TRUE(key(L"Software\\Tree\\a\\deep").WriteValue(LT("v"), 1ul));
    std::vector<std::wstring> subkeys;
    for (Registry::KeyIterator it = k.EnumSubKeys(); it; ++it)
        subkeys.push_back(wide(it.GetKey()));
    // Sorted without regard to case: a comes before B although B was created first and has the
    // lower character code. Only direct children are listed, so deep does not appear.
    EXPECT_EQ(subkeys, (std::vector<std::wstring>{L"a", L"B"}));

    // consume: the consumer continues from the other's position; the other is finished.
    Registry::KeyIterator first = k.EnumSubKeys();
    Registry::KeyIterator second;
    second.consume(first);
    EXPECT_FALSE(first);
    // The finished iterator still returns the last name it had read, so test the iterator itself
    // and not its key.
    EXPECT_EQ(wide(first.GetKey()), L"a");
    // Moves on to B instead of starting over at a, since the position was taken over too.
    ASSERT_TRUE(++second);
    EXPECT_EQ(wide(second.GetKey()), L"B");
    EXPECT_FALSE(++second);
    // Running off the end clears the name, unlike being consumed.
    EXPECT_TRUE(second.GetKey().isEmpty());
    Registry::KeyIterator copy = k.EnumSubKeys();
    Registry::KeyIterator copied(copy);  // each copy owns its handle
    // Advancing one iterator must leave its copy on the first subkey.
    ++copy;
    EXPECT_EQ(wide(copied.GetKey()), L"a");
    // Detaching ends the iterator and hands the handle to the caller, who must close it, as is
    // done below.
    HKEY detached = copied.detach();
    EXPECT_FALSE(copied);
    RegCloseHandle(detached);

    // Created as B and opened as b: key names ignore case. The second delete fails because the
    // value is already gone.
    EXPECT_TRUE(key(L"Software\\Tree\\b").DeleteValue(LT("v")));
    EXPECT_FALSE(key(L"Software\\Tree\\b").DeleteValue(LT("v")));
    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(key(L"Software\\Missing").DeleteKey());
    {
        AssertCapture reports;
        // Plain deletion refuses a key with subkeys and reports it; the tree must be untouched
        // afterwards.
        EXPECT_FALSE(k.DeleteKey());
        EXPECT_TRUE(reports.reported("false", "DeleteKey: There is subkey inside key Software\\Tree"));
    }
    EXPECT_TRUE(keyThere(L"Software\\Tree\\a\\deep"));
    // With false only the subkeys go; the key and its own values stay. With true, further down,
    // the key goes as well.
    EXPECT_TRUE(k.DeleteKeyRecursive(false));
    EXPECT_TRUE(keyThere(L"Software\\Tree"));
    EXPECT_FALSE(keyThere(L"Software\\Tree\\a"));
    EXPECT_EQ(wide(k.ReadValue(LT("text"))), L"t");
    ASSERT_TRUE(key(L"Software\\Tree\\c\\d").WriteValue(LT("v"), 1ul));
    EXPECT_TRUE(k.DeleteKeyRecursive(true));
    EXPECT_FALSE(keyThere(L"Software\\Tree"));
}

TEST_F(RegistryTest, CopiesKeepTypeAndData) {
    const std::wstring src = L"Software\\Src";
    put(src, L"num", reg::Value::dword(7));
    put(src, L"exp", reg::Value::string(L"%TEMP%\\x", reg::ValueType::ExpandString));
    put(src, L"bin", reg::Value::binary({0, 255}));
    put(src, L"multi", reg::Value::multiString({L"a", L"b"}));
    // 1 shifted by 40 does not fit in 32 bits, so a copy that cut the number short would show.
    put(src + L"\\Sub", L"q", reg::Value::qword(1ull << 40));
    ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, src + L"\\Empty"), 0u);

    // The destination comes first and the source second, in CopyValue as well.
    ASSERT_TRUE(Registry::CopyKey(HKEY_LOCAL_MACHINE, LT("Software\\Dst"), HKEY_LOCAL_MACHINE, LT("Software\\Src")));
    for (const auto& [path, name] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"", L"num"}, {L"", L"exp"}, {L"", L"bin"}, {L"", L"multi"}, {L"\\Sub", L"q"}}) {
        SCOPED_TRACE(platform::toUtf8(name));
        reg::Value a, b;
        ASSERT_TRUE(stored(src + path, name, a));
        ASSERT_TRUE(stored(L"Software\\Dst" + path, name, b));
        // Data sits in a different field depending on the type, so all of them are compared.
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.texts, b.texts);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.bytes, b.bytes);
    }
    EXPECT_FALSE(keyThere(L"Software\\Dst\\Empty"));  // no value, nothing to create
    // The destination lies inside the source, written here as src to show that the check ignores
    // case. The copy is refused before anything is created.
    EXPECT_FALSE(Registry::CopyKey(HKEY_LOCAL_MACHINE, LT("Software\\src\\Sub\\Again"), HKEY_LOCAL_MACHINE,
                                   LT("Software\\Src")));
    EXPECT_FALSE(keyThere(L"Software\\Src\\Sub\\Again"));

    // The value is copied under a new name into a key that did not exist before.
    ASSERT_TRUE(Registry::CopyValue(HKEY_LOCAL_MACHINE, LT("Software\\One"), LT("renamed"), HKEY_LOCAL_MACHINE,
                                    LT("Software\\Src"), LT("bin")));
    reg::Value v;
    ASSERT_TRUE(stored(L"Software\\One", L"renamed", v));
    EXPECT_EQ(v.bytes, (std::vector<uint8_t>{0, 255}));
}

TEST_F(RegistryTest, RemoteMachinesConnectOnlyWhenMapped) {
    Registry k = key(L"Software\\Remote");
    k.SetRemoteMachine(LT("\\\\nowhere"));
    EXPECT_FALSE(k.IsRemoteReg());
    // The name is kept without its leading backslashes even though no connection was made.
    EXPECT_EQ(wide(k.GetRemoteMachineName()), L"nowhere");

    detail::mapRemoteMachine(L"OTHERBOX", L"Machines\\OtherBox");
    put(L"Machines\\OtherBox\\Software\\Remote", L"where", reg::Value::string(L"there"));
    // The same path and name exist on both machines with different text, so the result shows which
    // one was read.
    put(L"Software\\Remote", L"where", reg::Value::string(L"here"));
    Registry remote = key(L"Software\\Remote");
    // Mapped in capitals and requested in small letters: machine names ignore case.
    remote.SetRemoteMachine(LT("\\\\otherbox"));
    EXPECT_TRUE(remote.IsRemoteReg());
    EXPECT_EQ(wide(remote.ReadValue(LT("where"))), L"there");
    // A copied key object stays connected to the remote machine rather than falling back to the
    // local one.
    Registry copy(remote);
    EXPECT_EQ(wide(copy.ReadValue(LT("where"))), L"there");
    EXPECT_TRUE(remote.WriteValue(LT("written"), 1ul));
    EXPECT_TRUE(keyThere(L"Machines\\OtherBox\\Software\\Remote"));
    reg::Value v;
    EXPECT_TRUE(stored(L"Machines\\OtherBox\\Software\\Remote", L"written", v));
    detail::mapRemoteMachine(L"OTHERBOX", L"");
}

TEST_F(RegistryTest, ServerInstancesTakeOverTheServerTypeSettings) {
    const std::wstring cms = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\CMS";
    put(cms, L"Port", reg::Value::dword(6400));
    put(cms, L"Name", reg::Value::string(L"main"));
    put(cms, L"Exp", reg::Value::string(L"plain", reg::ValueType::ExpandString));
    put(cms + L"\\Instances\\A", L"Name", reg::Value::string(L"own"));
    put(cms + L"\\Instances\\B", L"x", reg::Value::string(L"y"));
    put(cms + L"\\Plugins", L"p", reg::Value::string(L"1"));

    APSRegistry a(LT("A"));
    EXPECT_EQ(wide(a.GetInstanceKey()), L"A");
    // The instance has its own Name, so the server type's main is not used.
    EXPECT_EQ(wide(a.ReadValue(LT("Name"))), L"own");
    // Port exists only at the server type. Reading it through the instance returns 6400 and also
    // stores it in the instance, still as a DWORD.
    EXPECT_EQ(wide(a.ReadValue(LT("Port"))), L"6400");
    reg::Value v;
    ASSERT_TRUE(stored(cms + L"\\Instances\\A", L"Port", v));
    EXPECT_EQ(v.type, reg::ValueType::DWord);
    // An expandable string is read from the server type too, but unlike Port it is not stored in
    // the instance.
    EXPECT_EQ(wide(a.ReadValue(LT("Exp"))), L"plain");
    EXPECT_FALSE(stored(cms + L"\\Instances\\A", L"Exp", v));
    // Found neither in the instance nor at the server type, so the default applies and is stored
    // in the instance.
    EXPECT_EQ(wide(a.ReadValue(LT("Absent"), SLibString(LT("d")))), L"d");
    EXPECT_TRUE(stored(cms + L"\\Instances\\A", L"Absent", v));

    // Without an instance name this is the server type key itself, and a failed read writes
    // nothing.
    APSRegistry typeKey;
    EXPECT_TRUE(typeKey.ReadValue(LT("Nothing")).isEmpty());
    EXPECT_FALSE(stored(cms, L"Nothing", v));

    APSRegistry b(LT("B"));
    std::vector<std::wstring> names;
    for (Registry::ValueIterator it = b.EnumValues(); it; ++it)
        names.push_back(wide(it.GetName()) + L"=" + wide(it.GetValue()));
    // The instance's own value comes first, followed by those of the server type in their stored
    // order. Exp is included here, although reading it singly left no copy.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"x=y", L"Port=6400", L"Name=main", L"Exp=plain"}));
    std::vector<std::wstring> subkeys;
    for (Registry::KeyIterator it = b.EnumSubKeys(); it; ++it)
        subkeys.push_back(wide(it.GetKey()));
    // The server type's Instances key is not copied into its own instance (a copy into its own
    // subtree would never end).
    EXPECT_EQ(subkeys, (std::vector<std::wstring>{L"Plugins"}));
    // The subkey was copied with its values, not merely listed.
    EXPECT_TRUE(stored(cms + L"\\Instances\\B\\Plugins", L"p", v));

    std::vector<std::wstring> instances;
    // Lists the instances of the server type, so B also finds its sibling A.
    for (Registry::KeyIterator it = b.EnumInstances(); it; ++it)
        instances.push_back(wide(it.GetKey()));
    EXPECT_EQ(instances, (std::vector<std::wstring>{L"A", L"B"}));
}

TEST_F(RegistryTest, ConfigManagerServerTypes) {
    const std::wstring cm = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Config Manager";
    SIArray<ConfigMgrRegistry::ServerType> types;
    // A placeholder entry, so that the size check after the failing calls can show that they leave
    // the caller's array alone.
    types.Add(ConfigMgrRegistry::ServerType{});
    EXPECT_FALSE(ConfigMgrRegistry().Get(types));
    put(cm, L"x", reg::Value::string(L"1"));
    // The key now exists but has no subkey, and so no server type to return.
    EXPECT_FALSE(ConfigMgrRegistry().Get(types));
    EXPECT_EQ(types.GetSize(), 1u);

    for (const wchar_t* n : {L"ServiceName", L"Path", L"Dependency", L"CommandLine", L"IsDependsOnEbus"})
        put(cm + L"\\Server1", n, reg::Value::string(std::wstring(n) + L"1"));
    ASSERT_TRUE(ConfigMgrRegistry().Get(types));
    // The placeholder was replaced, not added to.
    ASSERT_EQ(types.GetSize(), 1u);
    EXPECT_EQ(wide(types[0].keyName), L"Server1");
    EXPECT_EQ(wide(types[0].commandLine), L"CommandLine1");

    // Server2 has no Path, which fails the whole call: Server1 is not returned alone, and the
    // array keeps its earlier single entry.
    put(cm + L"\\Server2", L"ServiceName", reg::Value::string(L"s"));
    AssertCapture reports;
    EXPECT_FALSE(ConfigMgrRegistry().Get(types));
    EXPECT_EQ(types.GetSize(), 1u);
    EXPECT_TRUE(reports.reported("FALSE", "SocksServerRegistry::Get Invalid value for path"));
}

TEST_F(RegistryTest, ASecondProcessSeesWritesAndWritesBack) {
    ASSERT_TRUE(key(L"Software\\Shared").WriteValue(LT("from"), SLibString(LT("parent"))));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Registry k = key(L"Software\\Shared");
        // The child reports by exit status, since a failed expectation would be recorded only in
        // its own memory.
        const bool ok = wide(k.ReadValue(LT("from"))) == L"parent" && k.WriteValue(LT("child"), 5ul);
        // Ends the child at once. Returning from the test body would run the fixture's teardown
        // and the remaining tests in a second process.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting here also makes sure that the child's write is finished before the parent reads it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked first because the exit status has a meaning only after a normal exit, not after a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(wide(key(L"Software\\Shared").ReadValue(LT("child"))), L"5");
}
