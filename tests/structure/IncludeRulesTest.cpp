// IncludeRulesTest.cpp — the tree keeps the include rules of docs/structure.md, and the check
// catches a planted back edge.
#include "IncludeRules.h"

#include <SourceTree.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs the include check on the real source tree and on small trees written to the temporary
// folder. The planted tree goes through three stages that build on each other: a permitted layout,
// a forbidden include added to it, and a table rewritten to permit that include, which findCycle
// must then report. The last test covers a table that readRules refuses. The helper here joins
// violations into one text, for exact comparison and readable failure output.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

TEST(IncludeRules, TheTreeKeepsTheTable) {
    const fs::path tree = testsupport::sourceTreeFolder();
    const auto rules = structure::readRules(tree / "docs" / "structure.md");
    EXPECT_EQ(structure::findCycle(rules), "");
    const auto violations = structure::checkTree(tree, rules);
    EXPECT_TRUE(violations.empty()) << joined(violations);
}

TEST(IncludeRules, APlantedBackEdgeIsReportedWithItsLine) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path tree = fs::temp_directory_path() / ("zavrel-structure-" + std::to_string(::getpid()));
    fs::remove_all(tree);
    testsupport::writeFile(tree / "docs/structure.md",
                           "| unit | folders | may include |\n|---|---|---|\n"
                           "| `low` | `low/include/low`, `low/src` | |\n"
                           "| `high` | `high/include/high`, `high/src` | `low` |\n");
    testsupport::writeFile(tree / "low/include/low/Low.h", "#pragma once\n");
    testsupport::writeFile(tree / "high/include/high/High.h", "#pragma once\n#include <low/Low.h>\n");
    testsupport::writeFile(tree / "high/src/Private.h", "#pragma once\n");
    // One include of each harmless kind: found through a root in its own unit, found beside the
    // file, and found nowhere.
    testsupport::writeFile(tree / "high/src/High.cpp", "#include <high/High.h>\n#include \"Private.h\"\n#include <vector>\n");
    const auto rules = structure::readRules(tree / "docs/structure.md");
    EXPECT_TRUE(structure::checkTree(tree, rules).empty());

    // low reaching up into high closes a cycle between the two.
    testsupport::writeFile(tree / "low/src/Low.cpp", "#include <low/Low.h>\n  #  include <high/High.h>\n");
    EXPECT_EQ(joined(structure::checkTree(tree, rules)),
              "low/src/Low.cpp:2: #  include <high/High.h> (low may not include high)\n");

    // A table that would allow it is refused as a cycle.
    testsupport::writeFile(tree / "docs/structure.md",
                           "| unit | folders | may include |\n|---|---|---|\n"
                           "| `low` | `low/include/low`, `low/src` | `high` |\n"
                           "| `high` | `high/include/high`, `high/src` | `low` |\n");
    // readRules accepts a cyclic table, so the cycle has to be looked for separately. The text
    // starts with low because its row comes first.
    EXPECT_EQ(structure::findCycle(structure::readRules(tree / "docs/structure.md")), "low -> high -> low");
    fs::remove_all(tree);
}

TEST(IncludeRules, AMalformedTableIsAnError) {
    const fs::path tree = fs::temp_directory_path() / ("zavrel-structure-bad-" + std::to_string(::getpid()));
    // The row is well formed, with three cells and one unit name, so the exception comes from the
    // unknown target `nowhere`.
    testsupport::writeFile(tree / "structure.md", "| unit | folders | may include |\n|---|---|---|\n| `a` | `a` | `nowhere` |\n");
    EXPECT_THROW(structure::readRules(tree / "structure.md"), std::runtime_error);
    fs::remove_all(tree);
}

}  // namespace
