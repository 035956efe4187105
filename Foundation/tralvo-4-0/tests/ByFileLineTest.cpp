// ByFileLineTest.cpp — the file and line filter: lookups, interval merging, print forms.
#include <tralvo/admin/ByFileLine.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

using Tralvo400::Admin::ByFileLine;
using Bounds = ByFileLine::Bounds;
// Checks the file and line filter mostly through its printed form, which shows a file's whole
// division into intervals at once. Tests call set() on a ByFileLine and then read it back with
// get() for single lines, with the lines() helper for one file, or with printed() for any part.
// expectPartition() adds the structural rules that a correct lookup alone would not prove.
// Hand-picked interval cases come first, then random sets compared with a plain bitmap, then size,
// copying and print forms.
constexpr std::uint32_t kEnd = Bounds::kEnd;

namespace {

// Takes anything with a print(std::ostream&) member, here a whole filter, one file's lines, a
// single interval or bare bounds.
template <class T>
std::string printed(const T& value) {
    std::ostringstream os;
    value.print(os);
    return os.str();
}

// In the result each interval is a sign, "+" for on and "-" for off, followed by its bounds, where
// a start of 0 or an end of kEnd is left out. So "+-9,-10-20,+21-" means on up to 9, off from 10
// to 20, and on from 21. The file must be a base name; one without an entry gives "(unknown
// file)".
std::string lines(const ByFileLine& f, const std::string& file) {
    const ByFileLine::ByLine* byLine = f.lines(file);
    return byLine ? printed(*byLine) : "(unknown file)";
}

// The partition invariant: ascending, no gap, no overlap, 0..end, no equal neighbours.
void expectPartition(const ByFileLine::ByLine& byLine) {
    const auto& iv = byLine.intervals();
    // front() and back() need at least one interval. The ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_FALSE(iv.empty());
    EXPECT_EQ(iv.front().bounds.first, 0u);
    EXPECT_EQ(iv.back().bounds.last, kEnd);
    for (std::size_t i = 1; i < iv.size(); ++i) {
        EXPECT_EQ(iv[i].bounds.first, iv[i - 1].bounds.last + 1);
        // Two neighbours with the same flag would still answer get() correctly, so only this check
        // notices a merge that did not happen.
        EXPECT_NE(iv[i].on, iv[i - 1].on);
    }
}

}  // namespace

TEST(ByFileLineTest, WithoutFilesEveryLineGetsTheDefault) {
    const ByFileLine on(true), off(false);
    EXPECT_TRUE(on.get("any.cpp", 1));
    EXPECT_TRUE(on.get("", kEnd));
    EXPECT_FALSE(off.get("x/y/z.cpp", 0));
    EXPECT_EQ(printed(on), "default:+");
    EXPECT_EQ(printed(off), "default:-");
}

// get() reduces the name it is given, lines() does not: "other\\a.cpp" finds the entry stored for
// "dir/a.cpp", but lines("dir/a.cpp") finds none. "dir/" reduces to an empty name, which has no
// entry and so gets the default.
TEST(ByFileLineTest, NamesAreReducedToTheirBaseName) {
    ByFileLine f(true);
    f.set("dir/a.cpp", Bounds::all(), false);
    EXPECT_FALSE(f.get("other\\a.cpp", 5));
    EXPECT_FALSE(f.get("a.cpp", 5));
    EXPECT_TRUE(f.get("A.cpp", 5)) << "compared byte-wise, case-sensitive";
    EXPECT_TRUE(f.get("dir/", 5)) << "a name ending in a separator has an empty base name";
    EXPECT_EQ(f.files().size(), 1u);
    EXPECT_EQ(f.files().begin()->first, "a.cpp");
    EXPECT_EQ(f.lines("dir/a.cpp"), nullptr) << "lines() takes a base name";
}

TEST(ByFileLineTest, SettingAnIntervalSplitsAndMergesBack) {
    ByFileLine f(true);
    f.set("a.cpp", Bounds(20, 10), false);  // reversed bounds are swapped
    EXPECT_EQ(lines(f, "a.cpp"), "+-9,-10-20,+21-");
    EXPECT_TRUE(f.get("a.cpp", 9));
    EXPECT_FALSE(f.get("a.cpp", 10));
    EXPECT_FALSE(f.get("a.cpp", 20));
    EXPECT_TRUE(f.get("a.cpp", 21));
    // Turning the same lines on again joins three intervals into one. The file keeps its entry,
    // now "+-", and does not go back to being unknown.
    f.set("a.cpp", Bounds(10, 20), true);
    EXPECT_EQ(lines(f, "a.cpp"), "+-");
}

