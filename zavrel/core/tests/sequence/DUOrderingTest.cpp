// DUOrderingTest.cpp — the dependency graph, the ordering of generated DU packages into root
// sequences, activation on an update, cycle reports, the sequence dump and property scan, and
// the action declaration provider.
#include "OrderingTestSupport.h"
#include "SourceTree.h"
#include "UpdateOrderingCases.h"

#include "sequence/DependencyGraph.h"
#include "model/DeploymentUnit.h"
#include "seed/RequiredDUData.h"

#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/sequence/ActionDeclarationProvider.h>
#include <zavrel/core/sequence/SequenceDump.h>
#include <zavrel/shared/StringConversion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

using namespace orderingtest;
using DependencyGraph::Graph;
using DependencyGraph::VertexBuilder;
using DependencyGraph::VertexBuilderList;

namespace {

// Turns a table of names and dependencies into vertex builders. The order of the table is kept,
// and names are passed on unchecked, so a case can name a vertex that does not exist or name one
// twice.
VertexBuilderList builders(const std::vector<std::pair<std::wstring, std::vector<std::wstring>>>& spec) {
    VertexBuilderList list;
    for (const auto& [name, deps] : spec) list.push_back(std::make_shared<VertexBuilder>(name, deps));
    return list;
}

// Lists the vertex names by position, so that the order calculated for a graph can be compared as
// a whole.
std::vector<std::wstring> names(const Graph& graph) {
    std::vector<std::wstring> result;
    for (std::size_t i = 0; i < graph.GetVertexCount(); ++i) result.push_back(graph.GetName(i));
    return result;
}

}  // namespace

// CalculateComponents returns a new graph whose vertices are sorted with dependencies ahead of
// their dependers. A component is a group of vertices that reach one another, so a graph without
// cycles has as many components as vertices.
TEST(DependencyGraph, ComponentsOrderDependenciesFirstAndFindCycles) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, std::vector<std::wstring>>> spec;
        std::vector<std::wstring> order;  // empty: not checked
        std::size_t components;
        bool cyclic;
    };
    // Two rows need care. "self" has one component for its one vertex and is still cyclic, because
    // A depends on itself. In the row with duplicates, X has no vertex and is left out, and the
    // second B adds nothing, so two components remain.
    const std::vector<Case> cases = {
        {"A depends on B", {{L"A", {L"B"}}, {L"B", {}}}, {L"B", L"A"}, 2, false},
        {"chain A B C", {{L"A", {L"B"}}, {L"B", {L"C"}}, {L"C", {}}}, {L"C", L"B", L"A"}, 3, false},
        {"mutual", {{L"A", {L"B"}}, {L"B", {L"A"}}}, {}, 1, true},
        {"self", {{L"A", {L"A"}}}, {L"A"}, 1, true},
        {"unknown dependency and duplicates", {{L"A", {L"X", L"B", L"B"}}, {L"B", {}}}, {L"B", L"A"}, 2, false},
        {"empty", {}, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graph graph(builders(c.spec));
        const auto result = graph.CalculateComponents();
        // The mutual pair has no expected order, since neither vertex can come before the other.
        if (!c.order.empty()) {
            EXPECT_EQ(names(*result), c.order);
        }
        EXPECT_EQ(result->GetComponentCount(), c.components);
        EXPECT_EQ(result->HasCycles(), c.cyclic);
    }
    Graph chain(builders({{L"A", {L"B"}}, {L"B", {L"C"}}, {L"C", {}}}));
    const auto result = chain.CalculateComponents();
    // The order is C, B, A, so position 1 is B. The braces hold A, which depends on B: in the
    // result the edges run from a dependency to its dependers, the reverse of the input.
    EXPECT_EQ(result->GetVertexText(1), L"2 2 B {A}");
}

TEST(DependencyGraph, ReachableNamesAndCycleReport) {
    // Stacked diamonds: every vertex is reached along 2^k paths, but visited once.
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> spec;
    // Level i has t, which depends on an l and an r, and both depend on the next t. With 40 levels
    // that makes 3 * 40 + 1 = 121 vertices, but 2^40 paths from top to bottom, so a walk that
    // followed each path would not finish in reasonable time.
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        const std::wstring next = std::to_wstring(i + 1);
        spec.push_back({L"t" + std::to_wstring(i), {L"l" + next, L"r" + next}});
        spec.push_back({L"l" + next, {L"t" + next}});
        spec.push_back({L"r" + next, {L"t" + next}});
    }
    spec.push_back({L"t" + std::to_wstring(levels), {}});
    Graph graph(builders(spec));
    const auto reversed = graph.CalculateComponents();
    // The edges of the result point to dependers, so from the bottom vertex the whole graph is
    // reachable. The start counts as reachable from itself.
    const auto fromBottom = reversed->GetReachableVertexNames(L"t" + std::to_wstring(levels));
    ASSERT_TRUE(fromBottom);
    EXPECT_EQ(fromBottom->size(), spec.size());
    // Nothing depends on t0, so it reaches itself alone. A name without a vertex gives a null
    // result instead of an empty set, which callers have to tell apart.
    EXPECT_EQ(*reversed->GetReachableVertexNames(L"t0"), std::set<std::wstring>{L"t0"});
    EXPECT_FALSE(reversed->GetReachableVertexNames(L"none"));

    testsupport::LogCapture log;
    // Two kinds of cycle are present, A with B and C with itself. The report has one heading and
    // one cycle line, so C's dependency on itself adds no line of its own.
    Graph cyclic(builders({{L"A", {L"B"}}, {L"B", {L"A"}}, {L"C", {L"C"}}}));
    DUSequencing::ReportCycles(*cyclic.CalculateComponents());
    const auto errors = log.errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Cycles found in dependency graph.");
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the line begins with the text.
    EXPECT_EQ(errors[1].rfind("Cycle: ", 0), 0u);
    EXPECT_NE(errors[1].find(" A {"), std::string::npos);
    EXPECT_NE(errors[1].find(" B {"), std::string::npos);
}

