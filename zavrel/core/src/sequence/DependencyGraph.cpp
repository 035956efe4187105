// DependencyGraph.cpp — the two-pass component calculation over explicit stacks, on vertex
// positions.
#include "sequence/DependencyGraph.h"

#include <zavrel/shared/InstallException.h>

#include <algorithm>
#include <utility>

namespace DependencyGraph {

namespace {

/// Depth-first walk from `start` over unvisited vertices, the way the recursive walk goes:
/// a vertex is marked when entered, its edges are followed in order, and `finish` runs for it
/// after all vertices reached through it have finished.
template <typename Finish>
void Walk(const EdgeLists& edges, std::uint32_t start, std::vector<char>& visited, Finish finish) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // vertex, its next edge
    visited[start] = 1;
    stack.emplace_back(start, edges.starts[start]);
    while (!stack.empty()) {
        auto& [vertex, next] = stack.back();
        if (next < edges.starts[vertex + 1]) {
            const std::uint32_t target = edges.targets[next++];
            if (!visited[target]) {
                visited[target] = 1;
                stack.emplace_back(target, edges.starts[target]);
            }
            continue;
        }
        finish(vertex);
        stack.pop_back();
    }
}

}  // namespace

VertexBuilder::VertexBuilder(std::wstring name, std::vector<std::wstring> dependencyNames)
    : name_(std::move(name)), dependencyNames_(std::move(dependencyNames)) {
    std::sort(dependencyNames_.begin(), dependencyNames_.end());
    dependencyNames_.erase(std::unique(dependencyNames_.begin(), dependencyNames_.end()), dependencyNames_.end());
}

Graph::Graph(const VertexBuilderList& builders) {
    names_.reserve(builders.size());
    for (const auto& builder : builders) names_.push_back(builder->GetName());
    edges_.starts.reserve(builders.size() + 1);
    for (const auto& builder : builders) {
        for (const std::wstring& dependency : builder->GetDependencyNames()) {
            if (const auto target = FindFirstVertex(dependency)) edges_.targets.push_back(*target);
        }
        edges_.starts.push_back(static_cast<std::uint32_t>(edges_.targets.size()));
    }
    finishNumbers_.assign(names_.size(), 0);
    componentIds_.assign(names_.size(), 0);
}

Graph::Graph(std::vector<std::wstring> names, EdgeLists edges) : names_(std::move(names)), edges_(std::move(edges)) {
    INSTALL_ASSERT_MSG(edges_.starts.size() == names_.size() + 1 && edges_.starts.back() == edges_.targets.size(),
                       L"Dependency graph: the edge lists do not fit the vertices.");
    for (const std::uint32_t target : edges_.targets)
        INSTALL_ASSERT_MSG(target < names_.size(), L"Dependency graph: an edge leads to no vertex.");
    finishNumbers_.assign(names_.size(), 0);
    componentIds_.assign(names_.size(), 0);
}

std::wstring Graph::GetVertexText(std::size_t position) const {
    std::wstring text = std::to_wstring(componentIds_.at(position)) + L" " + std::to_wstring(finishNumbers_.at(position)) +
                        L" " + names_.at(position) + L" {";
    for (std::uint32_t e = edges_.starts[position]; e < edges_.starts[position + 1]; ++e) {
        if (e != edges_.starts[position]) text += L", ";
        text += names_[edges_.targets[e]];
    }
    return text + L"}";
}

std::shared_ptr<Graph> Graph::CalculateComponents() const { return Components(nullptr); }

std::shared_ptr<Graph> Graph::TakeComponents() {
    firstByName_.clear();  // its keys view the names that move away
    return Components(&names_);
}

