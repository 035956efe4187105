// Resource strings from generated language modules along the whole fallback chain (neutral,
// own language, English, the caller's module), the library's own modules, the thread records,
// SResString patterns, and shared-library handles loaded by full path only.
#include "CorvakTestSupport.h"
#include "ModuleSupport.h"

#include <corvak/SEnv.h>
#include <corvak/SResManager.h>
#include <corvak/SharedLibrary.h>

#include "WideText.h"

#include <platform/ResourceModule.h>

#include <string>
#include <thread>

using namespace corvaktest;

namespace {

// Brings library strings to std::u16string, so that the expectations compare whole values and a
// failure can print both sides.
std::u16string u(const SWCharString& s) { return detail::u16Of(s); }
SWCharString w(const char16_t* s) { return SWCharString(s); }

// Each test gets its own module folder and its own run of the resource manager. SetUp goes in a
// fixed order: the modules are put in place and the bin folder is made known before the manager
// starts and the caller's module is loaded. A failed ASSERT in SetUp skips the test body, but
// TearDown still runs.
class ResourceStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        modules.install(CORVAK_TEST_MODULE_DIR, {"Vorn_res_xx", "Vorn_res_de", "Plen_res_en", "Plen_res_de",
                                                 "Plen_res_zh_CN", "Plen_res_zh_TW"});
        modules.install(CORVAK_LANGUAGE_MODULE_DIR, {"Zumbel140_en", "Zumbel140_nl", "Tessik140_en"});
        modules.useBinDir();
        ASSERT_TRUE(SResManager::Initialize());
        caller = CSharedLibrary(w(u"Corvak_caller"));  // beside the program: the library's own folder
        ASSERT_NE(caller.GetHandle(), nullptr);
    }
    void TearDown() override { SResManager::Terminate(); }

    ModuleRoot modules;
    // Declared after modules, so it is destroyed first: the handle is let go before the module
    // folder is cleaned up. TearDown has ended the manager before either of them goes.
    CSharedLibrary caller;
};

TEST_F(ResourceStringTest, NeutralAndLanguageModulesThenTheCallersModule) {
    // The third argument ties the caller's module to the collection as its last resort; the
    // expectations below walk from the best match down to that module.
    auto vorn = SResManager::GetCollection(w(u"Vorn"), w(u""), caller.GetHandle());
    EXPECT_EQ(u(vorn->LoadString(1, 0)), u"neutral text");
    EXPECT_EQ(u(vorn->LoadString(1, 1031)), u"deutscher Text");
    // 3079 is 0x0C07 and 1031 is 0x0407. Both have 7, German, in the low ten bits, so one "de"
    // module serves both.
    EXPECT_EQ(u(vorn->LoadString(1, 3079)), u"deutscher Text");  // German (Austria) shares "de"
    // French: no French and no English module, so the caller's module answers.
    EXPECT_EQ(u(vorn->LoadString(1, 1036)), u"from the caller");
    // Asks which module answers for French. The handle shows that the text above came from the
    // caller's module itself, and that the installed neutral module is no stop on the way for a
    // language without its own.
    EXPECT_EQ(SResManager::GetResHandle(vorn, 1036), caller.GetHandle());
    // Missing in the chosen module: the caller's module is asked next.
    EXPECT_EQ(u(vorn->LoadString(3, 1031)), u"caller only");
    // An id found in no module of the chain gives an empty string, not an exception.
    EXPECT_EQ(u(vorn->LoadString(4242, 1031)), u"");

    // Without a caller's module a language without its module gets nothing.
    auto bare = SResManager::GetCollection(w(u"Vorn"), w(u""));
    // Compares the bare object pointers. The second request names no module, yet it gets the
    // collection that already holds the caller's handle, so a later request does not strip the
    // fallback from it.
    EXPECT_EQ(bare.operator->(), vorn.operator->());  // no module given: the existing collection
    // Naming a folder gives a collection apart from vorn. Had it been the same one, French would
    // have read "from the caller" here and not an empty string.
    auto alone = SResManager::GetCollection(w(u"Vorn"), w(u"C:\\bin"));
    EXPECT_EQ(u(alone->LoadString(1, 1036)), u"");
}