// The input lists v0 first and each vertex depends on the next, so a recursive walk from v0 would
// go 100,000 calls deep. Sorting, cycle detection and the search for reachable names all have to
// manage without that.
TEST(DependencyGraph, LongChainNeedsNoDeepStack) {
    const int length = 100000;
    VertexBuilderList list;
    for (int i = 0; i < length; ++i) {
        std::vector<std::wstring> deps;
        if (i + 1 < length) deps.push_back(L"v" + std::to_wstring(i + 1));
        list.push_back(std::make_shared<VertexBuilder>(L"v" + std::to_wstring(i), deps));
    }
    Graph graph(list);
    const auto result = graph.CalculateComponents();
    ASSERT_EQ(result->GetVertexCount(), static_cast<std::size_t>(length));
    // The last vertex has no dependency and so comes first, and v0, which needs all the others,
    // comes last: the input order exactly turned round.
    EXPECT_EQ(result->GetName(0), L"v" + std::to_wstring(length - 1));
    EXPECT_EQ(result->GetName(length - 1), L"v0");
    EXPECT_FALSE(result->HasCycles());
    EXPECT_EQ(result->GetReachableVertexNames(L"v" + std::to_wstring(length - 1))->size(),
              static_cast<std::size_t>(length));
}

namespace {

/// The graphs of the recorded-results test: `count` vertices "v<i>" (listed in a shuffled
/// order), each depending on a few others, on itself now and then, on a name without a vertex
/// and on one name twice, so that ties, cycles and every kind of input meet.
VertexBuilderList generatedGraph(std::uint32_t seed, int count) {
    std::mt19937 random(seed);  // its raw numbers are the same on every platform
    // The remainder is taken by hand because the standard leaves the method of its distributions
    // to the library, and the recorded results must not depend on which one is used. The slight
    // unevenness of a remainder does no harm here.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    // Shuffles by swapping each position, from the last down, with one at or before it. It is
    // written out because std::shuffle may use the random numbers differently from one library to
    // another.
    for (int i = count - 1; i > 0; --i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(below(i + 1))]);
    VertexBuilderList list;
    for (const int i : order) {
        std::vector<std::wstring> deps;
        // The draw is made once, before the loop, and gives none to three dependencies. The order
        // and number of draws decide everything that follows, so adding, dropping or moving one
        // changes all later graphs and no longer fits the recorded file.
        for (int d = below(4); d > 0; --d) deps.push_back(L"v" + std::to_wstring(below(count)));
        // One time in ten the vertex depends on itself, which makes a cycle of a single vertex.
        if (below(10) == 0) deps.push_back(L"v" + std::to_wstring(i));
        // Vertices are named with "v", so x0 to x4 are names for which the graph has no vertex.
        if (below(8) == 0) deps.push_back(L"x" + std::to_wstring(below(5)));
        // The order of the two conditions matters: with no dependencies the draw is skipped.
        // Testing the draw first would use up one more random number and shift the rest of the
        // graph.
        if (!deps.empty() && below(6) == 0) deps.push_back(deps.front());
        list.push_back(std::make_shared<VertexBuilder>(L"v" + std::to_wstring(i), deps));
    }
    return list;
}

/// What a graph answers, as lines: its vertices in order with their texts, the component
/// count and cycle flag, the names reachable from a few vertices, and what a series of
/// takings hands out.
std::vector<std::string> describeGraph(const VertexBuilderList& input, int count) {
    // The wording of these lines is part of the recorded data, so changing a label or a space here
    // means recording the file again.
    std::vector<std::string> lines;
    Graph graph(input);
    const auto result = graph.CalculateComponents();
    for (std::size_t i = 0; i < result->GetVertexCount(); ++i) lines.push_back(PocoWrapper::toNarrow(result->GetVertexText(i)));
    lines.push_back("components " + std::to_string(result->GetComponentCount()) + (result->HasCycles() ? " cyclic" : ""));
    // The generator makes vertices for all numbers from 0 to count - 1, so these names exist and
    // the result can be used without a null check.
    for (int i = 0; i < count; i += 7) {
        const auto reachable = result->GetReachableVertexNames(L"v" + std::to_wstring(i));
        std::string line = "reach v" + std::to_string(i) + ":";
        for (const auto& name : *reachable) line += " " + PocoWrapper::toNarrow(name);
        lines.push_back(line);
    }
    // One list of marks, empty at first, is handed to all the calls below, so a line can depend on
    // the takings before it. The order of the calls, from the highest number down in steps of 5,
    // is therefore part of what is recorded.
    std::vector<bool> taken;
    for (int i = count - 1; i >= 0; i -= 5) {
        const auto names = result->TakeReachableVertexNames(L"v" + std::to_wstring(i), taken);
        std::string line = "take v" + std::to_string(i) + ":";
        for (const auto& name : *names) line += " " + PocoWrapper::toNarrow(name);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Generated graphs of every shape give, vertex for vertex, the results recorded in
// data/dependency-graphs.txt (the order of ties included, which the DU order depends on).
TEST(DependencyGraph, GeneratedGraphsKeepTheirRecordedResults) {
    // With the variable set, the test writes the results of the present code to the named file and
    // compares nothing. A run like that says nothing about whether the results are still the same.
    const char* record = std::getenv("ZAVREL_RECORD_GRAPHS");  // names a file to write them to instead
    std::ofstream out;
    std::map<std::string, std::vector<std::string>> recorded;
    if (record != nullptr) {
        out.open(record);
    } else {
        std::ifstream file(testsupport::sourceTreeFolder() / "zavrel/core/tests/sequence/data/dependency-graphs.txt");
        ASSERT_TRUE(file) << "the recorded graphs are missing";
        std::vector<std::string>* current = nullptr;
        for (std::string line; std::getline(file, line);) {
            // A line starting with "=== " opens a new entry, named by the text after those four
            // characters, and the lines after it belong to that entry. The pointer stays valid
            // while more entries are added, because a map does not move its elements.
            if (line.rfind("=== ", 0) == 0) current = &recorded[line.substr(4)];
            else if (current != nullptr) current->push_back(line);
        }
    }
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        // Since 61 is a prime, the seeds 1 to 60 give 60 different sizes, from 2 to 61 vertices.
        // Seed 1 gives 1 + 7 = 8, and seed 9 gives 1 + 63 % 61 = 3.
        const int count = 1 + static_cast<int>(seed * 7 % 61);
        // This text is also the key in the recorded file, so writer and reader have to form it in
        // the same way.
        const std::string name = "seed " + std::to_string(seed) + ", " + std::to_string(count) + " vertices";
        SCOPED_TRACE(name);
        const auto lines = describeGraph(generatedGraph(seed, count), count);
        if (record != nullptr) {
            out << "=== " << name << "\n";
            for (const auto& line : lines) out << line << "\n";
            continue;
        }
        // A missing entry ends the test here with a clear message, before at() below could throw.
        ASSERT_EQ(recorded.count(name), 1u);
        EXPECT_EQ(lines, recorded.at(name));
    }
}

// GoogleTest builds a new fixture for each test, so every test gets its own system root. It is set
// up before the body starts, and so before the body generates its packages.
class DUOrdering : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root_;
};

