// Drevan.h — the Perl action executor class, its provider (the interpreter pool) and the slots.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace drevan {

/// One interpreter slot of the pool. Made by create(); the interpreter is freed with the slot.
class Impl {
public:
    /// Makes an interpreter for the engine folder text `engineFolder`, logging the folders it
    /// adds to Perl's @INC. The slot is usable only when status() is 0.
    static std::unique_ptr<Impl> create(const std::wstring& engineFolder);
    /// An empty slot (no interpreter, unusable); create() makes usable ones.
    Impl() = default;
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::int32_t status() const { return status_; }

    /// Runs one action on this slot's interpreter (the caller holds the slot busy).
    std::int32_t run(const std::shared_ptr<IActionContext>& context, const std::shared_ptr<IActionExecuteData>& data);

    /// True while an action runs here; read and written only under the provider's lock.
    bool busy = false;

private:
    void* previous_ = nullptr;     ///< the interpreter current when the slot was made
    void* interpreter_ = nullptr;  ///< ours
    std::int32_t status_ = 1;      ///< written by the bridge; not 0 right after creation: unusable
    /// Host paths of the scripts this slot ran, kept only for scripts that existed when mapped
    /// (a script put in place later is still looked for). Used only by the slot's one run.
    std::map<std::wstring, std::string> hostScripts_;

    std::string hostScript(const std::wstring& scriptPath);
};

}  // namespace drevan

/// Runs actions of source type "perl"; one instance per process (GetDrevan).
class Drevan final : public IActionExecutor {
public:
    /// The engine folder text and the pool of interpreters, which only grows.
    class ImplProvider {
    public:
        explicit ImplProvider(std::wstring engineFolder) : engineFolder_(std::move(engineFolder)) {}

        /// Runs the action on the first free slot, making a slot when none is free; 1 (nothing
        /// logged) when a new interpreter is not usable. The slot is free again when the run ends,
        /// also by an exception.
        std::int32_t run(const std::shared_ptr<IActionContext>& context, const std::shared_ptr<IActionExecuteData>& data);

        /// The number of interpreters made and kept so far.
        std::size_t size() const;

        const std::wstring& engineFolder() const { return engineFolder_; }

    private:
        std::wstring engineFolder_;
        mutable std::mutex lock_;  ///< guards every scan and insertion and the slots' busy flags
        std::vector<std::shared_ptr<drevan::Impl>> slots_;
    };

    explicit Drevan(std::wstring engineFolder) : provider_(std::make_shared<ImplProvider>(std::move(engineFolder))) {}

    /// 0 success, 1 failed, 2 rollback, 3 unsupported type. Exceptions of the context's own
    /// operations called by the executor pass through (the slot is freed first).
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override {
        return provider_->run(context, data);
    }

    const ImplProvider& provider() const { return *provider_; }

private:
    std::shared_ptr<ImplProvider> provider_;
};
