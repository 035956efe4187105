// InProcActionRunnerTest.cpp — in-process runs through Kelvash: the library folder on PATH and
// back (also in the agent), the library by its full path, and the failures of finding it.
#include "ExecutorTestSupport.h"
#include "InProcActionRunner.h"

#include <platform/Utf8.h>
#include <zavrel/executors/Kelvash.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

using executortest::EngineFolder;

namespace {

// An unset PATH becomes the text "<unset>", because a std::string can't be built from a null
// pointer and the before/after comparisons should still tell unset from empty.
std::string currentPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "<unset>";
}

TEST(InProcActionRunner, PutsTheLibraryFolderOnPathAndRestoresIt) {
    EngineFolder engine;
    namespace fs = std::filesystem;
    const fs::path build = testprograms::buildFolder();
    // The same library is linked into D:\du\actions and C:\Zavrel as well as the C:\acts that
    // EngineFolder fills, so a bare name could load from any of the three and the reported folder
    // shows which one was chosen.
    fs::create_directories(engine.root() / "drives/d/du/actions");
    fs::create_symlink(build / "libKelvashTestActions.so", engine.root() / "drives/d/du/actions/libKelvashTestActions.so");
    fs::create_symlink(build / "libKelvashTestActions.so", engine.root() / "drives/c/Zavrel/libKelvashTestActions.so");
    struct Case {
        const char* name;
        std::wstring source;
        std::wstring actionsDir;
        std::wstring duDir;
        std::wstring folder;
        const char* hostFolder;  // below the system root
    };
    // The rows run in order of precedence: a folder in the source name, then $du.actionsdir, then
    // the actions folder below $du.dir, then the engine folder. The first and third rows also set
    // $du.dir, which must lose there. C:\acts is given without a closing backslash and must be
    // logged with one.
    const Case cases[] = {
        {"folder in the source name", EngineFolder::kAgentActions, L"", L"D:\\du\\", L"C:\\acts\\", "drives/c/acts"},
        {"forward slashes", L"C:/acts/KelvashTestActions.dll", L"", L"", L"C:/acts/", "drives/c/acts"},
        {"actions folder", L"KelvashTestActions.dll", L"C:\\acts", L"D:\\du\\", L"C:\\acts\\", "drives/c/acts"},
        {"DU folder", L"KelvashTestActions.dll", L"", L"D:\\du\\", L"D:\\du\\actions\\", "drives/d/du/actions"},
        {"engine folder", L"KelvashTestActions.dll", L"", L"", L"C:\\Zavrel\\", "drives/c/Zavrel"},
    };
    // Taken once, ahead of both loops, so a folder left on PATH by one run fails the check at the
    // end of that run.
    const std::string before = currentPath();
    // In the engine, and in the agent, whose session gets the folder arguments with the request.
    for (const bool inProcess : {true, false})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (inProcess ? ", in the engine" : ", in the agent"));
        auto context = engine.context(inProcess);
        // An empty column leaves the argument out altogether, so GetArgument answers null rather
        // than an empty string.
        if (!c.actionsDir.empty()) context->arguments[L"$du.actionsdir"] = c.actionsDir;
        if (!c.duDir.empty()) context->arguments[L"$du.dir"] = c.duDir;
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(c.source, L"ReportPath")), 0);
        // Logged as the system names the folder; on the host PATH it is the host folder, joined
        // by the host's separator, in front of the old entries.
        // The agent gets the library with backslashes.
        std::wstring folder = c.folder;
        if (!inProcess) std::replace(folder.begin(), folder.end(), L'/', L'\\');
        EXPECT_TRUE(context->logged(L"Kelvash: temporarily updating path. Adding to path: " + folder));
        const std::wstring seen = context->property(L"SeenPath");
        const std::wstring rest = L":" + std::wstring(before.begin(), before.end());
        // Guards the subtractions below, which are unsigned and would wrap if seen were the
        // shorter one. With PATH "/usr/bin:/bin", rest has 14 characters; if seen is
        // "/tmp/x/drives/c/acts:/usr/bin:/bin", 34 characters, the first 20 are the added folder.
        ASSERT_GT(seen.size(), rest.size());
        EXPECT_EQ(seen.substr(seen.size() - rest.size()), rest);
        // Compares the folders themselves and not their spelling, so a closing slash or a link on
        // the way makes no difference.
        EXPECT_TRUE(fs::equivalent(fs::path(seen.substr(0, seen.size() - rest.size())), engine.root() / c.hostFolder));
        EXPECT_TRUE(context->logged(L"Kelvash: restoring path."));
        EXPECT_TRUE(context->logged(L"Kelvash: entry point returned successfully."));
        EXPECT_EQ(currentPath(), before);
    }
}

TEST(InProcActionRunner, PathThatWasNotSetIsRemovedAgain) {
    EngineFolder engine;
    testsupport::ScopedEnvironmentVariable noPath("PATH", nullptr);
    auto context = engine.context(true);
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, L"ReportPath")), 0);
    // The whole value has to be the library folder. A separator left at the end would add an empty
    // entry, which POSIX searches as the current directory.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(context->property(L"SeenPath")), engine.root() / "drives/c/acts"));
    // 203 is the Windows code ERROR_ENVVAR_NOT_FOUND.
    EXPECT_TRUE(context->logged(L"Environment variable 'PATH' does not exist. Error 203"));
    // Null means the variable is gone; a PATH put back as an empty string would fail here.
    EXPECT_EQ(std::getenv("PATH"), nullptr);
}

