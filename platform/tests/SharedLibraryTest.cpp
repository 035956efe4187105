// SharedLibraryTest.cpp — a real library loaded by its Windows name.
#include <platform/HostPath.h>
#include <platform/ModuleFolder.h>
#include <platform/SharedLibrary.h>
#include <platform/Utf8.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;

// Loads a shared library through Windows paths on a host whose libraries are .so files. Each
// fixture test gets its own temporary system root with the test library copied into the host
// folder of C:\Program Files\App, under the host's lib…so name. The tests ask for it by DLL name,
// by bare name or by host path, and judge the result from the returned object together with an
// error number filled by reference. The last test stands outside the fixture: it opens the library
// with dlopen and asks which folder an address inside it came from.
class SharedLibraryTest : public ::testing::Test {
protected:
    // The root member is constructed before this body runs, so toHostPath already resolves inside
    // the temporary root.
    SharedLibraryTest() {
        const fs::path folder = platform::toHostPath(L"C:\\Program Files\\App");
        fs::create_directories(folder);
        fs::copy_file(testprograms::testLibrary(), folder / "libZavrelTestLibrary.so");
    }
    testsupport::TempSystemRoot root;
};

TEST_F(SharedLibraryTest, DllNameLoadsTheHostLibraryAndFindsItsFunctions) {
    // Starts at 99 so that the later check for 0 proves load wrote the number on success.
    std::uint32_t error = 99;
    // The file on disk is libZavrelTestLibrary.so: load has to drop the extension, whatever its
    // case, and put the host's prefix and suffix around the name.
    auto library = platform::SharedLibrary::load(L"C:\\Program Files\\App\\ZavrelTestLibrary.DLL", error);
    ASSERT_TRUE(library.loaded());
    EXPECT_EQ(error, 0u);
    // The pointer is usable only while the library stays loaded, so library has to outlive the
    // call to answer.
    auto answer = reinterpret_cast<int (*)()>(library.findFunction("ZavrelTestAnswer", error));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(answer(), 42);
    // A name without an extension gets ".dll", as the Windows loader adds it.
    auto bare = platform::SharedLibrary::load(L"C:\\Program Files\\App\\ZavrelTestLibrary", error);
    EXPECT_TRUE(bare.loaded());
    EXPECT_EQ(error, 0u);
}

TEST_F(SharedLibraryTest, FileExistsLooksWhereLoadLooks) {
    // Besides the Windows spellings, the host's own file name is accepted as it stands, and the
    // right name in the wrong folder is not.
    const struct {
        const wchar_t* path;
        bool exists;
    } cases[] = {
        {L"C:\\Program Files\\App\\ZavrelTestLibrary.dll", true},
        {L"C:\\Program Files\\App\\ZavrelTestLibrary.DLL", true},
        {L"C:\\Program Files\\App\\ZavrelTestLibrary", true},  // ".dll" added, as load adds it
        {L"C:\\Program Files\\App\\libZavrelTestLibrary.so", true},
        {L"C:\\Program Files\\App\\Other.dll", false},
        {L"C:\\Program Files\\Other\\ZavrelTestLibrary.dll", false},
        {L"ZavrelTestLibrary.dll", false},  // no folder: load would search, this does not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.path));
        EXPECT_EQ(platform::SharedLibrary::fileExists(c.path), c.exists);
    }
}

TEST_F(SharedLibraryTest, MissingFunctionIs127) {
    // Starts at 0, so the error number checked below has to come from findFunction and not from an
    // earlier value.
    std::uint32_t error = 0;
    auto library = platform::SharedLibrary::load(L"C:\\Program Files\\App\\ZavrelTestLibrary.dll", error);
    ASSERT_TRUE(library.loaded());
    EXPECT_EQ(library.findFunction("NoSuchFunction", error), nullptr);
    EXPECT_EQ(error, platform::kErrorProcNotFound);
    // An empty name is answered like an unknown one, with the same error number.
    EXPECT_EQ(library.findFunction("", error), nullptr);
    EXPECT_EQ(error, platform::kErrorProcNotFound);
}