// l and r both need the setup core DU, and top needs l and r. Nothing orders l against r, so a
// stable result for that pair shows that the order in which the DUs are given plays no part.
TEST_F(DUOrdering, FreshInstallOrdersDependenciesFirstWhateverTheInputOrder) {
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {"base1"}, true},
        {"l-4.0-core-nu", {"setup.core-4.0-core"}, {"l1"}},
        {"r-4.0-core-nu", {"setup.core-4.0-core"}, {"r1"}},
        {"top-4.0-core-nu", {"l-4.0-core", "r-4.0-core"}, {"top1", "top2"}},
    });
    const auto none = std::make_shared<GeneratedState>(package.index(), std::set<RevisionedID>());
    std::vector<std::string> order = {"top-4.0-core-nu", "r-4.0-core-nu", "setup.core-4.0-core-nu", "l-4.0-core-nu"};
    testsupport::LogCapture log;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Turning the list by one place before each round starts the rounds with r, with
        // setup.core and with l. The removal below gets the list as the third round left it: l,
        // top, r, setup.core.
        std::rotate(order.begin(), order.begin() + 1, order.end());
        const auto sequences = CalculateRootSequences(deltaOf(package.list(order), package.list({})), none,
                                                      package.state(), ObjectModel::nu, package.manager());
        const auto install = actionOrder(sequences.installSequence->getChildElements());
        // The setup core DU's own action stands last, although the others depend on it; the blocks
        // of the dependent DUs come before it, and they are in dependency order among themselves.
        EXPECT_EQ(install, (std::vector<std::string>{"l1", "r1", "top1", "top2", "base1"}));
        // In a fresh install all the DUs are new, so all four are active.
        EXPECT_EQ(sequences.installActiveDUs->size(), 4u);
        EXPECT_TRUE(sequences.uninstallSequence->getChildElements()->empty());
    }
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
    // Uninstall: later DUs' blocks come first; the order inside a block stays.
    const auto removal = CalculateRootSequences(deltaOf(package.list({}), package.list(order)), package.state(), none,
                                                ObjectModel::nu, package.manager());
    // The blocks l1, r1 and top1 top2 come back in reverse, but top1 stays ahead of top2, and
    // base1 is last both ways. Reversing the whole list of actions would therefore be wrong.
    EXPECT_EQ(actionOrder(removal.uninstallSequence->getChildElements()),
              (std::vector<std::string>{"top1", "top2", "r1", "l1", "base1"}));
}

// Listing the same DU as installed and as removed, with equal states before and after, makes this
// an update of a. The static DU s is drawn in because a requires it, while other, which a does not
// need, stays out.
TEST_F(DUOrdering, UpdateActivatesStaticDUsAndSequencesStructureWithoutActions) {
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {"b1"}, true},
        {"s-4.0-core-nu", {"setup.core-4.0-core"}, {"s1"}, false, "static"},
        {"a-4.0-core-nu", {"setup.core-4.0-core", "s-4.0-core"}, {"a1"}},
        {"other-4.0-core-nu", {"setup.core-4.0-core"}, {"o1"}},
    });
    const auto state = package.state();
    testsupport::LogCapture log;
    const auto sequences = CalculateRootSequences(deltaOf(package.list({"a-4.0-core-nu"}), package.list({"a-4.0-core-nu"})),
                                                  state, state, ObjectModel::nu, package.manager());
    // The two sets differ by the setup core DU. It is sequenced, since its sequences have to hold
    // the actions of a and s, but it is not active, and so its own action b1 is absent from both
    // orders below.
    const DUIdSet active{package.id("a-4.0-core-nu"), package.id("s-4.0-core-nu")};
    const DUIdSet sequenced{package.id("a-4.0-core-nu"), package.id("s-4.0-core-nu"), package.id("setup.core-4.0-core-nu")};
    EXPECT_EQ(*sequences.installActiveDUs, active);
    EXPECT_EQ(*sequences.installSequencedDUs, sequenced);
    EXPECT_EQ(*sequences.uninstallActiveDUs, active);
    EXPECT_EQ(actionOrder(sequences.installSequence->getChildElements()), (std::vector<std::string>{"s1", "a1"}));
    EXPECT_EQ(actionOrder(sequences.uninstallSequence->getChildElements()), (std::vector<std::string>{"a1", "s1"}));
    const auto& lines = log.lines();
    // Looks for the text anywhere in a line, so a line may hold more than the part asked for.
    const auto has = [&lines](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("Calculating root sequence for updating the current installation"));
    EXPECT_TRUE(has("  s-4.0-core-nu,1    (activated by: a-4.0-core-nu)"));
    // The second pass is logged and a third must not be: s, once activated, brings in no further
    // DU, so the search has to stop there.
    EXPECT_TRUE(has("Iteration: 2"));
    EXPECT_FALSE(has("Iteration: 3"));
}

