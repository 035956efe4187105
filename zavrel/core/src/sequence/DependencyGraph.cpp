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
    std::unordered_map<const Vertex*, std::shared_ptr<Vertex>> copies;
    copies.reserve(other.vertices_->size());
    for (const auto& vertex : *other.vertices_) {
        auto copy = std::make_shared<Vertex>(*vertex);
        copies.emplace(vertex.get(), copy);
        vertices_->push_back(std::move(copy));
    }
    for (const auto& copy : *vertices_) {
        if (!copy->edges) continue;
        auto edges = std::make_shared<VertexList>();
        edges->reserve(copy->edges->size());
        for (const auto& target : *copy->edges) edges->push_back(copies.at(target.get()));
        copy->edges = std::move(edges);
    }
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
    std::sort(vertices_->begin(), vertices_->end(),
              [](const auto& a, const auto& b) { return a->finishNumber < b->finishNumber; });
}

std::shared_ptr<Graph> Graph::Transpose() const {
    auto transposed = std::make_shared<Graph>(*this);
    std::unordered_map<const Vertex*, Vertex*> copyOf;
    copyOf.reserve(vertices_->size());
    for (std::size_t i = 0; i < vertices_->size(); ++i) {
        copyOf.emplace((*vertices_)[i].get(), (*transposed->vertices_)[i].get());
        (*transposed->vertices_)[i]->edges = std::make_shared<VertexList>();
    }
    for (std::size_t i = 0; i < vertices_->size(); ++i) {
        const auto& source = (*vertices_)[i];
        if (!source->edges) continue;
        for (const auto& target : *source->edges) {
            copyOf.at(target.get())->edges->push_back((*transposed->vertices_)[i]);
        }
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
    std::sort(vertices.begin(), vertices.end(),
              [](const auto& a, const auto& b) { return a->finishNumber > b->finishNumber; });
    transposed->AssignComponents();
    // Stable, so that the members of one component keep the order of the second pass.
    std::stable_sort(vertices.begin(), vertices.end(),
                     [](const auto& a, const auto& b) { return a->componentId < b->componentId; });
    transposed->BuildComponents();
    return transposed;
}

std::shared_ptr<std::set<std::wstring>> Graph::GetReachableVertexNames(const std::wstring& name) const {
    if (firstByName_.empty()) {
        firstByName_.reserve(vertices_->size());
        for (const auto& vertex : *vertices_) firstByName_.emplace(vertex->name, vertex.get());
    }
    const auto found = firstByName_.find(name);
    if (found == firstByName_.end()) return nullptr;
    // The names reached are a set, so one visit per vertex gives the same answer as following
    // every path, in time linear in vertices and edges.
    auto names = std::make_shared<std::set<std::wstring>>();
    std::unordered_map<const Vertex*, bool> seen;
    std::vector<const Vertex*> stack{found->second};
    seen.emplace(found->second, true);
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
