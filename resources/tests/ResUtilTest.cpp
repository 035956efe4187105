// The satellite finder over real modules: version texts packed, satellites found by language
// and by "_xx", a satellite of another version refused and remembered, the default handle and
// the component's own handle as fallbacks, code pages of LCIDs.
#include <resutil/ResUtil.h>

#include <platform/ResourceModule.h>
#include <platform/SharedLibrary.h>

#include <gtest/gtest.h>

#include <string>


namespace {

namespace res = platform::resources;
using namespace _res_util;

// The caller must keep the returned object for as long as it uses the module's handle. A failed
// load is recorded as a test failure, but the test carries on.
platform::SharedLibrary loadModule(const char* fileName) {
    std::uint32_t error = 0;
    std::string name(fileName);
    auto library = platform::SharedLibrary::loadFromHostFolder(RESOURCE_MODULE_DIR, std::wstring(name.begin(), name.end()), error);
    EXPECT_TRUE(library.loaded()) << fileName << " error " << error;
    return library;
}

// A missing string and an empty one both come back as an empty text, so compare with a text that
// is not empty to prove that the string exists.
std::u16string stringOf(HMODULE module, unsigned id) {
    const auto text = res::findString(module, id);
    return text ? std::u16string(*text) : std::u16string();
}

// Covers each separator, fewer and more than four numbers, both limits of the range, and a word
// that is no number. "x 2" gives 0x00020000 because "x" counts as 0 but still takes the first
// place.
TEST(ResUtilTest, VersionTextsPack) {
    const struct {
        std::u16string text;
        std::uint32_t packed;
    } cases[] = {
        {u"1 2 3 4", 0x01020304u},     {u"9", 0x09000000u},         {u"10, 0, 0, 0", 0x0A000000u},
        {u"1,2\t3\n4 5", 0x01020304u}, {u"256 1", 0u},              {u"1 -1", 0u},
        {u"x 2", 0x00020000u},         {u"", 0u},                   {u"255,255,255,255", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(packVersionText(c.text), c.packed);
    }
}

TEST(ResUtilTest, ShippedSatellitesReportTheirVersion) {
    const struct {
        const char* file;
        std::uint32_t version;
    } cases[] = {{"Gridel_RES_fr.DLL", 0x09000000u}, {"Tabrin_RES_sv.DLL", 0x09000000u}, {"Fenwix_RES_ko.DLL", 0x09000000u},
                 {"Mobrak_RES_nl.DLL", 0x0A000000u}, {"Pivrel_RES_en.DLL", 0x0A000000u}, {"Qorv_RES_ja.DLL", 0x0B000000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto library = loadModule(c.file);
        std::uint32_t error = 0;
        // The version is read in two ways, through the satellite's export and straight from its
        // string. LoadResourceDLL compares the first of the satellite with the second of the
        // component, so the two must agree.
        auto* version = reinterpret_cast<int (*)()>(library.findFunction("GetResDllVersion", error));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(static_cast<std::uint32_t>(version()), c.version);
        EXPECT_EQ(moduleVersion(library.moduleHandle()), c.version);
    }
    // 0 is the result for a module without a usable version string.
    auto noVersion = loadModule("Nover.DLL");
    EXPECT_EQ(moduleVersion(noVersion.moduleHandle()), 0u);
}

// The low ten bits of the LCID choose the language text: 1036 (0x40C) gives 12 and "fr", 3082
// (0xC0A) gives 10 and "es". For 1049 the text is "ru", but no such file loads beside the
// component. 0x63 gives 99, which has no text, so the search ends before a file name is built.
TEST(ResUtilTest, FindsTheSatelliteOfTheLanguageWithTheSameVersion) {
    auto component = loadModule("ResComp9.DLL");
    const HMODULE french = LoadResourceDLL(component.moduleHandle(), 1036);
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(stringOf(french, 1), u"Fran\u00e7ais");
    EXPECT_EQ(LoadResourceDLL(component.moduleHandle(), 3082) != nullptr, true);  // Spanish, modern sort
    EXPECT_EQ(LoadResourceDLL(component.moduleHandle(), 1049), nullptr);           // no Russian satellite
    EXPECT_EQ(LoadResourceDLL(component.moduleHandle(), 0x63), nullptr);           // no language text

    // A component of another build never takes these satellites.
    auto newer = loadModule("ResComp10.DLL");
    EXPECT_EQ(LoadResourceDLL(newer.moduleHandle(), 1036), nullptr);
    FreeResourceDLL(french);
}

// The "_xx" file is tried before the language text is asked for, which is why even 0x63, an LCID
// without a text, gets a satellite here. Each handle is freed within the loop, so the next LCID
// has to load it again.
TEST(ResUtilTest, NeutralSatelliteServesEveryLocale) {
    auto component = loadModule("Xxcomp.DLL");
    for (const LCID lcid : {1033u, 1041u, 0x63u}) {
        SCOPED_TRACE(lcid);
        const HMODULE neutral = LoadResourceDLL(component.moduleHandle(), lcid);
        ASSERT_NE(neutral, nullptr);
        EXPECT_EQ(stringOf(neutral, 1), u"neutral satellite");
        FreeResourceDLL(neutral);
    }
}

// Uses managers of its own rather than the module's one, so the cache starts empty and other tests
// do not influence it.
TEST(ResUtilTest, ManagerCachesAndFallsBack) {
    auto component = loadModule("ResComp9.DLL");
    auto fallback = loadModule("Nover.DLL");
    CResourceDLLManager manager;
    manager.Init(component.moduleHandle(), nullptr);
    const HMODULE german = manager.GetResourceHandle(1031);
    EXPECT_EQ(stringOf(german, 1), u"Deutsch");
    EXPECT_EQ(manager.GetResourceHandle(1031), german);  // cached
    // No satellite: the component's own handle, then the default handle once it is set.
    EXPECT_EQ(manager.GetResourceHandle(1049), component.moduleHandle());
    // The second Init keeps the map, where 1049 is already remembered as a miss. The next check
    // passes because the fallback is worked out on each call, not cached with the miss.
    manager.Init(component.moduleHandle(), fallback.moduleHandle());
    EXPECT_EQ(manager.GetResourceHandle(1049), fallback.moduleHandle());
    // 1024 with a default handle never consults the map.
    EXPECT_EQ(manager.GetResourceHandle(1024), fallback.moduleHandle());

    // A satellite of another version is refused once and remembered as none.
    CResourceDLLManager other;
    auto newer = loadModule("ResComp10.DLL");
    other.Init(newer.moduleHandle(), nullptr);
    // The first call refuses the French satellite for its version and stores null for 1036. The
    // second finds that entry, and both return the component's own handle.
    EXPECT_EQ(other.GetResourceHandle(1036), newer.moduleHandle());
    EXPECT_EQ(other.GetResourceHandle(1036), newer.moduleHandle());
}

// These functions work through the module's one manager, so ResInit must set the component before
// the first lookup.
TEST(ResUtilTest, StringHelpersReadTheChosenModule) {
    auto component = loadModule("ResComp9.DLL");
    ASSERT_TRUE(ResInit(component.moduleHandle(), nullptr));
    char buffer[64];
    // The count is in bytes: eight characters, one of which takes two bytes.
    EXPECT_EQ(ResLoadString(1036, 1, buffer, sizeof buffer), 9);  // "Français" in UTF-8
    EXPECT_STREQ(buffer, "Fran\xc3\xa7" "ais");
    EXPECT_EQ(ResLoadString(1036, 4242, buffer, sizeof buffer), 0);
    char16_t* text = nullptr;
    ASSERT_TRUE(ResLoadStringBSTR(1031, 1, &text));
    EXPECT_EQ(std::u16string(text), u"Deutsch");
    ResFreeString(text);
    char16_t* untouched = nullptr;
    // A failed lookup must leave the caller's pointer as it was, so there is nothing to free.
    EXPECT_FALSE(ResLoadStringBSTR(1031, 4242, &untouched));
    EXPECT_EQ(untouched, nullptr);
    std::uint32_t size = 0;
    EXPECT_EQ(ResFindResource(1031, 1, 99, &size), nullptr);
}

// Several languages appear with more than one sublanguage because the code page depends on it.
// 1042 (0x412) and 2066 (0x812) are both primary language 18, but sublanguage 1 gives 949 and 2
// gives 1361. The last two have no case of their own and check the default, 1252.
TEST(ResUtilTest, CodePagesOfLocales) {
    const struct {
        LCID lcid;
        unsigned codePage;
    } cases[] = {{1025, 1256}, {1026, 1251}, {1049, 1251}, {2052, 936}, {4100, 936}, {1028, 950}, {3076, 950},
                 {1029, 1250}, {1045, 1250}, {1032, 1253}, {1037, 1255}, {1041, 932}, {1042, 949}, {2066, 1361},
                 {1054, 874},  {1055, 1254}, {1033, 1252}, {1031, 1252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(ResCodePageOfLCID(c.lcid), c.codePage);
    }
}

} // namespace
