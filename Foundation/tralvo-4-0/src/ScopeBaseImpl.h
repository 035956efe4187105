// ScopeBaseImpl.h — the state and behaviour behind a ScopeBase (internal).
//
// Made from a copy of the scope's builder: enters the builder's step, links into the thread's
// scope chain and snapshots the thread's ticks and depths. Its owner's policy opens and closes
// it; destruction unlinks it (reporting scopes closed out of order), ends its statistics
// action and notification sink, and leaves the step.
#pragma once

#include "Notify.h"
#include "PemsaManager.h"

#include <tralvo/context/ScopeInfo.h>
#include <tralvo/scope/Builder.h>
#include <tralvo/scope/Scope.h>
#include <tralvo/scope/WithStep.h>

#include <memory>
#include <string>

namespace Tralvo400::Scope {

class ScopeBaseImpl : public Context::ScopeInfo {
public:
    ScopeBaseImpl(const Builder& builder, ScopeBase* owner);
    ~ScopeBaseImpl() override;

    void open_or_close(const ScopeBase::PolicyIntf& policy, bool open);

    bool set_var(const std::string& name, const std::string& value);
    bool set_arg(const std::string& name, const std::string& value);
    bool set_result(const std::string& text);
    bool set_error(const std::string& text);
    bool update_outgoing_connection_ids(const std::string& hex);
    bool written() const { return written_; }
    const std::string& name() const { return props_.name(); }

    // ScopeInfo.
    const Map& scope_vars() const override { return props_.vars(); }
    const Map& scope_args() const override { return props_.args(); }
    const std::string& scope_result() const override { return props_.result(); }
    const std::string& scope_error() const override { return props_.error(); }
    const Map& scope_settings() const override { return settings_; }
    bool set_scope_setting(const std::string& name, const std::string& value) override;
    bool is_valid() const override { return true; }
    const ScopeInfo& previous_scope_info() const override;
    std::uint32_t major_tick() const override { return majorTick_; }
    std::uint32_t major_depth() const override { return majorDepth_; }
    std::uint32_t minor_tick() const override { return minorTick_; }
    std::uint32_t minor_depth() const override { return minorDepth_; }
    std::uint32_t depth() const override { return depth_; }
    const EventInfo* event_info() const override { return &props_.event(); }
    const std::string& title() const override { return props_.name(); }
    void print(std::ostream& os) const override;
    bool update_pemsa_record_outgoing_connection_ids(const std::string& hex) const override;

private:
    /// "Result", "Args", "Vars", "Settings" and an "Error=" line.
    void print_details(std::ostream& os) const;
    void pop_scope();
    void report_out_of_order() const;

    Builder props_;
    Map settings_;
    WithStep step_;
    ScopeBase* owner_;
    Notify::Holder sink_;
    std::unique_ptr<Pemsa::PemsaScopeAction> statistics_;
    bool written_ = false;
    const ScopeInfo* previous_ = nullptr;
    std::uint32_t majorTick_ = 0;
    std::uint32_t majorDepth_ = 0;
    std::uint32_t minorTick_ = 0;
    std::uint32_t minorDepth_ = 0;
    std::uint32_t depth_ = 0;
    /// The context's architect and developer to put back, when the scope replaced them.
    bool replacedArchitect_ = false;
    bool replacedDeveloper_ = false;
    std::string keptArchitect_;
    std::string keptDeveloper_;
};

}  // namespace Tralvo400::Scope
