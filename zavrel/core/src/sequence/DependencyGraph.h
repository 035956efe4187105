// DependencyGraph.h — named vertices with dependency edges, their strongly connected
// components (two depth-first passes) and the names reachable from a vertex. Vertex names are
// DU id texts for the DU sequencer, but the graph knows nothing of DUs.
//
// Invariants:
//   1. `vertices` lists every vertex of the graph once; edges only point at vertices of the
//      same graph.
//   2. After CalculateComponents, the returned graph's vertices stand in ascending
//      `componentId` order and `components[c - 1]` spans the vertices with component id c.
//   3. Every walk uses an explicit stack, so the depth of a dependency chain never reaches the
//      call stack; the visiting orders are those of the recursive depth-first walk.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

struct Vertex;
using VertexList = std::vector<std::shared_ptr<Vertex>>;

struct Vertex {
    bool visited = false;
    int finishNumber = 0;
    std::shared_ptr<VertexList> edges;
    std::wstring name;
    int componentId = 0;

    const std::wstring& GetName() const { return name; }
    std::shared_ptr<VertexList> GetEdges() const { return edges; }
    /// "<componentId> <finishNumber> <name> {<edge target names joined by ", ">}".
    std::wstring ToString() const;
};

struct Component {
    int firstIndex = 0;
    int endIndex = 0;  // one past the last
    bool isCyclic = false;
};

class Graph {
public:
    /// One vertex per builder, in list order; a dependency name without a vertex is dropped.
    explicit Graph(const VertexBuilderList& builders);
    /// A deep copy: new vertices with the same fields and edges between the new vertices.
    Graph(const Graph& other);
    Graph& operator=(const Graph&) = delete;
    /// Empties every edge list first: edges are shared pointers, so a cycle would otherwise
    /// keep its vertices alive and a long chain would be released by one nested call per vertex.
    /// A vertex list taken through GetVertices outlives the graph without its edges.
    ~Graph();

    /// Runs the first pass on this graph (which reorders its vertices by finish number) and
    /// returns the reversed graph with its components: vertices in component order, every
    /// vertex after the vertices it depends on when there is no cycle.
    std::shared_ptr<Graph> CalculateComponents();
    /// A new graph with every edge reversed; each reversed edge list is ordered by the list
    /// position of the source vertices.
    std::shared_ptr<Graph> Transpose() const;
    /// The name and the names of every vertex reachable from the first vertex of that name;
    /// null when no vertex has it. Each vertex is visited once.
    std::shared_ptr<std::set<std::wstring>> GetReachableVertexNames(const std::wstring& name) const;
    /// The names of the vertices reachable from the first vertex named `name` (itself
    /// included) that are not in `taken` yet, in ascending order; each is added to `taken`.
    /// The walk does not go on past a vertex already taken, so when `taken` only ever receives
    /// what this call returns (everything reachable from a taken vertex is taken), the answer
    /// is GetReachableVertexNames less `taken`, and a series of calls costs the graph's size in
    /// all. Empty (nullopt) when no vertex has the name.
    std::optional<std::vector<std::wstring>> TakeReachableVertexNames(const std::wstring& name,
                                                                      std::unordered_set<const Vertex*>& taken) const;
    bool HasCycles() const;
    std::shared_ptr<Component> GetComponent(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    std::size_t GetComponentCount() const { return components_.size(); }
    std::shared_ptr<VertexList> GetVertices() const { return vertices_; }

private:
    Graph() = default;
    /// The first vertex of that name; null when none has it.
    const Vertex* FindFirstVertex(const std::wstring& name) const;
    void ComputeFinishOrder();
    void AssignComponents();
    void BuildComponents();
    /// Copies of the vertices (fields as they stand, edges still pointing into this graph) in
    /// list order; `index` maps each vertex of this graph to its list position.
    std::shared_ptr<VertexList> CopyVertices(std::unordered_map<const Vertex*, std::size_t>& index) const;

    std::shared_ptr<VertexList> vertices_ = std::make_shared<VertexList>();
    /// Name -> the first vertex of that name, built by the first GetReachableVertexNames;
    /// the vertex order no longer changes once a graph is handed out.
    mutable std::unordered_map<std::wstring, const Vertex*> firstByName_;
    int counter_ = 0;
    std::vector<std::shared_ptr<Component>> components_;
};

}  // namespace DependencyGraph
