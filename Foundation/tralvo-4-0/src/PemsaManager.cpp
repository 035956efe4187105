/*
 * Times instrumented scopes in the outside statistics library. The manager reads the list files
 * once while it is built, installs the list and reports it. After that a scope name is looked up
 * in the list, and a match yields an action that starts a timing on the thread's statistics record
 * when made and ends it when destroyed. The manager is reached through an atomic pointer, set
 * after construction and cleared before destruction. Passport reads go straight to the loader's
 * entry points and need no manager.
 */
#include "PemsaManager.h"

#include "Data.h"
#include "Echo.h"
#include "PemsaText.h"

#include <tralvo/Logger.h>

#include <atomic>
#include <exception>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace Tralvo400::Pemsa {

namespace {

/// The owner of the manager; never destroyed itself, so no exit-time destructor order can
/// free the manager twice (library shutdown may run from another module's static destructor).
std::unique_ptr<PemsaManager>& owned() {
    static auto* holder = new std::unique_ptr<PemsaManager>;
    return *holder;
}
std::atomic<PemsaManager*> g_manager{nullptr};

/// A passport or element of at most this many UTF-16 units is read; a larger answer reads as
/// empty (the library's own texts are far shorter).
constexpr int kMaxPassportUnits = 64 * 1024;

std::shared_ptr<const InstrumentationList> load_lists(const std::vector<std::string>& files) {
    auto list = std::make_shared<InstrumentationList>();
    // The result of a load is dropped, so one that reports failure does not keep the files after
    // it from being read.
    for (const std::string& f : files) (void)list->load(f);
    return list;
}

// Calls `ask` twice: first without a buffer to learn the length, then with room for the text and a
// closing zero. For an answer of 5 the buffer has 6 units, and 6 is the size passed. A throw in
// either call reads as empty.
template <class Ask>
std::string read_sized(Ask&& ask) {
    int needed = 0;
    try {
        needed = ask(nullptr, 0);
    } catch (...) {
        return {};
    }
    // Besides bounding the allocation, the limit keeps needed + 1 within int: 65536 is still read,
    // 65537 gives an empty text.
    if (needed <= 0 || needed > kMaxPassportUnits) return {};
    std::vector<PemsaChar> buffer(static_cast<std::size_t>(needed) + 1, 0);
    try {
        (void)ask(buffer.data(), needed + 1);
    } catch (...) {
        return {};
    }
    buffer.back() = 0;  // whatever the library wrote, the text ends inside the buffer
    std::size_t units = 0;
    while (units < buffer.size() && buffer[units] != 0) ++units;
    return PemsaText::to_utf8(buffer.data(), units);
}

}  // namespace

// ---- PemsaScopeAction ----

PemsaScopeAction::PemsaScopeAction(std::shared_ptr<Record> record, const InstrumentationEntry& entry,
                                   const std::map<std::string, std::string>& contextVars)
    : record_(std::move(record)), kind_(entry.kind) {
    // Must be taken before start_timing, which can initialise the record's context. The flag's
    // change from false to true marks the scope that did so, and only that scope passes the
    // context variables on.
    const bool wasInitialised = record_->context_initialised();
    handle_ = record_->start_timing(entry.metric_prefix, entry.metric_name, static_cast<std::int16_t>(entry.level));
    if (!wasInitialised && record_->context_initialised()) {
        for (const auto& [name, value] : contextVars) {
            if (name == "USER") record_->append_user(value);
            else record_->append_context_info(name, value);
        }
    }
    const Loader* l = loader();
    if ((l == nullptr || l->entries().Pemsa_startTimingEx == nullptr) && status() != 4) {
        XL.as_assert(EventInfo::Always).logger(FeatureAdmin)
            << "Tralvo::Admin: Pemsa Library is not initialized. The statistics data of the scope '"
            << Echo::escaped(entry.scope_name) << "' is lost.";
    }
}

PemsaScopeAction::~PemsaScopeAction() {
    try {
        // An exception leaving the scope is still in flight here, so the timing is terminated even
        // if error() was not called. Nothing may escape this destructor, since that would end the
        // process.
        record_->end_timing(handle_, error_ || std::uncaught_exceptions() > 0);
    } catch (...) {
    }
}

void PemsaScopeAction::print(std::ostream& os) const { os << "PemsaScopeAction"; }

void PemsaScopeAction::variable(const std::string& name, const std::string& value) {
    record_->append_info(handle_, name, value);
}

void PemsaScopeAction::argument(const std::string& name, const std::string& value) {
    record_->append_parameter(handle_, name, value);
}

void PemsaScopeAction::result(const std::string& text) { record_->append_return(handle_, text); }

void PemsaScopeAction::error(const std::string& text) {
    // Set before the record call, so the timing ends as failed even if handing over the text
    // throws.
    error_ = true;
    record_->append_exception(handle_, text);
}

bool PemsaScopeAction::outgoing_connection_ids(const std::string& hex) {
    if (kind_ != 1) return false;
    return record_->append_outgoing_connection_ids(handle_, hex);
}

// ---- PemsaAction ----

PemsaAction::PemsaAction(std::shared_ptr<const InstrumentationList> list) : list_(std::move(list)) {}
PemsaAction::~PemsaAction() = default;

