// WithStep.h — enters the workflow step a scope description names, and leaves it again.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/scope/WithDevice.h>

#include <memory>

namespace Tralvo400::Context {
struct SavedStep;
}

namespace Tralvo400::Scope {

class Builder;

class TRALVO_API WithStep : public WithDevice {
public:
    /// Enters the step of `description` (none: no step) on the device of `builder`. A
    /// description carrying a non-empty Call installs it on the thread first.
    WithStep(const Builder& builder, const Builder* description);
    ~WithStep() override;

    bool pushes() const { return pushes_; }
    bool saves() const { return saves_; }
    /// For an asynchronous scope: "Scope SAVE STEP", right after the scope opens.
    void save_step();
    /// "Scope RESTORE STEP", right before the asynchronous scope closes.
    void restore_step();

private:
    bool pushes_ = false;
    bool saves_ = false;
    std::unique_ptr<Context::SavedStep> saved_;
};

}  // namespace Tralvo400::Scope