TEST_F(ResourceStringTest, EnglishServesLanguagesWithoutTheirModuleAndChineseVariantsDiffer) {
    // No caller's module is given, so whatever is read here can come only from the Plen modules.
    auto plen = SResManager::GetCollection(w(u"Plen"), w(u"C:\\bin"));
    EXPECT_EQ(u(plen->LoadString(1, 1031)), u"Datei %1 nicht gefunden in %2");
    // French, Japanese and Russian have no module of their own and land on the English one; 1033
    // is English itself and must read the same. The pattern comes back with %1 and %2 unfilled,
    // since loading a string substitutes nothing.
    for (const LCID lcid : {1036u, 1041u, 1049u, 1033u}) {
        SCOPED_TRACE(lcid);
        EXPECT_EQ(u(plen->LoadString(1, lcid)), u"File %1 not found in %2");
    }
    // 2052, 1028 and 3076 all have 4, Chinese, in the low ten bits. The language alone cannot
    // choose the module, so the region part of the number has to count.
    EXPECT_EQ(u(plen->LoadString(1, 2052)), u"\u7b80\u4f53");  // zh_CN
    EXPECT_EQ(u(plen->LoadString(1, 1028)), u"\u7e41\u9ad4");  // zh_TW
    EXPECT_EQ(u(plen->LoadString(1, 3076)), u"\u7e41\u9ad4");  // Hong Kong reads the traditional module
}

TEST_F(ResourceStringTest, LongStringsAreCutAndOtherResourcesRead) {
    // Must be alive before the load below, as it collects the reports made while it exists.
    AssertCapture reports;
    auto plen = SResManager::GetCollection(w(u"Plen"), w(u"C:\\bin"));
    // A text that is too long is still delivered, cut to 512 characters, and the cut is reported
    // as a failed assertion, not as a failed call.
    EXPECT_EQ(u(plen->LoadString(2, 1033)), std::u16string(512, u'a'));
    EXPECT_TRUE(reports.reported("nResult < MaxResStringLength"));
    EXPECT_EQ(u(plen->LoadHTML(5, 1033)), u"<p>caf\u00e9</p>");
    SSimpleBuffer bytes;
    ASSERT_TRUE(plen->LoadResource(6, 10, bytes, 1033));
    // The bytes carry no closing zero to rely on, so the string is built from the pointer and the
    // byte count.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<const unsigned char*>(bytes)), bytes.getNBytes()),
              "raw bytes");
    SSimpleBuffer none;
    // A missing resource is an ordinary false return and leaves the buffer empty.
    EXPECT_FALSE(plen->LoadResource(7, 10, none, 1033));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ResourceStringTest, BuiltInCollectionsAndThreadRecords) {
    EXPECT_EQ(u(SResManager::LoadStringW(46183, 1033)), u"Unable to load %1");
    EXPECT_EQ(u(SResManager::LoadStringW(41250, 1033)), u"SMTP 250 - Requested mail action okay, completed.");
    EXPECT_EQ(u(SResManager::LoadStringW(41250, 1043)), u"SMTP 250 - Gevraagde e-mailactie OK, voltooid.");
    EXPECT_EQ(u(SResManager::LoadStringW(41601, 1043)), u"Geen e-mailadressen gevonden om berichten naar te verzenden.");
    // German has no built-in module installed, only English and Dutch do, so the English text
    // answers.
    EXPECT_EQ(u(SResManager::LoadStringW(41601, 1031)), u"No e-mail addresses were found to send messages to.");
    EXPECT_EQ(u(SResManager::LoadHTML(100, 1033)), u"<html><body><p>Help files may be corrupt or missing</p></body></html>");

    // The thread language belongs to the thread that sets it, so a fresh thread starts without a
    // record and leaves none on the test's own thread. The join keeps TearDown from ending the
    // manager while the thread still loads strings. An ASSERT that fails in here leaves only the
    // lambda.
    std::thread([] {
        LCID previous = 0;
        // The second argument receives the language in force before; the matching
        // ThreadUninitialize needs it to put that language back.
        ASSERT_TRUE(SResManager::ThreadInitialize(1043, previous));
        EXPECT_EQ(u(SResManager::LoadStringW(41204)), u"TCP openen niet geslaagd.");
        // Built from an id, the pattern is read in the thread's language. The brackets around each
        // value belong to the pattern, so the value "[x]" ends up as "[[x]]" and "y" as "[y]".
        EXPECT_EQ(u(SResString(41602) << w(u"[x]") << w(u"y")),
                  u"Fout tijdens initialisering van SMTP-server: Foutcode: [[x]]. Reden: [y].");
        LCID inner = 0;
        // A nested call puts English over Dutch and hands back 1043. Undoing it with that value
        // must bring the Dutch text back, so the calls have to be undone in reverse order.
        ASSERT_TRUE(SResManager::ThreadInitialize(1033, inner));
        EXPECT_EQ(inner, 1043u);
        EXPECT_EQ(u(SResManager::LoadStringW(41204)), u"TCP open failed.");
        SResManager::ThreadUninitialize(inner);
        EXPECT_EQ(u(SResManager::LoadStringW(41204)), u"TCP openen niet geslaagd.");
        SResManager::ThreadUninitialize(previous);
        // Starts capturing only after the balanced pair, so the report can come only from the one
        // surplus call that follows.
        AssertCapture reports;
        SResManager::ThreadUninitialize(previous);
        EXPECT_TRUE(reports.reported("Couldn't load TLS object. Are you uninitializing too many times?"));
    }).join();
}