std::unique_ptr<PemsaScopeAction> PemsaAction::make(const std::string& scopeName,
                                                    const std::map<std::string, std::string>& args) const {
    const InstrumentationEntry* found = list_->find(scopeName);
    if (found == nullptr) return nullptr;
    // A copy, because the list is shared and const while the metric name may grow: "Load" with the
    // Operation argument "Save" becomes "Load|Save". A missing or empty argument leaves it
    // unchanged.
    InstrumentationEntry entry = *found;
    const auto op = args.find(kOperation);
    if (op != args.end() && !op->second.empty()) entry.metric_name += "|" + op->second;
    Context::Data* data = Context::get_data();
    if (data == nullptr) return nullptr;  // a scope always has its thread's context
    return std::make_unique<PemsaScopeAction>(data->statistics(), entry, data->vars());
}

void PemsaAction::print(std::ostream& os) const {
    os << '\n';
    bool first = true;
    for (const InstrumentationEntry* e : list_->sorted()) {
        if (!first) os << '\n';
        first = false;
        e->print(os);
    }
}

// ---- PemsaManager ----

PemsaManager::PemsaManager(std::string processName, const std::vector<std::string>& files)
    : processName_(std::move(processName)), action_(load_lists(files)) {
    install_list(action_.shared_list());
    std::ostringstream report;
    list(report);
    M.logger(FeatureAdmin) << report.str();
    if (Echo::info_flag()) Echo::info(report.str());
}

PemsaManager::~PemsaManager() {
    install_list(nullptr);
    if (loader() != nullptr) stop();
}

int PemsaManager::load(const std::string& path) {
    // Both values are sampled first because start() can change them. The state is reported when
    // there was no loader before, or when status 0 turns into another; a repeated call that finds
    // status 4 stays silent.
    const bool had = loader() != nullptr;
    const int before = status();
    const int state = start(path);
    if (!had || (before == 0 && state != 0)) {
        const std::string text = status_text(state);
        const bool bad = state != 0 && state != 4;
        (bad ? M.as_assert(EventInfo::Always) : M).logger(FeatureAdmin) << text;
        Echo::info(text);
    }
    return state;
}

void PemsaManager::unload() { stop(); }

std::unique_ptr<PemsaScopeAction> PemsaManager::make(const std::string& scopeName,
                                                     const std::map<std::string, std::string>& args) const {
    return action_.make(scopeName, args);
}

void PemsaManager::list(std::ostream& os) const {
    os << "Tralvo::Admin: PemsaManager ";
    if (loaded().empty()) os << "loaded no LST files.";
    else os << "loaded the following LST file(s): '" << Echo::escaped(loaded()) << "'.";
    // No end of line follows the rule, because both branches below begin with their own.
    os << "\nScope Name (Metric Prefix, Metric Name, [Pemsa Instrumentation Level])\n" << std::string(64, '=');
    if (action_.list().size() == 0) os << "\n<Found no scopes to be instrumented>";
    else action_.print(os);
}

std::string status_text(int state) {
    std::string text = "Tralvo::Admin: Pemsa Library ";
    switch (state) {
        case 0: return text + "is dynamically loaded.";
        case 1: return text + "binary is not found.";
        case 2: return text + "has missing functions.";
        case 3: return text + "failed to initialize.";
        case 4: return text + "is initialized successfully.";
        // Status -1, set after shutdown, also ends up here.
        default: return text + "status unknown";
    }
}

PemsaManager* the_pemsa_manager() { return g_manager.load(std::memory_order_acquire); }

void create_the_pemsa_manager(const std::string& processName, const std::vector<std::string>& files) {
    // A second call keeps the existing manager and ignores its own arguments. No lock is taken, so
    // creation and destruction must not overlap.
    if (the_pemsa_manager() != nullptr) return;
    owned() = std::make_unique<PemsaManager>(processName, files);
    // Published only once fully built; a constructor that throws leaves the pointer null.
    g_manager.store(owned().get(), std::memory_order_release);
}

void destroy_the_pemsa_manager() {
    // Withdrawn first, so that a caller asking during destruction gets null. Callers that already
    // hold the pointer must be done with it by now.
    g_manager.store(nullptr, std::memory_order_release);
    owned().reset();
}

std::string read_passport(const std::string& passport) {
    const Loader* l = loader();
    if (l == nullptr || l->entries().Pemsa_getPassport2 == nullptr) return {};
    // Holds the escaped UTF-16 form and must outlive both calls that read_sized makes.
    const PemsaText p(passport);
    const auto entry = l->entries().Pemsa_getPassport2;
    return read_sized([&](PemsaChar* buffer, int size) { return entry(p.c_str(), buffer, size); });
}

std::string read_passport_element(const std::string& passport, int element) {
    const Loader* l = loader();
    if (l == nullptr || l->entries().Pemsa_getPassportElement2 == nullptr) return {};
    const PemsaText p(passport);
    const auto entry = l->entries().Pemsa_getPassportElement2;
    // The element number goes to the library unchecked; an answer of zero or less reads as empty.
    return read_sized([&](PemsaChar* buffer, int size) { return entry(p.c_str(), element, buffer, size); });
}

}  // namespace Tralvo400::Pemsa
