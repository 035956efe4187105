// Data.h — the per-thread context record: device, call state, open scopes (internal).
//
// A thread's record is reached only through the library's thread-local slot and touched only
// by its thread, so nothing here is locked except the process-wide data-id counter.
#pragma once

#include "CallScopeStack.h"

#include <tralvo/context/ContextInfo.h>
#include <tralvo/interceptors/Call.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tralvo400::Admin {
class DeviceAdmin;
}

namespace Tralvo400::Pemsa {
class Record;
}

namespace Tralvo400::Context {

/// The caller and minor depth to put back when a pushed or saved step ends.
struct SavedStep {
    Step caller;
    std::uint32_t minor_depth = 0;
};

struct TickDepth {
    std::uint32_t tick = 0;
    std::uint32_t depth = 0;
};

class Data : public ContextInfo, public ContextUpdater {
public:
    /// Draws the next data id; the device is the main device.
    Data();
    ~Data() override;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    // The thread's device.
    Admin::DeviceAdmin* derod() const;
    /// Stores `admin`, or the main device object for null.
    void set_derod(Admin::DeviceAdmin* admin);

    // Call state.
    void set_root(const Step& step);
    void push_step(const Step& step, SavedStep& saved);
    void pop_step(const SavedStep& saved);
    void save_step(SavedStep& saved) const;
    void restore_step(const SavedStep& saved);
    void open_scope();
    /// At minor depth 0 reports "close_scope: minor_tick_depth.depth" and keeps the depth 0.
    void close_scope();
    StepId new_step_id();
    Step make_step(const StepName& name);
    /// Replaces the thread's Call wholesale; the minor tick and depth start again at 0.
    void install_call(const Interceptors::Call& call);

    /// Makes `scope` innermost and returns the one it replaces (null when none was open).
    const ScopeInfo* push_scope(const ScopeInfo* scope);
    /// Makes `previous` (what push_scope returned) innermost again.
    void pop_scope(const ScopeInfo* previous);

    std::int32_t data_id() const { return dataId_; }
    Interceptors::Call& call() { return call_; }
    const Interceptors::Call& call() const { return call_; }
    const TickDepth& minor_tick_depth() const { return minor_; }
    CallScopeStack& call_scopes() { return stack_; }
    /// True while the thread runs a device's scope notifications.
    bool& notifying() { return notifying_; }
    /// The guards (WithContext) holding the record, and whether one of them installed it: such
    /// a record goes when the last guard goes, in whatever order the guards end.
    int& guards() { return guards_; }
    /// Set when a call interceptor installed the record: the interceptor that empties the
    /// call-scope stack removes it again.
    bool& installed_by_interceptor() { return installedByInterceptor_; }
    /// After an asynchronous outgoing call: minor tick and depth 0, major tick + 2 (a step
    /// entered and left), major depth unchanged.
    void async_call_done();
    bool& installed_by_guard() { return installedByGuard_; }
    void set_architect(const std::string& name) { architect_ = name; }
    void set_developer(const std::string& name) { developer_ = name; }
    /// Always taken.
    bool set_var(const std::string& name, const std::string& value) override;
    void set_setting(const std::string& name, const std::string& value);
    /// Switches the thread to a new statistics record for `passport` (nothing when it is the
    /// current one); the old record lives on while scopes hold it.
    void set_passport(const std::string& passport);
    /// The thread's statistics record; null before a passport was set.
    const std::shared_ptr<Pemsa::Record>& statistics_record() const { return record_; }
    /// The thread's statistics record, made (with an empty passport) when it has none.
    const std::shared_ptr<Pemsa::Record>& statistics();

    // ContextInfo.
    const Map& vars() const override { return call_.vars; }
    const Map& settings() const override { return call_.settings; }
    bool is_valid() const override { return true; }
    std::uint32_t major_tick() const override { return call_.tick; }
    std::uint32_t major_depth() const override { return call_.depth; }
    std::uint32_t minor_tick() const override { return minor_.tick; }
    std::uint32_t minor_depth() const override { return minor_.depth; }
    const Step& root() const override { return call_.root; }
    const Step& caller() const override { return call_.caller; }
    const Step& callee() const override { return call_.callee; }
    const std::string& architect() const override { return architect_; }
    const std::string& developer() const override { return developer_; }
    const std::string& passport() const override;
    const ScopeInfo& scope_info() const override;
    void print(std::ostream& os) const override;

private:
    std::int32_t dataId_;
    std::int32_t stepCounter_ = 0;
    CallScopeStack stack_;
    Interceptors::Call call_;
    TickDepth minor_;
    bool notifying_ = false;
    int guards_ = 0;
    bool installedByGuard_ = false;
    bool installedByInterceptor_ = false;
    Admin::DeviceAdmin* derod_;
    const ScopeInfo* innermost_ = nullptr;
    std::string architect_;
    std::string developer_;
    std::shared_ptr<Pemsa::Record> record_;
};

/// The calling thread's record, or null.
Data* get_data();
/// The calling thread's record, made and installed when it has none (`owner` true exactly then).
Data* install_data(bool& owner);
/// With `owner`, deletes the thread's record and clears the slot (warns when there is none).
void uninstall_data(bool owner);
/// The record's device, or the main device object for null.
Admin::DeviceAdmin* get_derod(const Data* data);
/// The calling thread's id.
std::int32_t current_thread_id();

}  // namespace Tralvo400::Context
