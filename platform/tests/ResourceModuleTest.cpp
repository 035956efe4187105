// ResourceModuleTest.cpp — a generated resource module loaded from one host folder: strings
// (whole and cut as LoadStringW cuts), typed resources, version strings, the module's file.
#include <platform/ModuleFolder.h>
#include <platform/ResourceModule.h>
#include <platform/SharedLibrary.h>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace res = platform::resources;

// Loads a generated resource library from the folder of the test program and reads its strings,
// typed resources, version data and file name through the module handle. The folder is found from
// the address of this very function, so the library must lie beside the test binary. The second
// test covers loads that must fail and a null module.
platform::SharedLibrary loadBesideProgram(std::uint32_t& error) {
    const auto folder = platform::moduleFolderOf(reinterpret_cast<const void*>(&loadBesideProgram));
    return platform::SharedLibrary::loadFromHostFolder(folder, L"ZavrelTestResources.dll", error);
}

TEST(ResourceModuleTest, StringsResourcesAndVersionOfAGeneratedModule) {
    std::uint32_t error = 1;
    auto library = loadBesideProgram(error);
    ASSERT_TRUE(library.loaded()) << error;
    const void* module = library.moduleHandle();
    ASSERT_NE(res::resourceTable(module), nullptr);
    EXPECT_EQ(res::findString(module, 9).value_or(u"?"), u"negen \u00e9");
    EXPECT_FALSE(res::findString(module, 8).has_value());
    char16_t buffer[4];
    // The size of 4 counts the terminator, so string 7 is cut to three characters, "zev", and 3 is
    // returned.
    EXPECT_EQ(res::loadString(module, 7, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"zev");
    // A missing string returns 0 and also empties the buffer, which still held "zev" from the call
    // before.
    EXPECT_EQ(res::loadString(module, 8, buffer, 4), 0);
    EXPECT_EQ(buffer[0], u'\0');

    const ZavrelResource* page = res::findResource(module, 1, res::kTypeHtml);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->data), res::sizeofResource(page)), "<b>x</b>");
    // Id 1 exists as HTML only; a lookup must match the type as well as the id.
    EXPECT_EQ(res::findResource(module, 1, 10), nullptr);
    EXPECT_EQ(res::sizeofResource(nullptr), 0u);

    const auto translation = res::versionTranslation(module);
    ASSERT_TRUE(translation.has_value());
    // Language 0x0413 and code page 1252, which is 0x04E4, together form the key 041304E4 used
    // below.
    EXPECT_EQ(translation->language, 0x0413);
    EXPECT_EQ(translation->codePage, 1252);
    EXPECT_EQ(res::versionString(module, u"041304E4", u"FileVersion").value_or(u"?"), u"1.2.3.4");
    // Language 0409 is not in the module, and the lookup does not fall back to the one that is.
    EXPECT_FALSE(res::versionString(module, u"040904e4", u"FileVersion").has_value());
    EXPECT_EQ(res::moduleFile(module).filename(), "libZavrelTestResources.so");
    EXPECT_EQ(res::moduleHandleOf(reinterpret_cast<const void*>(&loadBesideProgram)), nullptr);  // the program itself
}

TEST(ResourceModuleTest, OneFolderOnlyAndNoTableInOtherLibraries) {
    std::uint32_t error = 0;
    auto none = platform::SharedLibrary::loadFromHostFolder("/nonexistent", L"ZavrelTestResources.dll", error);
    EXPECT_FALSE(none.loaded());
    EXPECT_EQ(error, platform::kErrorModNotFound);
    // A name that carries a folder part is refused, so a load stays within the one folder given.
    auto withFolder = platform::SharedLibrary::loadFromHostFolder("/", L"bin\\ZavrelTestResources.dll", error);
    EXPECT_FALSE(withFolder.loaded());
    EXPECT_EQ(res::resourceTable(nullptr), nullptr);  // the test program has no table
}

} // namespace
