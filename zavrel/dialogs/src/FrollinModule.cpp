// FrollinModule.cpp — the library's resources and its worker registry.
//
// Resources are contributed by registrations made while the library loads (static
// initialisation) and read only by entries called afterwards, so the set is built once, on
// first use, without a lock on the registrations.
//
// The product page library builds the page base from these sources too; it compiles this file
// with its own PAGE_LIBRARY_NAME, so its resources (and the images' source names) are its own.
#include "FrollinModule.h"

#include <atomic>
#include <system_error>
#include <utility>

#ifndef PAGE_LIBRARY_NAME
#define PAGE_LIBRARY_NAME L"Frollin"
#endif

namespace {

platform::ui::ResourceSet& PendingResources() {
    static platform::ui::ResourceSet resources{PAGE_LIBRARY_NAME, {}, {}, {}, {}};
    return resources;
}

// A picture of the library's own, named as the model names resource pictures.
platform::ui::Image ResourceImage(std::uint32_t id, int width, int height) {
    return platform::ui::Image{true, width, height, L"resource:" PAGE_LIBRARY_NAME L"/" + std::to_wstring(id)};
}

}  // namespace

namespace frollin {

TemplateRegistration::TemplateRegistration(platform::ui::DialogTemplate dialogTemplate) {
    const std::uint32_t id = dialogTemplate.id;
    PendingResources().dialogs[id] = std::move(dialogTemplate);
}

BitmapRegistration::BitmapRegistration(std::uint32_t id, int width, int height) {
    PendingResources().bitmaps[id] = ResourceImage(id, width, height);
}

IconRegistration::IconRegistration(std::uint32_t id, int width, int height, platform::ui::ImageLook look) {
    platform::ui::Image image = ResourceImage(id, width, height);
    image.look = look;
    PendingResources().icons[id] = std::move(image);
}

std::shared_ptr<const platform::ui::ResourceSet> FrollinResources() {
    static const auto resources = std::make_shared<const platform::ui::ResourceSet>(PendingResources());
    return resources;
}

ModuleScope::ModuleScope() : scope_(FrollinResources()) {}

struct WorkerRegistry::Worker {
    std::atomic<bool> finished{false};
    std::thread thread;
};

WorkerRegistry::WorkerRegistry() = default;

WorkerRegistry::~WorkerRegistry() { JoinAll(); }

bool WorkerRegistry::Start(std::function<void()> job) {
    ReapFinished();
    auto worker = std::make_unique<Worker>();
    Worker* raw = worker.get();
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        // The worker is listed before it runs, so JoinAll never misses it.
        worker->thread = std::thread([raw, job = std::move(job)] {
            job();
            raw->finished = true;
        });
    } catch (const std::system_error&) {
        return false;
    }
    workers_.push_back(std::move(worker));
    return true;
}

void WorkerRegistry::ReapFinished() {
    std::vector<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if ((*it)->finished) {
                finished.push_back(std::move(*it));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& worker : finished) worker->thread.join();
}

void WorkerRegistry::JoinAll() {
    std::vector<std::unique_ptr<Worker>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all.swap(workers_);
    }
    for (auto& worker : all) worker->thread.join();
}

std::size_t WorkerRegistry::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.size();
}

WorkerRegistry& LibraryWorkers() {
    static WorkerRegistry workers;
    return workers;
}

}  // namespace frollin
