// DependencyGraphInputTest.cpp — the DU dependency graph's input pass over real seeds: which ids
// become vertices and under which names, which requirement variants become edges, and the text
// table the pass interns the names in.
#include "OrderingTestSupport.h"

#include "sequence/TextTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orderingtest;

namespace {

class DependencyGraphInput : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root_;
};

std::vector<std::wstring> vertexTexts(const DependencyGraph::Graph& graph) {
    std::vector<std::wstring> texts;
    for (std::size_t v = 0; v < graph.GetVertexCount(); ++v) texts.push_back(graph.GetVertexText(v));
    return texts;
}

}  // namespace

// Ids keep their letter case in the set, but a vertex is named by the lower-cased resolved id
// (every DU requires the setup core DU, as the seed reader adds);
// a neutral DU's requirement reaches the 64-bit variant, a reference to no DU of the set is
// dropped, an id the index does not know makes no vertex, and an id given in other letter case
// meets the same DU.
TEST_F(DependencyGraphInput, VerticesAreResolvedIdsAndEdgesThePresentVariants) {
    const GeneratedPackage package({
        {"setup.core-4.0-core-nu", {}, {}},
        {"Upper.Case-4.0-core-nu", {"setup.core-4.0-core"}, {}},
        {"v-4.0-core-64", {"upper.case-4.0-core"}, {}},
        {"n-4.0-core-nu", {"v-4.0-core", "gone-4.0-core"}, {}},
    });
    DUIdSet ids;
    for (const char* name : {"setup.core-4.0-core-nu", "v-4.0-core-64", "n-4.0-core-nu"}) ids.insert(package.id(name));
    ids.insert(RevisionedID(L"UPPER.CASE-4.0-Core-nu,1"));
    ids.insert(RevisionedID(L"unknown-4.0-core-nu,1"));
    testsupport::LogCapture log;
    const auto graph = DUSequencing::GetDependencyGraph(package.index(), ids);
    // Dependencies first; each vertex's edges lead to the vertices that depend on it.
    EXPECT_EQ(vertexTexts(*graph), (std::vector<std::wstring>{
                                       L"1 1 setup.core-4.0-core-nu {upper.case-4.0-core-nu, v-4.0-core-64, n-4.0-core-nu}",
                                       L"2 2 upper.case-4.0-core-nu {v-4.0-core-64}",
                                       L"3 3 v-4.0-core-64 {n-4.0-core-nu}",
                                       L"4 4 n-4.0-core-nu {}",
                                   }));
    EXPECT_FALSE(graph->HasCycles());
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
}

// The table keeps the first number of each text through growth, tells the empty text apart
// from a free slot, and finds nothing it was not given.
TEST(TextTable, KeepsFirstNumbersThroughGrowth) {
    std::vector<std::wstring> texts{L""};
    for (int i = 0; i < 5000; ++i) texts.push_back(L"du" + std::to_wstring(i) + L"-4.0-core-nu");
    DUSequencing::TextTable table;
    for (std::uint32_t i = 0; i < texts.size(); ++i) EXPECT_EQ(table.FindOrInsert(texts[i], i), i);
    for (std::uint32_t i = 0; i < texts.size(); ++i) EXPECT_EQ(table.FindOrInsert(texts[i], 99999), i);
    EXPECT_EQ(table.Size(), texts.size());
    ASSERT_NE(table.Find(L""), nullptr);
    EXPECT_EQ(*table.Find(L""), 0u);
    EXPECT_EQ(*table.Find(L"du4999-4.0-core-nu"), 5000u);
    EXPECT_EQ(table.Find(L"du5000-4.0-core-nu"), nullptr);
    ++table.FindOrInsert(L"du7-4.0-core-nu", 0);
    EXPECT_EQ(*table.Find(L"du7-4.0-core-nu"), 9u);
}