// x and y require each other. The same cycle has to be met in a fresh install, in an update and in
// the separate check of a state, and each must end in the same kind of exception.
TEST_F(DUOrdering, CyclesEndTheRunInOrder) {
    const GeneratedPackage package({
        {"x-4.0-core-nu", {"y-4.0-core"}, {"x1"}, true},
        {"y-4.0-core-nu", {"x-4.0-core"}, {"y1"}},
    });
    const auto none = std::make_shared<GeneratedState>(package.index(), std::set<RevisionedID>());
    {
        testsupport::LogCapture log;
        EXPECT_THROW(CalculateRootSequences(deltaOf(package.list({"x-4.0-core-nu", "y-4.0-core-nu"}), package.list({})),
                                            none, package.state(), ObjectModel::nu, package.manager()),
                     DependencyCycleException);
        EXPECT_TRUE(log.contains("Cycles found in dependency graph."));
        EXPECT_TRUE(log.contains("Cycle: "));
        EXPECT_TRUE(log.contains("Unrecoverable error.  Aborting install."));
    }
    {
        // A new capture for the second run keeps the messages of the first from satisfying the
        // check below.
        testsupport::LogCapture log;
        const auto state = package.state();
        EXPECT_THROW(CalculateRootSequences(deltaOf(package.list({"x-4.0-core-nu"}), package.list({"x-4.0-core-nu"})),
                                            state, state, ObjectModel::nu, package.manager()),
                     DependencyCycleException);
        EXPECT_TRUE(log.contains("Aborting install."));
    }
    EXPECT_THROW(CheckDUCycles(package.state()), DependencyCycleException);
    // With x alone in the state, its requirement on y leads to no DU of that state, so the circle
    // is not closed and the check passes.
    EXPECT_NO_THROW(CheckDUCycles(package.state({"x-4.0-core-nu"})));
}

// "shared" is declared by both setup.core and mid, and top refers to it as "Shared", to an action
// nobody declares and to a sequence nobody declares. None of this ends the calculation: the faults
// are logged and the sequences are still returned.
TEST_F(DUOrdering, DeclarationSearchesReportMissingAndAmbiguousDeclarations) {
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {"shared"}, true},
        {"mid-4.0-core-nu", {"setup.core-4.0-core"}, {"shared"}},
        {"top-4.0-core-nu", {"mid-4.0-core"}, {}, false, "default", "4",
         "<action id=\"Shared\"/><action id=\"Missing\"/><actionSequence ref=\"NoSuch\"/>"},
    });
    const auto none = std::make_shared<GeneratedState>(package.index(), std::set<RevisionedID>());
    testsupport::LogCapture log;
    const auto sequences = CalculateRootSequences(
        deltaOf(package.list({"setup.core-4.0-core-nu", "mid-4.0-core-nu", "top-4.0-core-nu"}), package.list({})), none,
        package.state(), ObjectModel::nu, package.manager());
    const auto errors = log.errors();
    // Compares whole lines, unlike a search for a part of the text, so the count is exact in
    // wording and in upper and lower case.
    const auto count = [&errors](const std::string& text) {
        return std::count(errors.begin(), errors.end(), text);
    };
    // The one line counted here is that of top's reference, which is the one spelled with a
    // capital letter.
    EXPECT_EQ(count("Ambiguous Action Ref: Shared."), 1);
    EXPECT_EQ(count("    Declaration found in: mid-4.0-core-nu,1"), 2);  // mid's own ref, then top's
    EXPECT_EQ(count("Action Declaration not found: Missing.  Referenced from: top-4.0-core-nu,1"), 1);
    EXPECT_EQ(count("ConvertChildElems: No destination sequence for sequence ref: NoSuch"), 1);
    // top's "Shared" binds to the first declaration found (mid's), after mid's own reference.
    EXPECT_EQ(actionOrder(sequences.installSequence->getChildElements()),
              (std::vector<std::string>{"shared", "Shared", "shared"}));
}

