// DependencyGraph.h — named vertices with dependency edges, their strongly connected
// components (two depth-first passes) and the names reachable from a vertex. Vertex names are
// DU id texts for the DU sequencer, but the graph knows nothing of DUs.
//
// A graph keeps its vertices as positions 0..n-1: the names in one list and every vertex's
// edges as a run of positions in one shared list, so a graph of many vertices is a few
// allocations and its walks touch contiguous memory.
//
// Invariants:
//   1. Every vertex has one position; edges only point at positions of the same graph.
//   2. After CalculateComponents, the returned graph's vertices stand in ascending component
//      id order and GetComponent(c - 1) spans the vertices with component id c.
//   3. Every walk uses an explicit stack, so the depth of a dependency chain never reaches the
//      call stack; the visiting orders are those of the recursive depth-first walk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace DependencyGraph {

/// One vertex to be: its name and the names it depends on, sorted (plain wide-string order)
/// without duplicates.
class VertexBuilder {
public:
    VertexBuilder(std::wstring name, std::vector<std::wstring> dependencyNames);
    const std::wstring& GetName() const { return name_; }
    const std::vector<std::wstring>& GetDependencyNames() const { return dependencyNames_; }

private:
    std::wstring name_;
    std::vector<std::wstring> dependencyNames_;
};
using VertexBuilderList = std::vector<std::shared_ptr<VertexBuilder>>;

/// The vertices [firstIndex, endIndex) of one strongly connected component.
struct Component {
    int firstIndex = 0;
    int endIndex = 0;  // one past the last
    bool isCyclic = false;
};

/// The edges of a graph: vertex v's edges are targets[starts[v]] .. targets[starts[v + 1] - 1],
/// in order. `starts` holds one entry more than there are vertices.
struct EdgeLists {
    std::vector<std::uint32_t> starts{0};
    std::vector<std::uint32_t> targets;
};

class Graph {
public:
    /// One vertex per builder, in list order; a dependency name goes to the first vertex of that
    /// name, one without a vertex is dropped.
    explicit Graph(const VertexBuilderList& builders);
    /// Vertices named `names`, in that order, with `edges` between their positions (each
    /// target a position below the number of names; checked).
    Graph(std::vector<std::wstring> names, EdgeLists edges);
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    /// Runs the first pass over this graph (which stays as it is) and returns the reversed graph
    /// with its components: vertices in component order, every vertex after the vertices it
    /// depends on when there is no cycle. Its edges lead from a vertex to the vertices that
    /// depended on it, each list ordered by the first pass's finish order of those vertices.
    std::shared_ptr<Graph> CalculateComponents() const;
    /// As CalculateComponents, but the names move into the returned graph: this graph is left
    /// without them and is only fit to be dropped.
    std::shared_ptr<Graph> TakeComponents();

    std::size_t GetVertexCount() const { return names_.size(); }
    const std::wstring& GetName(std::size_t position) const { return names_.at(position); }
    /// 0 before CalculateComponents made the graph.
    int GetComponentId(std::size_t position) const { return componentIds_.at(position); }
    /// "<componentId> <finishNumber> <name> {<edge target names joined by ", ">}".
    std::wstring GetVertexText(std::size_t position) const;

    /// The name and the names of every vertex reachable from the first vertex of that name;
    /// null when no vertex has it. Each vertex is visited once.
    std::shared_ptr<std::set<std::wstring>> GetReachableVertexNames(const std::wstring& name) const;
    /// The names of the vertices reachable from the first vertex named `name` (itself
    /// included) that are not taken yet, in ascending order; each is marked taken. `taken`
    /// holds one flag per position (made so on first use when empty). The walk does not go on
    /// past a vertex already taken, so when `taken` only ever receives what this call returns
    /// (everything reachable from a taken vertex is taken), the answer is
    /// GetReachableVertexNames less the taken names, and a series of calls costs the graph's
    /// size in all. Empty (nullopt) when no vertex has the name.
    std::optional<std::vector<std::wstring>> TakeReachableVertexNames(const std::wstring& name,
                                                                      std::vector<bool>& taken) const;
    bool HasCycles() const;
    const Component& GetComponent(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    std::size_t GetComponentCount() const { return components_.size(); }

private:
    /// The components; the names are moved out of `takeNames` (this graph's own) when given,
    /// else copied.
    std::shared_ptr<Graph> Components(std::vector<std::wstring>* takeNames) const;
    /// The first position of that name; nullopt when no vertex has it.
    std::optional<std::uint32_t> FindFirstVertex(const std::wstring& name) const;

    std::vector<std::wstring> names_;
    EdgeLists edges_;
    std::vector<int> finishNumbers_;
    std::vector<int> componentIds_;
    std::vector<Component> components_;
    /// Name -> the first position of that name, built on the first look-up; the keys view
    /// `names_`, which never changes once the graph is made.
    mutable std::unordered_map<std::wstring_view, std::uint32_t> firstByName_;
};

}  // namespace DependencyGraph