TEST(ByFileLineTest, IntervalCases) {
    const struct {
        const char* name;
        // Applied in order to a fresh filter whose default is on. In "spanning several intervals",
        // 10-19, 30-39 and 50-59 are off before 15-55 is set, which fills the gaps and leaves
        // 10-59 off.
        std::vector<std::pair<Bounds, bool>> sets;
        const char* expected;
    } cases[] = {
        {"single line inside", {{Bounds(5, 5), false}}, "+-4,-5,+6-"},
        {"same flag changes nothing", {{Bounds(5, 9), true}}, "+-"},
        {"at the start", {{Bounds(0, 9), false}}, "--9,+10-"},
        {"at the end", {{Bounds(10, kEnd), false}}, "+-9,-10-"},
        {"whole range", {{Bounds::all(), false}}, "--"},
        {"start joins predecessor", {{Bounds(0, 9), false}, {Bounds(10, 14), false}}, "--14,+15-"},
        {"end joins successor", {{Bounds(20, kEnd), false}, {Bounds(15, 19), false}}, "+-14,-15-"},
        {"exact interval joins both neighbours",
         {{Bounds(0, 9), false}, {Bounds(20, kEnd), false}, {Bounds(10, 19), false}}, "--"},
        {"spanning several intervals",
         {{Bounds(10, 19), false}, {Bounds(30, 39), false}, {Bounds(50, 59), false}, {Bounds(15, 55), false}},
         "+-9,-10-59,+60-"},
        {"spanning with the other flag",
         {{Bounds(10, 19), false}, {Bounds(30, 39), false}, {Bounds(5, 45), true}}, "+-"},
        {"line zero", {{Bounds(0, 0), false}}, "-0,+1-"},
        {"last line", {{Bounds(kEnd, kEnd), false}}, "+-4294967294,-4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByFileLine f(true);
        for (const auto& [bounds, on] : c.sets) f.set("f.cpp", bounds, on);
        EXPECT_EQ(lines(f, "f.cpp"), c.expected);
        // Every case makes at least one set, so the entry exists and the pointer is not null.
        expectPartition(*f.lines("f.cpp"));
    }
}

TEST(ByFileLineTest, RandomSetsAgreeWithAPlainBitmap) {
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ByFileLine f(round % 2 == 0);
        std::vector<bool> expected(64, round % 2 == 0);
        for (int step = 0; step < 20; ++step) {
            // a may be larger than b. Bounds swaps them, and the loop over the bitmap uses min and
            // max to cover the same lines.
            const std::uint32_t a = random() % 64, b = random() % 64;
            const bool on = random() % 2 == 0;
            f.set("r.cpp", Bounds(a, b), on);
            for (std::uint32_t l = std::min(a, b); l <= std::max(a, b); ++l) expected[l] = on;
        }
        for (std::uint32_t l = 0; l < 64; ++l) ASSERT_EQ(f.get("r.cpp", l), expected[l]) << "line " << l;
        EXPECT_EQ(f.get("r.cpp", 1000), round % 2 == 0);
        expectPartition(*f.lines("r.cpp"));
    }
}

TEST(ByFileLineTest, ASetOverManyIntervalsIsOnePass) {
    ByFileLine f(true);
    // Turns off the even lines from 0 to 199998. The odd lines between them stay on, so nothing
    // merges while the intervals build up.
    for (std::uint32_t l = 0; l < 200000; l += 2) f.set("big.cpp", Bounds(l, l), false);
    f.set("big.cpp", Bounds(0, 200000), false);  // one set over 100,000 intervals
    EXPECT_EQ(lines(f, "big.cpp"), "--200000,+200001-");
}

TEST(ByFileLineTest, CopiesAreIndependent) {
    ByFileLine original(true);
    original.set("a.cpp", Bounds(1, 5), false);
    ByFileLine copy = original;
    original.set("a.cpp", Bounds::all(), true);
    original.set("b.cpp", Bounds::all(), false);
    EXPECT_FALSE(copy.get("a.cpp", 3)) << "the copy keeps what it was given";
    EXPECT_TRUE(copy.get("b.cpp", 3));
    ByFileLine assigned(false);
    assigned = copy;
    // Replacing the source after the assignment shows that the assigned filter holds data of its
    // own.
    copy = ByFileLine(false);
    EXPECT_FALSE(assigned.get("a.cpp", 3));
    EXPECT_TRUE(assigned.get("a.cpp", 9));
    EXPECT_TRUE(assigned.get("zzz.cpp", 1));
    ByFileLine moved = std::move(assigned);
    EXPECT_FALSE(moved.get("a.cpp", 3));
}

TEST(ByFileLineTest, PrintForms) {
    // A start of 0 and an end of kEnd are left out, so the full range is just "-"; equal bounds
    // print as one number.
    const std::pair<Bounds, const char*> bounds[] = {
        {Bounds::all(), "-"}, {Bounds(0, 20), "-20"}, {Bounds(10, kEnd), "10-"}, {Bounds(10, 20), "10-20"},
        {Bounds(7, 7), "7"}};
    for (const auto& [b, expected] : bounds) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(printed(b), expected);
    }
    EXPECT_EQ(printed(ByFileLine::ByLine::Interval{Bounds(3, 4), false}), "-3-4");

    ByFileLine f(false);
    f.set("b.cpp", Bounds(1, 2), true);
    f.set("src/a.cpp", Bounds::all(), true);
    f.set("evil\n.cpp", Bounds::all(), true);
    // Files come in name order, not in the order they were set, and the default comes last. The
    // line feed in a name is written as \x0A, so one entry stays on one line.
    EXPECT_EQ(printed(f), "\"a.cpp\":+-\n\"b.cpp\":-0,+1-2,-3-\n\"evil\\x0A.cpp\":+-\ndefault:-");
}