// The package is small enough to write out its whole dump: one sequence placed before Main that
// sets a property, and one action with a property that holds a reference.
TEST_F(DUOrdering, DumpAndPropertyScan) {
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {}, true},
        {"d-4.0-core-nu", {"setup.core-4.0-core"}, {"act"}, false, "default", "4",
         "<actionSequenceDeclaration id=\"Pre\" before=\"Main\"><property id=\"P\" value=\"v\"/></actionSequenceDeclaration>"},
    });
    const auto none = std::make_shared<GeneratedState>(package.index(), std::set<RevisionedID>());
    const auto sequences = CalculateRootSequences(
        deltaOf(package.list({"setup.core-4.0-core-nu", "d-4.0-core-nu"}), package.list({})), none, package.state(),
        ObjectModel::nu, package.manager());
    {
        testsupport::LogCapture log;
        SequenceDump::DumpSequence(sequences.installSequence);
        // Pre is declared to run before Main, and the coordinates show how: it is child 0 of Main,
        // <0, 0, 0>, and the action act becomes child 1, <0, 0, 1>. The dump still lists Pre ahead
        // of Main and at the same indentation, in the order of running.
        const std::vector<std::string> expected = {
            "*** SEQUENCE DUMP ***",
            "RootSequence <0>",
            "  ResultSequence.  Id: Pre <0, 0, 0>",
            "    SetProperty.  Id: P   Value: v <0, 0, 0, 0>",
            "  ResultSequence.  Id: Main <0, 0>",
            "    ResultAction.  Id: act (d-4.0-core-nu,1) <0, 0, 1>",
            "      Name: p  Value: [Propact]",
            "*** END SEQUENCE DUMP ***",
        };
        const std::vector<std::string> got = log.lines();
        // Equal sizes are required before the loop, because got is read by the positions of
        // expected.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Each expected text may be a part of its line, so whatever else the log writes in a
            // line does not matter.
            EXPECT_NE(got[i].find(expected[i]), std::string::npos) << got[i] << " / " << expected[i];
        }
    }
    // Knows the single id "propact", in small letters, and puts the scope in front of it; other
    // ids resolve to an empty text. The package writes the reference as [Propact], so a match
    // shows that the scan asks in small letters.
    struct Resolver final : IPropertyResolver {
        std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring& scope) override {
            return id == L"propact" ? scope + L"::PropAct" : std::wstring();
        }
        std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return id; }
        bool IsDeclared(const std::wstring&, const std::wstring&) override { return false; }
    };
    std::set<std::wstring> ids;
    SequenceDump::VisitSequenceElements(ids, sequences.installSequence, std::make_shared<Resolver>());
    // The resolver answered with "PropAct", yet the set holds "propact": the scan stores the
    // resolved id in small letters. The scope is the DU the action came from, and P is absent
    // because it is set and not referred to.
    EXPECT_EQ(ids, (std::set<std::wstring>{L"d-4.0-core-nu,1::propact"}));
}

TEST(ActionDeclarationProvider, MatchesIdsIgnoringCaseAndTheLastWins) {
    testsupport::TempSystemRoot root;
    const GeneratedPackage package({{"p-4.0-core-nu", {}, {"Run", "RUN", "Other"}, true}});
    const auto du = package.index()->getDeploymentUnit(package.id("p-4.0-core-nu"));
    // The list is a copy that shares its declarations with the DU, and the checks compare
    // pointers, so it matters which of two equally named declarations comes back and not just that
    // one does.
    const auto list = std::make_shared<InstallModel::ActionDeclarationList>(du->getIAFData()->actionDeclarations);
    const auto provider = ActionDeclarationProvider::Create(list);
    // "Run" and "RUN" are the same key, and the later one, at position 1, replaces the earlier.
    // The declaration of a neutral DU is also found when the 64-bit object model is asked for.
    EXPECT_EQ(provider->GetActionDeclaration(L"run", ObjectModel::_64), list->at(1));
    EXPECT_EQ(provider->GetActionDeclaration(L"oTHER", ObjectModel::nu), list->at(2));
    EXPECT_FALSE(provider->GetActionDeclaration(L"none", ObjectModel::nu));
    // A null list is allowed and gives a provider that finds nothing.
    EXPECT_FALSE(ActionDeclarationProvider::Create(nullptr)->GetActionDeclaration(L"run", ObjectModel::nu));
}

namespace {

// Names the DU that each declaration came from, without its revision and in the order found. The
// ids of the declarations would not do, as they are the same in all the DUs of these tests.
std::vector<std::string> sources(const InstallModel::ActionDeclarationList& list) {
    std::vector<std::string> result;
    for (const auto& declaration : list) result.push_back(PocoWrapper::toNarrow(declaration->getSourceDU()->GetResolvedID().w_str()));
    return result;
}
// The same for sequence declarations, which have a type of their own, so that both searches can be
// checked against one expected list.
std::vector<std::string> sources(const DUSequencing::SequenceDeclarationList& list) {
    std::vector<std::string> result;
    for (const auto& declaration : list) result.push_back(PocoWrapper::toNarrow(declaration->getSourceDU()->GetResolvedID().w_str()));
    return result;
}

const char kSequenceS[] = "<actionSequenceDeclaration id=\"S\"/>";

}  // namespace

// Both ways of answering must give the same order for top, so the expected list is shared by the
// two rounds of this loop.
TEST_F(DUOrdering, DeclarationSearchesAnswerInWalkOrderWithAndWithoutCycles) {
    // top requires l and r, both require the setup core DU; all three declare "act" and "S". With
    // `cyclic`, the setup core DU requires top as well, so the searches walk instead of composing.
    for (const bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "cyclic" : "acyclic");
        const std::wstring folder = cyclic ? L"C:\\cyclic\\" : L"C:\\acyclic\\";
        // This one requirement closes the circle; everything else in the two packages is equal.
        std::vector<std::string> core = cyclic ? std::vector<std::string>{"top-4.0-core"} : std::vector<std::string>{};
        const GeneratedPackage package(
            {
                {"setup.core-4.0-core-nu", core, {"act"}, false, "default", "4", kSequenceS},
                {"l-4.0-core-nu", {"setup.core-4.0-core"}, {"act"}, false, "default", "4", kSequenceS},
                {"r-4.0-core-nu", {"setup.core-4.0-core"}, {"act"}, false, "default", "4", kSequenceS},
                {"top-4.0-core-nu", {"l-4.0-core", "r-4.0-core"}, {}},
            },
            folder);
        // The order is depth first: l, then the setup core DU that l requires, then r. The setup
        // core DU is met again through r but stays where it was first found, and top is absent
        // because it declares nothing.
        const std::vector<std::string> expected = {"l-4.0-core-nu", "setup.core-4.0-core-nu", "r-4.0-core-nu"};
        // The search keeps its earlier answers in itself, so one object has to serve both rounds
        // for the second to test them.
        DUSequencing::DeclarationSearch search(package.index());
        for (int round = 0; round < 2; ++round) {  // the second round answers from memory
            // The searches use "ACT" and "s" where the declarations have "act" and "S", so they
            // also show that letter case is ignored.
            EXPECT_EQ(sources(search.FindActionDeclarations(L"ACT", package.id("top-4.0-core-nu"), ObjectModel::nu)),
                      expected);
            EXPECT_EQ(sources(search.FindSequenceDeclarations(L"s", ResolvedID(L"top-4.0-core-nu"),
                                                              InstallModel::RootSequenceType::Install)),
                      expected);
        }
        // Around the cycle, r reaches l through the setup core DU and top.
        std::vector<std::string> fromR = {"r-4.0-core-nu", "setup.core-4.0-core-nu"};
        // Without the cycle the setup core DU requires nothing and the walk from r ends there.
        // With it, the walk goes on to top, which adds nothing, and then to l.
        if (cyclic) fromR.push_back("l-4.0-core-nu");
        EXPECT_EQ(sources(search.FindActionDeclarations(L"act", package.id("r-4.0-core-nu"), ObjectModel::nu)), fromR);
    }
}

