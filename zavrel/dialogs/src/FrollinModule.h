// FrollinModule.h — the library as a whole: its application object, its resources (dialog
// templates and bitmaps as data, contributed by the files that use them), the switch to them
// that every exported entry makes, and the registry that keeps every disk-costing worker from
// outliving the library.
#pragma once

#include <platform/PageResources.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// The library's application object: one per library, made when the library loads, with no
/// state of its own.
class COxbelApp {
public:
    /// The default initialisation; always true.
    bool InitInstance();
};

namespace frollin {

/// Adds a dialog template to the library's resources; made as a namespace-scope object in the
/// file of the page that uses the template, so the set is complete before any entry runs.
struct TemplateRegistration {
    explicit TemplateRegistration(platform::ui::DialogTemplate dialogTemplate);
};
/// Adds a bitmap (its id and size) to the library's resources, in the same way.
struct BitmapRegistration {
    BitmapRegistration(std::uint32_t id, int width, int height);
};
/// Adds an icon (its id, the size the library's pages show it at, and what it looks like) to the
/// library's resources, in the same way. The model keeps one picture per icon id.
struct IconRegistration {
    IconRegistration(std::uint32_t id, int width, int height,
                     platform::ui::ImageLook look = platform::ui::ImageLook::None);
};

/// The library's resources, built on first use from every registration.
std::shared_ptr<const platform::ui::ResourceSet> FrollinResources();

/// Switches the calling thread to the library's resources for its lifetime; every exported
/// entry opens with one.
class ModuleScope {
public:
    ModuleScope();

private:
    platform::ui::ModuleStateScope scope_;
};

/// The short-lived worker threads of the library. Each runs one job; a finished worker is
/// joined when the next one starts, and every one left is joined when the registry goes (at the
/// latest when the library is unloaded), so no worker runs code of an unloaded library.
class WorkerRegistry {
public:
    WorkerRegistry();
    /// Joins every worker.
    ~WorkerRegistry();
    WorkerRegistry(const WorkerRegistry&) = delete;
    WorkerRegistry& operator=(const WorkerRegistry&) = delete;

    /// Starts a worker running `job`; false when the thread could not be started.
    [[nodiscard]] bool Start(std::function<void()> job);
    /// Joins every worker started so far.
    void JoinAll();
    /// Workers started and not yet joined.
    std::size_t Count() const;

private:
    struct Worker;
    void ReapFinished();

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

/// The library's one registry.
WorkerRegistry& LibraryWorkers();

}  // namespace frollin
