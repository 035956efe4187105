// DependencyGraph.cpp — the two-pass component calculation over explicit stacks.
#include "sequence/DependencyGraph.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace DependencyGraph {

namespace {

/// Depth-first walk from `start` over unvisited vertices, the way the recursive walk goes:
/// a vertex is marked when entered, its edges are followed in order, and `finish` runs for it
/// after all vertices reached through it have finished.
template <typename Finish>
void Walk(const std::shared_ptr<Vertex>& start, Finish finish) {
    std::vector<std::pair<Vertex*, std::size_t>> stack;
    start->visited = true;
    stack.emplace_back(start.get(), 0);
    while (!stack.empty()) {
        auto& [vertex, next] = stack.back();
        const VertexList* edges = vertex->edges.get();
        if (edges && next < edges->size()) {
            Vertex* target = (*edges)[next++].get();
            if (!target->visited) {
                target->visited = true;
                stack.emplace_back(target, 0);
            }
            continue;
        }
        finish(*vertex);
        stack.pop_back();
    }
}

}  // namespace

VertexBuilder::VertexBuilder(std::wstring name, std::vector<std::wstring> dependencyNames)
    : name_(std::move(name)), dependencyNames_(std::move(dependencyNames)) {
    std::sort(dependencyNames_.begin(), dependencyNames_.end());
    dependencyNames_.erase(std::unique(dependencyNames_.begin(), dependencyNames_.end()), dependencyNames_.end());
}

std::wstring Vertex::ToString() const {
    std::wstring text = std::to_wstring(componentId) + L" " + std::to_wstring(finishNumber) + L" " + name + L" {";
    if (edges) {
        for (std::size_t i = 0; i < edges->size(); ++i) {
            if (i != 0) text += L", ";
            text += (*edges)[i]->name;
        }
    }
    return text + L"}";
}

Graph::Graph(const VertexBuilderList& builders) {
    std::unordered_map<std::wstring, std::shared_ptr<Vertex>> byName;
    byName.reserve(builders.size());
    for (const auto& builder : builders) {
        auto vertex = std::make_shared<Vertex>();
        vertex->name = builder->GetName();
        vertices_->push_back(vertex);
        byName.emplace(vertex->name, vertex);
    }
    for (std::size_t i = 0; i < builders.size(); ++i) {
        auto edges = std::make_shared<VertexList>();
        for (const std::wstring& dependency : builders[i]->GetDependencyNames()) {
            if (const auto it = byName.find(dependency); it != byName.end()) edges->push_back(it->second);
        }
        (*vertices_)[i]->edges = std::move(edges);
    }
}

Graph::Graph(const Graph& other) : counter_(other.counter_) {
    std::unordered_map<const Vertex*, std::size_t> index;
    vertices_ = other.CopyVertices(index);
    for (const auto& vertex : *vertices_) {
        if (!vertex->edges) continue;
        auto edges = std::make_shared<VertexList>();
        edges->reserve(vertex->edges->size());
        for (const auto& target : *vertex->edges) edges->push_back((*vertices_)[index.at(target.get())]);
        vertex->edges = std::move(edges);
    }
}

std::shared_ptr<VertexList> Graph::CopyVertices(std::unordered_map<const Vertex*, std::size_t>& index) const {
    auto copies = std::make_shared<VertexList>();
    copies->reserve(vertices_->size());
    index.reserve(vertices_->size());
    for (std::size_t i = 0; i < vertices_->size(); ++i) {
        const auto& vertex = (*vertices_)[i];
        copies->push_back(std::make_shared<Vertex>(*vertex));
        index.emplace(vertex.get(), i);
    }
    return copies;
}

Graph::~Graph() {
    for (const auto& vertex : *vertices_) {
        if (vertex->edges) vertex->edges->clear();
    }
}

void Graph::ComputeFinishOrder() {
    for (const auto& vertex : *vertices_) vertex->visited = false;
    counter_ = 0;
    for (const auto& vertex : *vertices_) {
        if (vertex->visited) continue;
        Walk(vertex, [this](Vertex& finished) { finished.finishNumber = ++counter_; });
    }
    // Finish numbers are 1..n, each once: every vertex goes straight to its place.
    VertexList ordered(vertices_->size());
    for (auto& vertex : *vertices_) ordered[static_cast<std::size_t>(vertex->finishNumber - 1)] = std::move(vertex);
    *vertices_ = std::move(ordered);
}