TEST_F(DUOrdering, NeutralDUsReachVariantsOfOtherObjectModels) {
    // n (neutral) requires v, which exists only as 32-bit and 64-bit DUs.
    const auto package = [](const std::wstring& folder, bool declaredIn32) {
        // The two packages differ in one point, whether the 32-bit variant of v declares "act" and
        // "S"; the 64-bit variant declares both in either case.
        return GeneratedPackage(
            {
                {"setup.core-4.0-core-nu", {}, {}},
                {"v-4.0-core-32", {}, declaredIn32 ? std::vector<std::string>{"act"} : std::vector<std::string>{},
                 false, "default", "4", declaredIn32 ? kSequenceS : ""},
                {"v-4.0-core-64", {}, {"act"}, false, "default", "4", kSequenceS},
                {"n-4.0-core-nu", {"v-4.0-core"}, {}},
            },
            folder);
    };
    {
        // The 64-bit variant is searched only because the 32-bit one added nothing; the action
        // search of a neutral DU finds nothing under "nu", then tries 32 and 64.
        const auto p = package(L"C:\\only64\\", false);
        DUSequencing::DeclarationSearch search(p.index());
        EXPECT_EQ(sources(search.FindSequenceDeclarations(L"S", ResolvedID(L"n-4.0-core-nu"),
                                                          InstallModel::RootSequenceType::Install)),
                  std::vector<std::string>{"v-4.0-core-64"});
        EXPECT_EQ(sources(search.FindActionDeclarations(L"act", p.id("n-4.0-core-nu"), ObjectModel::nu)),
                  std::vector<std::string>{"v-4.0-core-64"});
    }
    {
        // Now the 32-bit variant has what is looked for, and the answer must stop there. Finding
        // the 64-bit declaration as well would make the reference look ambiguous.
        const auto p = package(L"C:\\both\\", true);
        DUSequencing::DeclarationSearch search(p.index());
        EXPECT_EQ(sources(search.FindSequenceDeclarations(L"S", ResolvedID(L"n-4.0-core-nu"),
                                                          InstallModel::RootSequenceType::Install)),
                  std::vector<std::string>{"v-4.0-core-32"});
        EXPECT_EQ(sources(search.FindActionDeclarations(L"act", p.id("n-4.0-core-nu"), ObjectModel::nu)),
                  std::vector<std::string>{"v-4.0-core-32"});
    }
}

// The requirements run from m through x to y, so a path exists in that direction alone. The setup
// core DU stands apart from the chain.
TEST_F(DUOrdering, DependencyPathsAndSequenceContent) {
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {}},
        {"m-4.0-core-nu", {"x-4.0-core"}, {}},
        {"x-4.0-core-nu", {"y-4.0-core"}, {"x1"}},
        {"y-4.0-core-nu", {}, {}},
    });
    // The path holds both ends and the DUs between them, starting with the one that depends on the
    // other.
    const auto path = DUSequencing::FindDependencyPath(ResolvedID(L"m-4.0-core-nu"), ResolvedID(L"y-4.0-core-nu"),
                                                       package.index());
    std::vector<std::wstring> texts;
    for (const auto& id : path) texts.push_back(id.w_str());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"m-4.0-core-nu", L"x-4.0-core-nu", L"y-4.0-core-nu"}));
    // A DU's path to itself is that one DU. An empty result means that there is no path, so the
    // two cases can be told apart by size.
    EXPECT_EQ(DUSequencing::FindDependencyPath(ResolvedID(L"y-4.0-core-nu"), ResolvedID(L"y-4.0-core-nu"),
                                               package.index()).size(), 1u);
    // The search follows requirements from depender to dependency, so asking in the opposite
    // direction finds nothing.
    EXPECT_TRUE(DUSequencing::FindDependencyPath(ResolvedID(L"y-4.0-core-nu"), ResolvedID(L"m-4.0-core-nu"),
                                                 package.index()).empty());

    // Fetches the children of a DU's install root sequence. x has one action and y has none, so
    // the two checks below cover a sequence with content and one without.
    const auto rootOf = [&](const char* id) {
        return package.index()->getDeploymentUnit(package.id(id))->getIAFData()->installRootSequence->getChildElements();
    };
    EXPECT_TRUE(DUSequencing::HasSequenceContent(rootOf("x-4.0-core-nu")));
    EXPECT_FALSE(DUSequencing::HasSequenceContent(rootOf("y-4.0-core-nu")));
}

