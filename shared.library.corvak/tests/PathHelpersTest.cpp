// PathHelpersTest.cpp — Windows-style path texts split, joined and normalised.
#include <corvak/PathHelpers.h>

#include "CorvakTestSupport.h"

namespace {

using namespace corvaktest;

const SLibUnit kBack = SLibUnit('\\');
const SLibUnit kSlash = SLibUnit('/');

struct EditCase {
    const char* name;
    // The edits share this signature and change the string in place, so one loop can run them all.
    void (*edit)(SLibString&, SLibUnit);
    const SLibUnit* path;
    SLibUnit slash;
    const SLibUnit* expected;
};

TEST(PathHelpersTest, SlashEdits) {
    // The rows hold the exceptions too. An empty path gets no slash, a path that is just one slash
    // keeps it, and "C:\" keeps its slash because "C:" alone means the current folder of that
    // drive. With backslashes a leading run shrinks to two, the start of a server path; with "/"
    // it shrinks to one.
    const EditCase cases[] = {
        {"append", AppendSlashToDir, LT("C:\\dir"), kBack, LT("C:\\dir\\")},
        {"append kept", AppendSlashToDir, LT("C:\\dir\\"), kBack, LT("C:\\dir\\")},
        {"append empty", AppendSlashToDir, LT(""), kBack, LT("")},
        {"strip begin", StripSlashOffDirBegin, LT("\\dir"), kBack, LT("dir")},
        {"strip begin single", StripSlashOffDirBegin, LT("\\"), kBack, LT("\\")},
        {"strip end drive root", StripSlashOffDirEnd, LT("C:\\"), kBack, LT("C:\\")},
        {"strip end", StripSlashOffDirEnd, LT("C:\\a\\"), kBack, LT("C:\\a")},
        {"strip end single", StripSlashOffDirEnd, LT("\\"), kBack, LT("\\")},
        {"strip end slash", StripSlashOffDirEnd, LT("/usr/"), kSlash, LT("/usr")},
        {"reduce unc", ReduceConsecutiveSlashes, LT("\\\\\\server\\\\share"), kBack, LT("\\\\server\\share")},
        {"reduce slash", ReduceConsecutiveSlashes, LT("a//b///c"), kSlash, LT("a/b/c")},
        {"reduce leading slash", ReduceConsecutiveSlashes, LT("//a"), kSlash, LT("/a")},
        {"unify back", UnifyAllSlashes, LT("a/b\\c"), kBack, LT("a\\b\\c")},
        {"unify slash", UnifyAllSlashes, LT("a/b\\c"), kSlash, LT("a/b/c")},
        {"unify empty", UnifyAllSlashes, LT(""), kSlash, LT("")},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        SLibString path(c.path);
        c.edit(path, c.slash);
        EXPECT_TRUE(path == c.expected);
    }
}

TEST(PathHelpersTest, BottomAndParentLevels) {
    // The closing slash is dropped first, then the text after the last remaining slash is taken:
    // "C:\a\b" gives "b".
    EXPECT_TRUE(GetBottomLevelDir(LT("C:\\a\\b\\"), kBack) == LT("b"));
    EXPECT_TRUE(GetBottomLevelDir(LT("name\\"), kBack) == LT("name\\"));  // no slash left: as given
    EXPECT_TRUE(GetBottomLevelDir(LT(""), kBack).isEmpty());
    // Likewise drops the closing slash, then cuts at the last one left. A drive root gives "C:",
    // without its slash.
    EXPECT_TRUE(GetParentLevelDir(LT("C:\\a\\b\\"), kBack) == LT("C:\\a"));
    EXPECT_TRUE(GetParentLevelDir(LT("C:\\"), kBack) == LT("C:"));
    // With no slash there is no parent, so the result is empty, whereas GetBottomLevelDir returns
    // such a name unchanged.
    EXPECT_TRUE(GetParentLevelDir(LT("name"), kBack).isEmpty());
}

TEST(PathHelpersTest, SplitIntoCallerArrays) {
    // The capacities include the closing null: "C:" needs 3 units, and name[4] holds three
    // characters.
    SLibUnit drive[3];
    SLibUnit dir[16];
    SLibUnit name[4];
    SLibUnit ext[8];
    // The extension starts at the last dot, so the name part is "file.tar" before it is cut.
    SplitPath(LT("C:\\dir/sub\\file.tar.gz"), drive, 3, dir, 16, name, 4, ext, 8, kBack);
    EXPECT_TRUE(SLibString(drive) == LT("C:"));
    EXPECT_TRUE(SLibString(dir) == LT("\\dir/sub\\"));
    EXPECT_TRUE(SLibString(name) == LT("fil"));  // cut to the array's capacity
    EXPECT_TRUE(SLibString(ext) == LT(".gz"));
    // A null array with capacity 0 leaves that part out. The folder array still holds the earlier
    // result and must be emptied.
    SplitPath(LT("noext"), nullptr, 0, dir, 16, name, 4, nullptr, 0, kBack);
    EXPECT_TRUE(SLibString(dir).isEmpty());
}

TEST(PathHelpersTest, SplitIntoStringsKeepsEmptyParts) {
    // The strings start non-empty to show which parts a split replaces and which it keeps.
    SLibString dir(LT("old\\"));
    SLibString name(LT("oldname"));
    SLibString ext(LT(".old"));
    // The folder part includes the drive here, unlike in SplitPath, which returns the two
    // separately.
    SplitPathEx(LT("C:\\dir\\file.tar.gz"), dir, name, ext, kBack);
    EXPECT_TRUE(dir == LT("C:\\dir\\"));
    EXPECT_TRUE(name == LT("file.tar"));
    EXPECT_TRUE(ext == LT(".gz"));

    SplitPathEx(LT("sub\\readme"), dir, name, ext, kBack);
    EXPECT_TRUE(dir == LT("sub\\"));  // replaced, never appended to the old folder
    EXPECT_TRUE(name == LT("readme"));
    EXPECT_TRUE(ext == LT(".gz"));    // no extension: kept

    SAnsiString adir("x");
    SAnsiString aname;
    SAnsiString aext;
    AnsiSplitPathEx("D:\\a\\b.c", adir, aname, aext, '\\');
    EXPECT_EQ(show(adir), "D:\\a\\");
    EXPECT_EQ(show(aname), "b");
    EXPECT_EQ(show(aext), ".c");
}

TEST(PathHelpersTest, MakePathAndAbsoluteness) {
    // Missing marks are added: the colon, the slash after the folder and the dot. No slash goes
    // between drive and folder, so "C" and "dir" give "C:dir".
    EXPECT_TRUE(MakePath(LT("C"), LT("dir"), LT("file"), LT("txt")) == LT("C:dir\\file.txt"));
    // Marks that are already there are not doubled.
    EXPECT_TRUE(MakePath(LT("C:"), LT("\\dir\\"), LT("file"), LT(".txt")) == LT("C:\\dir\\file.txt"));
    // Null parts are skipped, and a folder ending in "/" gets no further slash.
    EXPECT_TRUE(MakePath(nullptr, LT("a/"), nullptr, LT("")) == LT("a/"));
    const std::basic_string<SLibUnit> longName(600, SLibUnit('n'));
    // The result is cut at 511 units, so 89 of the 600 are lost without an error.
    EXPECT_EQ(MakePath(nullptr, nullptr, longName.c_str(), nullptr).getNChars(), 511u);
    EXPECT_EQ(show(AnsiMakePath("c", "d", "n", "e")), "c:d\\n.e");

    struct Case {
        const SLibUnit* path;
        bool absolute;
    };
    // A drive letter with a colon is enough, even without a slash after it, and so is a leading
    // backslash. A leading "/" does not count.
    const Case cases[] = {{LT("\\\\server\\share"), true}, {LT("C:x"), true}, {LT("dir\\file"), false},
                          {LT("/usr"), false},              {LT(""), false},    {LT("\\x"), true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << show(SLibString(c.path));
}

} // namespace
