/*
 * Null-object side of the scope information: a scope that has nothing to report still hands out
 * valid references to shared empty values, so callers need no null checks.
 */
#include <tralvo/context/ScopeInfo.h>

namespace Tralvo400::Context {

namespace {
// Returned by reference, so these must outlive the calls that hand them out.
const ScopeInfo::Map kNoEntries;
const std::string kNoText;
}  // namespace

ScopeInfo::~ScopeInfo() = default;
bool ScopeInfo::update_pemsa_record_outgoing_connection_ids(const std::string&) const { return false; }
DummyScopeProps::~DummyScopeProps() = default;
const ScopeInfo::Map& DummyScopeProps::scope_vars() const { return kNoEntries; }
const ScopeInfo::Map& DummyScopeProps::scope_args() const { return kNoEntries; }
const std::string& DummyScopeProps::scope_result() const { return kNoText; }
const std::string& DummyScopeProps::scope_error() const { return kNoText; }
const ScopeInfo::Map& DummyScopeProps::scope_settings() const { return kNoEntries; }
// Reports success although nothing is stored; scope_settings() stays empty afterwards.
bool DummyScopeProps::set_scope_setting(const std::string&, const std::string&) { return true; }
const std::string& DummyScopeProps::title() const { return kNoText; }
void DummyScopeProps::print(std::ostream&) const {}

DummyScopeProps& DummyScopeProps::instance() {
    static DummyScopeProps dummy;
    return dummy;
}

}  // namespace Tralvo400::Context