// Only t is updated, and the four management DUs all require it. They differ in schema and
// trigger, so the result shows which rule applies to which.
TEST_F(DUOrdering, ManagementDUsAreActivatedByDependencyOrByTheirTrigger) {
    // m3 (schema 3) and m4 (schema 4 without a trigger, which the seed reader reads as 3) are
    // activated because they depend on the target t; mo depends on t too, but its trigger is o,
    // which is not touched; mt's trigger is t.
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {"base1"}, true},
        {"t-4.0-core-nu", {}, {"t1"}},
        {"o-4.0-core-nu", {}, {"o1"}},
        {"m3-4.0-core-nu", {"t-4.0-core"}, {"m3a"}, false, "management", "3"},
        {"m4-4.0-core-nu", {"t-4.0-core"}, {"m4a"}, false, "management", "4"},
        {"mo-4.0-core-nu", {"o-4.0-core", "t-4.0-core"}, {"moa"}, false, "management", "4", "", {"o-4.0-core"}},
        {"mt-4.0-core-nu", {"o-4.0-core", "t-4.0-core"}, {"mta"}, false, "management", "4", "", {"t-4.0-core"}},
    });
    const auto state = package.state();
    testsupport::LogCapture log;
    const auto sequences = CalculateRootSequences(deltaOf(package.list({"t-4.0-core-nu"}), package.list({"t-4.0-core-nu"})),
                                                  state, state, ObjectModel::nu, package.manager());
    // mo is left out although it requires t: a trigger, once given, takes the place of the
    // dependency rule. The targets and the DUs they activate are the same for install and
    // uninstall.
    const DUIdSet active{package.id("t-4.0-core-nu"), package.id("m3-4.0-core-nu"), package.id("m4-4.0-core-nu"),
                         package.id("mt-4.0-core-nu")};
    EXPECT_EQ(*sequences.installActiveDUs, active);
    EXPECT_EQ(*sequences.uninstallActiveDUs, active);
    const std::string text = log.text();
    EXPECT_NE(text.find("  m3-4.0-core-nu,1    (activated by: t-4.0-core-nu)"), std::string::npos);
    // An activation by dependency is explained with a path. mt was activated through its trigger,
    // so the log must hold no path for it, which is what the check two lines below it looks for.
    EXPECT_NE(text.find("    Dependency path (other paths possible): m3-4.0-core-nu - t-4.0-core-nu"), std::string::npos);
    EXPECT_NE(text.find("  mt-4.0-core-nu,1    (activated by: t-4.0-core-nu)"), std::string::npos);
    EXPECT_EQ(text.find("    Dependency path (other paths possible): mt-4.0-core-nu"), std::string::npos);
    EXPECT_EQ(text.find("  mo-4.0-core-nu,1    (activated by:"), std::string::npos);
    // mo depends on t and so is sequenced for structure, but contributes no action.
    EXPECT_TRUE(sequences.installSequencedDUs->count(package.id("mo-4.0-core-nu")));
    const auto install = actionOrder(sequences.installSequence->getChildElements());
    // Counting the actions shows both sides: moa must be absent though its DU is sequenced, and
    // m3a must appear once and not be repeated.
    EXPECT_EQ(std::count(install.begin(), install.end(), "moa"), 0);
    EXPECT_EQ(std::count(install.begin(), install.end(), "m3a"), 1);
}

namespace {

/// A chain of `length` DUs in memory, each requiring the next; the last declares the install
/// sequence "Main"; with `closed`, the last requires the first again.
std::shared_ptr<InstallModel::DUMapIndex> longChain(int length, bool closed) {
    // The DUs are built straight into the index, without seed files, which keeps a chain of many
    // thousands quick to set up.
    auto index = std::make_shared<InstallModel::DUMapIndex>();
    const auto idOf = [](int i) { return L"c" + std::to_wstring(i) + L"-4.0-core-nu"; };
    for (int i = 0; i < length; ++i) {
        auto du = std::make_shared<InstallModel::DeploymentUnit>();
        const auto id = std::make_shared<const RevisionedID>(idOf(i) + L",1");
        du->setId(*id);
        auto required = std::make_shared<InstallModel::RequiredDUList>();
        // The value -1 stands for no requirement. With length 3 the steps are 0 to 1 and 1 to 2;
        // from 2 the chain goes back to 0 when closed and ends when open.
        const int next = i + 1 < length ? i + 1 : (closed ? 0 : -1);
        if (next >= 0) {
            // A requirement names its target by the reference id and not by the full id with
            // revision, as the search has to resolve it through the index.
            required->push_back(std::make_shared<InstallModel::RequiredDUData>(ResolvedID(idOf(next)).GetRefID(), false));
        }
        du->setRequiredDUs(required);
        auto children = std::make_shared<InstallModel::DUSeedElementList>();
        // The declaration sits in the last DU alone, so a search from c0 has to go through the
        // whole chain before it finds anything.
        if (i + 1 == length) {
            children->push_back(std::make_shared<InstallModel::SequenceDeclaration>(InstallModel::SequenceDeclaration::Fields{
                std::make_shared<const std::wstring>(L"Main"), nullptr, nullptr,
                std::make_shared<const InstallModel::DUSeedElementList>(), id}));
        }
        du->setIAFData(std::make_shared<const InstallModel::IAFData>(InstallModel::IAFData{
            .installRootSequence = std::make_shared<InstallModel::RootSequence>(InstallModel::RootSequenceType::Install,
                                                                                children, id),
            .uninstallRootSequence = std::make_shared<InstallModel::RootSequence>(id, InstallModel::RootSequenceType::Uninstall)}));
        // The DU is added once its requirements and sequences are filled in.
        index->addDU(du);
    }
    return index;
}

}  // namespace