std::shared_ptr<Graph> Graph::Components(std::vector<std::wstring>* takeNames) const {
    const auto n = static_cast<std::uint32_t>(names_.size());

    // First pass: finish numbers 1..n, each once. `byFinish[k]` is the vertex that finished k-th.
    std::vector<char> visited(n, 0);
    std::vector<int> finish(n, 0);
    std::vector<std::uint32_t> byFinish;
    byFinish.reserve(n);
    for (std::uint32_t v = 0; v < n; ++v) {
        if (visited[v]) continue;
        Walk(edges_, v, visited, [&](std::uint32_t finished) {
            byFinish.push_back(finished);
            finish[finished] = static_cast<int>(byFinish.size());
        });
    }

    // The reversed graph, latest finish first: the vertex that finished k-th (k from 0) stands
    // at n - 1 - k. The sources of each reversed edge list come in finish order, as the
    // vertices of the finish-ordered list are taken one by one.
    const auto reversedPosition = [&](std::uint32_t vertex) { return n - static_cast<std::uint32_t>(finish[vertex]); };
    EdgeLists reversed;
    reversed.starts.assign(n + 1, 0);
    for (std::uint32_t v = 0; v < n; ++v)
        for (std::uint32_t e = edges_.starts[v]; e < edges_.starts[v + 1]; ++e) ++reversed.starts[reversedPosition(edges_.targets[e]) + 1];
    for (std::uint32_t p = 0; p < n; ++p) reversed.starts[p + 1] += reversed.starts[p];
    reversed.targets.resize(edges_.targets.size());
    {
        std::vector<std::uint32_t> fill(reversed.starts.begin(), reversed.starts.end() - 1);
        for (const std::uint32_t source : byFinish)
            for (std::uint32_t e = edges_.starts[source]; e < edges_.starts[source + 1]; ++e)
                reversed.targets[fill[reversedPosition(edges_.targets[e])]++] = reversedPosition(source);
    }

    // Second pass over the reversed graph in that order: one component per walk, numbered so
    // that the component of the latest walk comes first.
    std::vector<int> component(n, 0);
    std::fill(visited.begin(), visited.end(), 0);
    int count = 0;
    for (std::uint32_t p = 0; p < n; ++p) {
        if (visited[p]) continue;
        ++count;
        Walk(reversed, p, visited, [&](std::uint32_t finished) { component[finished] = count; });
    }
    for (auto& id : component) id = count - id + 1;

    // By component id (1..count), stable, so that the members of one component keep the order
    // of the second pass: a counting sort. `place[p]` is where reversed position p goes.
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(count) + 2, 0);
    for (std::uint32_t p = 0; p < n; ++p) ++starts[static_cast<std::size_t>(component[p]) + 1];
    for (std::size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
    std::vector<std::uint32_t> place(n);
    for (std::uint32_t p = 0; p < n; ++p) place[p] = starts[static_cast<std::size_t>(component[p])]++;

    std::vector<std::wstring> names(n);
    auto result = std::make_shared<Graph>(std::vector<std::wstring>(), EdgeLists());
    result->finishNumbers_.assign(n, 0);
    result->componentIds_.assign(n, 0);
    std::vector<std::uint32_t> positionOf(n);  // reversed position -> final position
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t vertex = byFinish[k];
        const std::uint32_t p = n - 1 - k;
        positionOf[p] = place[p];
        if (takeNames != nullptr) names[place[p]] = std::move((*takeNames)[vertex]);
        else names[place[p]] = names_[vertex];
        result->finishNumbers_[place[p]] = finish[vertex];
        result->componentIds_[place[p]] = component[p];
    }
    EdgeLists& edges = result->edges_;
    edges.starts.assign(n + 1, 0);
    std::vector<std::uint32_t> at(n);  // final position -> reversed position
    for (std::uint32_t p = 0; p < n; ++p) at[positionOf[p]] = p;
    edges.targets.reserve(reversed.targets.size());
    for (std::uint32_t q = 0; q < n; ++q) {
        const std::uint32_t p = at[q];
        for (std::uint32_t e = reversed.starts[p]; e < reversed.starts[p + 1]; ++e)
            edges.targets.push_back(positionOf[reversed.targets[e]]);
        edges.starts[q + 1] = static_cast<std::uint32_t>(edges.targets.size());
    }
    result->names_ = std::move(names);

    // The components: runs of one id; a single vertex is cyclic when it depends on itself.
    for (std::uint32_t first = 0; first < n;) {
        std::uint32_t end = first + 1;
        while (end < n && result->componentIds_[end] == result->componentIds_[first]) ++end;
        Component c{static_cast<int>(first), static_cast<int>(end), end - first > 1};
        for (std::uint32_t e = edges.starts[first]; !c.isCyclic && e < edges.starts[first + 1]; ++e)
            c.isCyclic = result->names_[edges.targets[e]] == result->names_[first];
        result->components_.push_back(c);
        first = end;
    }
    return result;
}

std::optional<std::uint32_t> Graph::FindFirstVertex(const std::wstring& name) const {
    if (firstByName_.empty() && !names_.empty()) {
        firstByName_.reserve(names_.size());
        for (std::uint32_t p = 0; p < names_.size(); ++p) firstByName_.emplace(names_[p], p);
    }
    const auto found = firstByName_.find(name);
    if (found == firstByName_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::vector<std::wstring>> Graph::TakeReachableVertexNames(const std::wstring& name,
                                                                         std::vector<bool>& taken) const {
    const auto start = FindFirstVertex(name);
    if (!start) return std::nullopt;
    if (taken.empty()) taken.assign(names_.size(), false);
    INSTALL_ASSERT_MSG(taken.size() == names_.size(), L"Dependency graph: the taken flags do not fit the vertices.");
    std::vector<std::wstring> names;
    std::vector<std::uint32_t> stack;
    if (!taken[*start]) {
        taken[*start] = true;
        stack.push_back(*start);
    }
    while (!stack.empty()) {
        const std::uint32_t vertex = stack.back();
        stack.pop_back();
        names.push_back(names_[vertex]);
        for (std::uint32_t e = edges_.starts[vertex]; e < edges_.starts[vertex + 1]; ++e) {
            const std::uint32_t target = edges_.targets[e];
            if (taken[target]) continue;
            taken[target] = true;
            stack.push_back(target);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<std::set<std::wstring>> Graph::GetReachableVertexNames(const std::wstring& name) const {
    const auto start = FindFirstVertex(name);
    if (!start) return nullptr;
    // The names reached are a set, so one visit per vertex gives the same answer as following
    // every path, in time linear in vertices and edges.
    auto names = std::make_shared<std::set<std::wstring>>();
    std::vector<char> seen(names_.size(), 0);
    std::vector<std::uint32_t> stack{*start};
    seen[*start] = 1;
    while (!stack.empty()) {
        const std::uint32_t vertex = stack.back();
        stack.pop_back();
        names->insert(names_[vertex]);
        for (std::uint32_t e = edges_.starts[vertex]; e < edges_.starts[vertex + 1]; ++e) {
            const std::uint32_t target = edges_.targets[e];
            if (seen[target]) continue;
            seen[target] = 1;
            stack.push_back(target);
        }
    }
    return names;
}

bool Graph::HasCycles() const {
    return std::any_of(components_.begin(), components_.end(), [](const Component& c) { return c.isCyclic; });
}

}  // namespace DependencyGraph