TEST(InProcActionRunner, ProgramsTheActionStartsAreFoundThroughEveryEntryOfThePath) {
    EngineFolder engine;
    namespace fs = std::filesystem;
    // A program found only through the first entry of the old PATH, which the library folder
    // must not swallow.
    const fs::path tools = engine.root() / "tools";
    testsupport::writeFile(tools / "zavrel-path-probe", "#!/bin/sh\nexit 7\n");
    // Without the execute permission a search along PATH would not run the script.
    fs::permissions(tools / "zavrel-path-probe", fs::perms::owner_all);
    // With tools in front, it comes right after the library folder during the run. If the two were
    // joined by anything but the host's colon, they would merge into one entry and the probe would
    // not be found, though later entries still worked.
    const std::string path = tools.string() + ":" + currentPath();
    testsupport::ScopedEnvironmentVariable withTools("PATH", path.c_str());
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "in the engine" : "in the agent");
        auto context = engine.context(inEngine);
        context->arguments[L"Program"] = L"zavrel-path-probe";
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, L"RunProgram")), 0);
        // 7 is the script's own exit status, distinct from 0 and from the shell's 127 for a
        // command that isn't found.
        EXPECT_EQ(context->property(L"Ran"), L"7");
    }
    EXPECT_EQ(currentPath(), path);
}

TEST(InProcActionRunner, PathIsRestoredWhenTheActionThrows) {
    EngineFolder engine;
    const std::string before = currentPath();
    auto context = engine.context(true);
    // The action's exception has to reach the caller with its type intact, and PATH has to be
    // restored on the way out, as no normal return takes place.
    EXPECT_THROW((void)GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kTestActions, L"Throw")),
                 std::runtime_error);
    EXPECT_EQ(currentPath(), before);
    EXPECT_TRUE(context->logged(L"Kelvash: restoring path."));
}

TEST(InProcActionRunner, MissingFunctionsAndUnresolvableLibrariesFail) {
    EngineFolder engine;
    struct Case {
        const char* name;
        std::wstring source;
        std::wstring entry;
        bool engineFolderKnown;
        std::vector<std::wstring> lines;
    };
    // 127 and 126 are the Windows codes ERROR_PROC_NOT_FOUND and ERROR_MOD_NOT_FOUND. Both of
    // those failures log a second line naming the function and library, while a refused library
    // logs only the refusal. The last row keeps the engine folder known, which shows that a
    // relative folder is not resolved against it.
    const Case cases[] = {
        {"function not exported", EngineFolder::kTestActions, L"Nope", true,
         {L"Couldn't get function 'Nope'.  Error code: 127",
          L"Unable to find function 'Nope' in library 'C:\\acts\\ZavrelTestActions.dll'.\n"}},
        {"library missing", L"C:\\acts\\Missing.dll", L"RecordExecute", true,
         {L"Couldn't load library 'C:\\acts\\Missing.dll'.  Error code: 126",
          L"Unable to find function 'RecordExecute' in library 'C:\\acts\\Missing.dll'.\n"}},
        {"no folder to load a bare name from", L"ZavrelTestActions.dll", L"RecordExecute", false,
         {L"Refusing to load action library 'ZavrelTestActions.dll': its folder is not an absolute path, and a library "
          L"is never looked for along a search order."}},
        {"relative folder", L"acts\\ZavrelTestActions.dll", L"RecordExecute", true,
         {L"Refusing to load action library 'acts\\ZavrelTestActions.dll': its folder is not an absolute path, and a "
          L"library is never looked for along a search order."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = engine.context(true);
        // With this argument gone and no $du arguments set, nothing supplies a folder for the bare
        // name.
        if (!c.engineFolderKnown) context->arguments.erase(L"$zavrel$folder");
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(c.source, c.entry)), 1);
        std::vector<std::wstring> errors;
        for (const auto& [severity, text] : context->logLines)
            if (severity == Severity::Error) errors.push_back(text);
        // Compares the full list, so an extra, missing or reordered error line fails too; lines of
        // other severities were filtered out above.
        EXPECT_EQ(errors, c.lines);
        EXPECT_EQ(context->property(L"ActionMode"), L"<none>");
    }
}

TEST(InProcActionRunner, OverlongPathIsLeftAsItWas) {
    EngineFolder engine;
    // Already kMaxEnvironmentValue characters long, so any folder put in front would exceed that
    // length. The action must still run and return 0, seeing the old value unchanged.
    const std::string longPath(kMaxEnvironmentValue, 'p');
    testsupport::ScopedEnvironmentVariable path("PATH", longPath.c_str());
    auto context = engine.context(true);
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, L"ReportPath")), 0);
    EXPECT_EQ(context->property(L"SeenPath"), std::wstring(longPath.begin(), longPath.end()));
    EXPECT_EQ(currentPath(), longPath);
}

// The argument does not select an instance: different strings give the same object, so the runs in
// these tests share it within the process.
TEST(Kelvash, OneInstancePerProcess) { EXPECT_EQ(GetKelvash(L"a"), GetKelvash(L"b")); }

}  // namespace