TEST(DeclarationSearch, WalksLongChainsWithoutDeepStacks) {
    // Deep enough that a walk with one call per DU would overflow the stack under the
    // sanitizers, short enough for a unit test; the benchmark orders chains of 100,000.
    const int length = 25000;
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed into a cycle: walked" : "open chain: composed");
        // Both shapes are needed because they are answered by different code, and each has to cope
        // with the depth by itself.
        DUSequencing::DeclarationSearch search(longChain(length, closed));
        const auto found = search.FindSequenceDeclarations(L"main", ResolvedID(L"c0-4.0-core-nu"),
                                                           InstallModel::RootSequenceType::Install);
        // In the closed chain the last DU leads back to c0. Finding the declaration exactly once
        // shows that the walk neither goes round again nor adds it twice.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->getSourceDU()->w_str(), L"c" + std::to_wstring(length - 1) + L"-4.0-core-nu,1");
        // No DU declares an action here, so this search has no hit to end it. In the closed chain
        // it must come to an end by noticing the DUs it has already visited.
        EXPECT_TRUE(search.FindActionDeclarations(L"none", RevisionedID(L"c0-4.0-core-nu,1"), ObjectModel::_64).empty());
    }
}

// pm does not require d, nor d pm. What connects them is the product instance that lists both, so
// activating pm takes the product's seed file and not the dependency graph.
TEST_F(DUOrdering, ProductManagementDUsOfTouchedProductsAreActivated) {
    // Product prod installs instance Inst, which requires d and the product-management DU pm.
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {"base1"}, true},
        {"d-4.0-core-nu", {}, {"d1"}},
        {"pm-4.0-core-nu", {}, {"pm1"}, false, "productmanagement"},
    });
    const std::wstring productFolder = L"C:\\products\\prod-4.0-core-nu\\";
    // The generated package holds DUs alone, so the product's seed is written by hand into a
    // folder of its own, which is then registered with the index under the product's id.
    testsupport::writeFile(
        platform::toHostPath(productFolder) / "product.seed.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"prod-4.0-core-nu\" type=\"core\" "
        "revision=\"1\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"p\" installiverseId=\"p.suite-4.0\" "
        "minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\"><feature id=\"f\"><instance id=\"Inst\" installType=\"product\">"
        "<deploymentUnitRef ref=\"d-4.0-core\" defaultObjectModel=\"nu\"/><deploymentUnitRef ref=\"pm-4.0-core\" "
        "defaultObjectModel=\"nu\"/></instance></feature></feature></product><productSequence/><productSequence/>"
        "<productSequence/></productSeed>\n");
    const RevisionedID productId(L"prod-4.0-core-nu,1");
    package.index()->setDURootFolder(productId, productFolder);
    // The set is copied before the product is added, so the package's own state is left as it was.
    auto ids = *package.state()->GetRevisionedDUIds();
    ids.insert(productId);
    const auto state = std::make_shared<GeneratedState>(package.index(), ids);
    // The instance is recorded as "INST" while the seed calls it "Inst", so the match between the
    // two has to ignore letter case.
    state->instances[L"prod-4.0-core-nu"] = {L"INST"};

    const auto maps = DUSequencing::GetProductManagementDUs(state, package.manager());
    // Of the two DUs that the instance refers to, the map holds pm alone, because d is not a
    // product-management DU.
    EXPECT_EQ(maps.productManagementDUsByProduct.at(productId), DUIdSet{package.id("pm-4.0-core-nu")});

    testsupport::LogCapture log;
    const auto sequences = CalculateRootSequences(deltaOf(package.list({"d-4.0-core-nu"}), package.list({"d-4.0-core-nu"})),
                                                  state, state, ObjectModel::nu, package.manager());
    // The log names d as the cause, the DU touched by the update, and not the product through
    // which pm was found.
    EXPECT_TRUE(log.contains("  pm-4.0-core-nu,1    (activated by: d-4.0-core-nu)"));
    const DUIdSet active{package.id("d-4.0-core-nu"), package.id("pm-4.0-core-nu")};
    EXPECT_EQ(*sequences.installActiveDUs, active);
    // The setup core DU gives structure only.
    EXPECT_EQ(actionOrder(sequences.installSequence->getChildElements()), (std::vector<std::string>{"d1", "pm1"}));
}

// Updates whose activation walks meet DUs already expanded (targets along one chain, shared
// dependers, management DUs reached from several targets), DUs of several object models,
// language packs and static DUs: the activation log and both root sequences stay as recorded
// in data/update-ordering.txt, line for line.
TEST_F(DUOrdering, UpdatesKeepTheirRecordedActivationAndOrder) {
    // Filled from the same format as the recorded graphs: a "=== " line with the name of a case,
    // then its lines up to the next such line.
    std::map<std::string, std::vector<std::string>> recorded;
    {
        std::ifstream file(testsupport::sourceTreeFolder() / "zavrel/core/tests/sequence/data/update-ordering.txt");
        ASSERT_TRUE(file) << "the recorded orderings are missing";
        std::vector<std::string>* current = nullptr;
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("=== ", 0) == 0) current = &recorded[line.substr(4)];
            else if (current != nullptr) current->push_back(line);
        }
    }
    int n = 0;
    for (const auto& c : UpdateCases()) {
        SCOPED_TRACE(c.name);
        // A case without a recorded entry ends the test here, so a new case in UpdateCases needs
        // its entry in the file under exactly the same name.
        ASSERT_EQ(recorded.count(c.name), 1u);
        EXPECT_EQ(RecordUpdate(c, L"C:\\case" + std::to_wstring(n++) + L"\\"), recorded.at(c.name));
    }
}