// Uses no fixture, because nothing may have started the manager here. Fixture tests that ran
// earlier in the same process have ended it again in TearDown.
TEST(ResourceManagerStateTest, OperationsBeforeInitializeReportAndAnswerEmpty) {
    AssertCapture reports;
    EXPECT_EQ(u(SResManager::LoadStringW(46183, 1033)), u"");
    EXPECT_EQ(SResManager::GetCollection(w(u"Plen"), w(u"")).operator->(), nullptr);
    EXPECT_TRUE(reports.reported("Resource Manager is not initialized."));
    // Ending a manager that was never started counts as success.
    EXPECT_TRUE(SResManager::Terminate());
}

// Variables are numbered from 1, so %0 stays as it is. A % without a usable number is plain text:
// "%%1" keeps its first % and then fills %1, giving "%a". The caret takes the meaning from the
// character after it, so "^%" gives "%" and "^^" gives "^".
TEST(SResStringTest, PatternsSubstituteNumberedVariables) {
    const struct {
        const char16_t* pattern;
        int variables;
        const char16_t* expected;
    } cases[] = {
        {u"File %1 not found in %2", 2, u"File a not found in b"},
        {u"File %1 not found in %2", 1, u"File a not found in %2"},
        {u"%0 and %%1", 2, u"%0 and %a"},
        {u"50^% done", 0, u"50% done"},
        {u"a^^b", 0, u"a^b"},
        {u"end %", 1, u"end %"},
        {u"%2%1", 2, u"ba"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
        SResString s{w(c.pattern)};
        const char16_t* values[] = {u"a", u"b"};
        // Only the first c.variables values are supplied. With one value for two places, %2 stays
        // visible in the result.
        for (int i = 0; i < c.variables; ++i)
            s << w(values[i]);
        EXPECT_EQ(u(s), c.expected);
    }
    // Beyond five variables, and the number forms.
    SResString many{w(u"%1 %2 %3 %4 %5 %6 %7 %12")};
    // The values take their numbers in the order they are added, across both statements: 6L is the
    // fifth, x the sixth and 7UL the seventh. %12 is read as variable twelve, which is not there,
    // and stays; read as %1 and a "2" it would have given "12".
    many << 1 << -2 << 3u << 4.5 << 6L;
    many << SResChar(u'x') << 7UL;
    EXPECT_EQ(many.getVarCount(), 7u);
    EXPECT_EQ(u(many), u"1 -2 3 4.5 6 x 7 %12");
    SWCharString out;
    out << SResString(w(u"[%1]")) ;
    EXPECT_EQ(u(out), u"[%1]");
}

// Starts no resource manager: loading libraries has to work without it.
class SharedLibraryTest : public ::testing::Test {
protected:
    ModuleRoot modules;
};

TEST_F(SharedLibraryTest, BareNameFromOwnFolderThenBinDirNeverASearchPath) {
    // Beside the program (the library's own folder).
    CSharedLibrary own(w(u"Corvak_caller"));
    EXPECT_NE(own.GetHandle(), nullptr);

    modules.install(CORVAK_TEST_MODULE_DIR, {"Plen_res_de"});
    CSharedLibrary none(w(u"Plen_res_de"));
    // The file is already installed, but without the bin folder setting a bare name does not lead
    // to it. The constructor shows this by a null handle and does not throw.
    EXPECT_EQ(none.GetHandle(), nullptr);  // no BINDIR yet
    modules.useBinDir();
    CSharedLibrary second(w(u"Plen_res_de"));
    ASSERT_NE(second.GetHandle(), nullptr);
    EXPECT_EQ(u(second.GetFileName()), u"Plen_res_de");
    // The given extension is dropped before the folder and ".dll" are added, so "Plen_res_de.so"
    // and "Plen_res_de" lead to the same file.
    EXPECT_EQ(u(CSharedLibrary::DllName2FileName(w(u"Plen_res_de.so"))), u"C:\\bin\\Plen_res_de.dll");
    EXPECT_EQ(u(CSharedLibrary::DllName2FileName(w(u"D:\\x\\Lib.txt"))), u"D:\\x\\Lib.dll");  // a folder: no registry

    // The C library is on every search path, but a bare name is never searched for.
    try {
        CSharedLibrary c;
        // Unlike the constructor above, this call reports a failed load by throwing.
        c.LoadLibrary(w(u"c"));
        FAIL() << "loaded through a search path";
    } catch (const CSharedLibraryException& e) {
        EXPECT_EQ(e.GetOperation(), CSharedLibraryException::LoadOperation);
        const std::u16string text = u(e.GetMessage());
        // rfind from position 0 that returns 0 tests how the text begins. The message has to name
        // both attempts, the bare name and the full path in the bin folder, each with its own
        // error.
        EXPECT_EQ(text.rfind(u"Loading shared object failed. First tried to load library c and failed because of error: [", 0), 0u);
        EXPECT_NE(text.find(u"]. Second tried to load library C:\\bin\\c.dll and failed because of error: ["), std::u16string::npos);
        EXPECT_NE(text.find(u"The specified module could not be found."), std::u16string::npos);
    }
}

TEST_F(SharedLibraryTest, FunctionsCopiesAndNames) {
    CSharedLibrary satellite(w(u"Corvak_caller"));
    ASSERT_NE(satellite.GetHandle(), nullptr);
    EXPECT_NE(satellite.GetFunction("zavrel_resource_table"), nullptr);
    // An unknown function gives null by default; passing true turns the same miss into an
    // exception.
    EXPECT_EQ(satellite.GetFunction("NoSuchFunction"), nullptr);
    try {
        satellite.GetFunction("NoSuchFunction", true);
        FAIL();
    } catch (const CSharedLibraryException& e) {
        EXPECT_EQ(e.GetOperation(), CSharedLibraryException::GetFunctionOperation);
        EXPECT_EQ(u(e.GetMessage()).rfind(u"detail = GETFUNCTION: Corvak_caller error: ", 0), 0u);
    }
    {
        // Both copies are destroyed at the end of this block. Each must hold its own claim on the
        // module, or their destruction would unload it under satellite; the lookup after the block
        // checks that it did not.
        CSharedLibrary copy(satellite);
        CSharedLibrary assigned;
        assigned = copy;
        EXPECT_EQ(assigned.GetHandle(), satellite.GetHandle());
    }
    EXPECT_NE(satellite.GetFunction("zavrel_resource_table"), nullptr);  // still loaded
    satellite.FreeLibrary();
    EXPECT_EQ(satellite.GetHandle(), nullptr);
    AssertCapture reports;
    // After FreeLibrary the lookup answers null and reports the misuse.
    EXPECT_EQ(satellite.GetFunction("zavrel_resource_table"), nullptr);
    EXPECT_TRUE(reports.reported("CSharedLibrary::GetFunction: Library is not loaded yet!"));

    EXPECT_EQ(u(CSharedLibrary::FileName2DllName(w(u"Zumbel140_en.dll"))), u"Zumbel140_en");
    EXPECT_EQ(u(CSharedLibrary::FileName2DllName(w(u"Zumbel140_en"))), u"Zumbel140_en");
    EXPECT_TRUE(InitDelayLoad());
    // The table is read directly, with no resource manager running in this fixture.
    EXPECT_EQ(std::u16string(LocalStringResource::m_msg[1]), u"Unable to load %1");
    EXPECT_EQ(std::u16string(LocalStringResource::m_msg[31]), u"Fail to uninitialize server");
}

TEST_F(SharedLibraryTest, VersionStringsOfModules) {
    modules.install(CORVAK_TEST_MODULE_DIR, {"Plen_res_en", "Plen_res_de"});
    modules.useBinDir();
    CSharedLibrary en(w(u"Plen_res_en")), de(w(u"Plen_res_de"));
    SWCharString version;
    EXPECT_TRUE(SVersion::GetVersion(en.GetHandle(), version));
    EXPECT_EQ(u(version), u"4.0.1.7");
    EXPECT_FALSE(SVersion::GetVersion(de.GetHandle(), version));
    EXPECT_TRUE(version.isEmpty());
    // The same module has just given its version, so the resource version is looked up separately
    // and may be missing on its own.
    EXPECT_FALSE(SVersion::GetResourceVersion(en.GetHandle(), version));
    EXPECT_FALSE(SVersion::GetVersion(version));  // the test program carries no version resource
}

} // namespace