TEST_F(SharedLibraryTest, LoadFailuresCarryWindowsErrorNumbers) {
    // Text.dll maps to libText.so, so this file is found and then fails on its content. That
    // separates the bad format answer from the not found one.
    testsupport::writeFile(platform::toHostPath(L"C:\\Data\\libText.so"), "not a library");
    // The last case is a path that ends in a backslash: a folder with no file name after it counts
    // as a module not found.
    struct Case {
        const char* name;
        std::wstring path;
        std::uint32_t error;
    } cases[] = {
        {"missing file", L"C:\\Nowhere\\Missing.dll", platform::kErrorModNotFound},
        {"missing bare name", L"NoSuchLibraryAnywhere.dll", platform::kErrorModNotFound},
        {"not a library", L"C:\\Data\\Text.dll", platform::kErrorBadExeFormat},
        {"empty name", L"C:\\Data\\", platform::kErrorModNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t error = 0;
        auto library = platform::SharedLibrary::load(c.path, error);
        EXPECT_FALSE(library.loaded());
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(SharedLibraryTest, TwoLoadsShareOneLibraryThatStaysWhileReferenced) {
    std::uint32_t error = 0;
    auto first = platform::SharedLibrary::load(L"C:\\Program Files\\App\\ZavrelTestLibrary.dll", error);
    // Only the case of the drive letter differs, and both spellings must lead to the same module
    // handle.
    auto second = platform::SharedLibrary::load(L"c:\\Program Files\\App\\ZavrelTestLibrary.dll", error);
    ASSERT_TRUE(first.loaded() && second.loaded());
    EXPECT_EQ(first.moduleHandle(), second.moduleHandle());
    auto counter = reinterpret_cast<int (*)()>(first.findFunction("ZavrelTestCounter", error));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter(), 1);
    first = platform::SharedLibrary();  // one reference released; the other keeps it loaded
    // The count goes on from 1 to 2, so the library's data survived the release of the first
    // reference. A library unloaded and loaded again would have started over.
    EXPECT_EQ(counter(), 2);
}

}  // namespace

namespace {

TEST_F(SharedLibraryTest, HostFileLoadsOnlyThatFile) {
    // loadHostFile takes a path of the host, so the real file name is given here and no DLL name
    // is translated.
    const fs::path host = platform::toHostPath(L"C:\\Program Files\\App") / "libZavrelTestLibrary.so";
    std::uint32_t error = 99;
    auto library = platform::SharedLibrary::loadHostFile(host, error);
    ASSERT_TRUE(library.loaded());
    EXPECT_EQ(error, 0u);
    EXPECT_NE(library.findFunction("ZavrelTestAnswer", error), nullptr);

    // Never a search: a relative name stays unloaded even when the current folder holds it.
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, so it is changed only around this one call.
    fs::current_path(host.parent_path());
    auto relative = platform::SharedLibrary::loadHostFile("libZavrelTestLibrary.so", error);
    fs::current_path(previous);
    EXPECT_FALSE(relative.loaded());
    EXPECT_EQ(error, platform::kErrorModNotFound);

    testsupport::writeFile(host.parent_path() / "libText.so", "not a library");
    EXPECT_FALSE(platform::SharedLibrary::loadHostFile(host.parent_path() / "libText.so", error).loaded());
    EXPECT_EQ(error, platform::kErrorBadExeFormat);
}

}  // namespace

TEST(ModuleFolderTest, ALibraryOpenedByARelativeNameKeepsItsFolderWhenTheWorkingFolderChanges) {
    const fs::path library = testprograms::testLibrary();
    const fs::path previous = fs::current_path();
    fs::current_path(library.parent_path());
    // The leading "./" puts a slash in the name, which makes dlopen take it as a path from the
    // current folder instead of searching its library folders.
    void* handle = ::dlopen(("./" + library.filename().string()).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    const void* answer = ::dlsym(handle, "ZavrelTestAnswer");
    // The folder changes before the question is asked: a relative name resolved only now would
    // point into the temporary folder.
    fs::current_path(fs::temp_directory_path());
    const fs::path folder = platform::moduleFolderOf(answer);
    fs::current_path(previous);
    ::dlclose(handle);
    // Stops here on an empty answer, because fs::equivalent throws for a path that does not exist.
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_TRUE(fs::equivalent(folder, library.parent_path())) << folder << " is not the library's folder";
}