std::shared_ptr<Graph> Graph::Transpose() const {
    std::unordered_map<const Vertex*, std::size_t> index;
    auto transposed = std::make_shared<Graph>(VertexBuilderList());
    transposed->counter_ = counter_;
    transposed->vertices_ = CopyVertices(index);
    auto& copies = *transposed->vertices_;
    for (const auto& copy : copies) copy->edges = std::make_shared<VertexList>();
    for (std::size_t i = 0; i < vertices_->size(); ++i) {
        const auto& source = (*vertices_)[i];
        if (!source->edges) continue;
        for (const auto& target : *source->edges) copies[index.at(target.get())]->edges->push_back(copies[i]);
    }
    return transposed;
}

void Graph::AssignComponents() {
    for (const auto& vertex : *vertices_) vertex->visited = false;
    int n = 0;
    for (const auto& vertex : *vertices_) {
        if (vertex->visited) continue;
        ++n;
        Walk(vertex, [n](Vertex& finished) { finished.componentId = n; });
    }
    for (const auto& vertex : *vertices_) vertex->componentId = n - vertex->componentId + 1;
}

void Graph::BuildComponents() {
    components_.clear();
    const auto& vertices = *vertices_;
    std::size_t first = 0;
    while (first < vertices.size()) {
        std::size_t end = first + 1;
        while (end < vertices.size() && vertices[end]->componentId == vertices[first]->componentId) ++end;
        auto component = std::make_shared<Component>();
        component->firstIndex = static_cast<int>(first);
        component->endIndex = static_cast<int>(end);
        component->isCyclic = end - first > 1;
        if (!component->isCyclic && vertices[first]->edges) {
            for (const auto& target : *vertices[first]->edges) {
                if (target->name == vertices[first]->name) component->isCyclic = true;
            }
        }
        components_.push_back(std::move(component));
        first = end;
    }
}

std::shared_ptr<Graph> Graph::CalculateComponents() {
    ComputeFinishOrder();
    auto transposed = Transpose();
    auto& vertices = *transposed->vertices_;
    // Latest finish first; the finish numbers are 1..n, each once.
    const std::size_t n = vertices.size();
    VertexList ordered(n);
    for (auto& vertex : vertices) ordered[n - static_cast<std::size_t>(vertex->finishNumber)] = std::move(vertex);
    vertices = std::move(ordered);
    transposed->AssignComponents();
    // By component id (1..count), stable, so that the members of one component keep the order
    // of the second pass: a counting sort.
    std::vector<std::size_t> starts(n + 2, 0);
    for (const auto& vertex : vertices) ++starts[static_cast<std::size_t>(vertex->componentId) + 1];
    for (std::size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
    VertexList byComponent(n);
    for (auto& vertex : vertices) byComponent[starts[static_cast<std::size_t>(vertex->componentId)]++] = std::move(vertex);
    vertices = std::move(byComponent);
    transposed->BuildComponents();
    return transposed;
}

const Vertex* Graph::FindFirstVertex(const std::wstring& name) const {
    if (firstByName_.empty()) {
        firstByName_.reserve(vertices_->size());
        for (const auto& vertex : *vertices_) firstByName_.emplace(vertex->name, vertex.get());
    }
    const auto found = firstByName_.find(name);
    return found == firstByName_.end() ? nullptr : found->second;
}

std::optional<std::vector<std::wstring>> Graph::TakeReachableVertexNames(
    const std::wstring& name, std::unordered_set<const Vertex*>& taken) const {
    const Vertex* start = FindFirstVertex(name);
    if (start == nullptr) return std::nullopt;
    std::vector<std::wstring> names;
    std::vector<const Vertex*> stack;
    if (taken.insert(start).second) stack.push_back(start);
    while (!stack.empty()) {
        const Vertex* vertex = stack.back();
        stack.pop_back();
        names.push_back(vertex->name);
        if (!vertex->edges) continue;
        for (const auto& target : *vertex->edges) {
            if (taken.insert(target.get()).second) stack.push_back(target.get());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<std::set<std::wstring>> Graph::GetReachableVertexNames(const std::wstring& name) const {
    const Vertex* start = FindFirstVertex(name);
    if (start == nullptr) return nullptr;
    // The names reached are a set, so one visit per vertex gives the same answer as following
    // every path, in time linear in vertices and edges.
    auto names = std::make_shared<std::set<std::wstring>>();
    std::unordered_map<const Vertex*, bool> seen;
    std::vector<const Vertex*> stack{start};
    seen.emplace(start, true);
    while (!stack.empty()) {
        const Vertex* vertex = stack.back();
        stack.pop_back();
        names->insert(vertex->name);
        if (!vertex->edges) continue;
        for (const auto& target : *vertex->edges) {
            if (seen.emplace(target.get(), true).second) stack.push_back(target.get());
        }
    }
    return names;
}

bool Graph::HasCycles() const {
    return std::any_of(components_.begin(), components_.end(), [](const auto& c) { return c->isCyclic; });
}

}  // namespace DependencyGraph
