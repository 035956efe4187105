// PemsaManager.h — the statistics bridge manager: instrumented scopes and their timings
// (internal).
//
// One manager per process, made and destroyed by library start-up. It reads the list files
// once, reports what they instrument, loads and unloads the outside statistics library for
// the start-up object of the bridge, and makes a statistics action for each scope the lists
// name. An action times its scope in the outside library against the thread's statistics
// record and hands it the scope's variables, arguments, result and error.
#pragma once

#include "PemsaBridge.h"

#include <tralvo/admin/ScopeAction.h>
#include <tralvo/pemsa/InstrumentationList.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tralvo400::Pemsa {

/// The statistics record of one instrumented scope.
class PemsaScopeAction : public Admin::ScopeAction {
public:
    /// Takes a reference on `record`, passes the thread's context variables when the record
    /// is first initialised, and starts the timing of `entry`.
    PemsaScopeAction(std::shared_ptr<Record> record, const InstrumentationEntry& entry,
                     const std::map<std::string, std::string>& contextVars);
    /// Ends the timing, or terminates it after an error or while an exception propagates.
    ~PemsaScopeAction() override;
    PemsaScopeAction(const PemsaScopeAction&) = delete;
    PemsaScopeAction& operator=(const PemsaScopeAction&) = delete;

    void print(std::ostream& os) const override;
    void variable(const std::string& name, const std::string& value) override;
    void argument(const std::string& name, const std::string& value) override;
    void result(const std::string& text) override;
    void error(const std::string& text) override;
    /// Kind 1 only: the 40 connection-id characters from position 404 of a reply of at least
    /// 444 characters go to the record; false for other kinds and shorter texts.
    bool outgoing_connection_ids(const std::string& hex);

    std::int64_t handle() const { return handle_; }
    int kind() const { return kind_; }
    bool failed() const { return error_; }

private:
    std::shared_ptr<Record> record_;
    std::int64_t handle_ = 0;
    bool error_ = false;
    int kind_ = 0;
};

/// The action table: list entries by scope name.
class PemsaAction {
public:
    static constexpr const char* kOperation = "Operation";

    explicit PemsaAction(std::shared_ptr<const InstrumentationList> list);
    virtual ~PemsaAction();
    /// The action of a scope named `scopeName` with `args`, or null when no list names it. An
    /// "Operation" argument with a value V makes the metric name "<name>|V".
    virtual std::unique_ptr<PemsaScopeAction> make(const std::string& scopeName,
                                                   const std::map<std::string, std::string>& args) const;
    /// An end of line, then each entry on its own line.
    virtual void print(std::ostream& os) const;
    const InstrumentationList& list() const { return *list_; }
    const std::shared_ptr<const InstrumentationList>& shared_list() const { return list_; }

private:
    std::shared_ptr<const InstrumentationList> list_;
};

class PemsaManager {
public:
    /// Loads the list files (`files`, by default those the settings choose) and reports them.
    explicit PemsaManager(std::string processName, const std::vector<std::string>& files = chosen_list_files());
    /// Releases the outside library when the manager still holds it.
    ~PemsaManager();
    PemsaManager(const PemsaManager&) = delete;
    PemsaManager& operator=(const PemsaManager&) = delete;

    /// Binds (`path`: an absolute path; empty: the library's own folder) and initialises the
    /// outside library when not yet done and reports the status; returns it.
    int load(const std::string& path = std::string());
    /// Ends the process registration and releases the library.
    void unload();
    /// The statistics action of a scope, or null.
    std::unique_ptr<PemsaScopeAction> make(const std::string& scopeName,
                                           const std::map<std::string, std::string>& args) const;
    /// The report of the loaded list files and the instrumented scopes.
    void list(std::ostream& os) const;
    /// The loaded list files, ";"-separated, in load order.
    const std::string& loaded() const { return action_.list().names(); }
    const std::string& process_name() const { return processName_; }
    const PemsaAction& action() const { return action_; }

private:
    std::string processName_;
    PemsaAction action_;
};

/// The status report text of a library state ("Tralvo::Admin: Pemsa Library " ...).
std::string status_text(int state);

/// The process's manager (null outside the library's start and stop).
PemsaManager* the_pemsa_manager();
/// Start-up makes the manager, shutdown destroys it.
void create_the_pemsa_manager(const std::string& processName,
                               const std::vector<std::string>& files = chosen_list_files());
void destroy_the_pemsa_manager();

/// The passport as the outside library reads it (empty without the library); a size the
/// library answers is bounded and never exceeded.
std::string read_passport(const std::string& passport);
/// One element of a passport: 1 transaction id, 2 root context id, 3 connection id, 4 counter.
std::string read_passport_element(const std::string& passport, int element);

}  // namespace Tralvo400::Pemsa
