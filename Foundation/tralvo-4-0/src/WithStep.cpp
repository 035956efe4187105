/*
 * Makes a builder's step the thread's current one for the guard's lifetime. The constructor
 * installs a received call first, then sets the step as root or pushes it; the destructor undoes
 * just that choice. Async descriptions push nothing and use save_step() and restore_step()
 * instead.
 */
#include <tralvo/scope/WithStep.h>

#include "Data.h"
#include "Echo.h"

#include <tralvo/scope/Builder.h>

#include <sstream>

namespace Tralvo400::Scope {

namespace {
std::string step_line(const char* what, const Context::StepName& name) {
    std::ostringstream text;
    text << what << name << ']';
    return text.str();
}
}  // namespace

WithStep::WithStep(const Builder& builder, const Builder* description) : WithDevice(builder.device()) {
    if (description != nullptr) {
        pushes_ = !description->async() && !description->step().empty();
        saves_ = description->async();
        if (!description->call().empty()) {
            // A received Call replaces the thread's wholesale (passport included).
            data_->install_call(description->call());
            data_->set_passport(description->call().passport);
        }
    }
    if (!pushes_) return;
    const Context::StepName& name = description->step();
    // A null saved_ records that this guard set the root; the destructor relies on it to choose
    // between clearing the root and popping.
    if (data_->root().empty()) {
        Echo::info(step_line("Scope SET ROOT STEP = [", name));
        saved_.reset();
        data_->set_root(data_->make_step(name));
    } else {
        Echo::info(step_line("Scope PUSH STEP = [", name));
        // Filled by push_step() and handed back to pop_step() on destruction.
        saved_ = std::make_unique<Context::SavedStep>();
        data_->push_step(data_->make_step(name), *saved_);
    }
}

WithStep::~WithStep() {
    if (!pushes_) return;
    if (saved_) {
        Echo::info("Scope POP STEP");
        data_->pop_step(*saved_);
    } else {
        Echo::info("Scope POP ROOT");
        data_->set_root(Context::Step());
    }
}

void WithStep::save_step() {
    Echo::info("Scope SAVE STEP");
    saved_ = std::make_unique<Context::SavedStep>();
    data_->save_step(*saved_);
}

void WithStep::restore_step() {
    // Without an earlier save there is nothing to put back.
    if (!saved_) return;
    Echo::info("Scope RESTORE STEP");
    data_->restore_step(*saved_);
}

}  // namespace Tralvo400::Scope
