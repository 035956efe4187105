#include <tralvo/context/ContextInfo.h>

namespace Tralvo400::Context {

namespace {
// The getters return references, so these empty values need static storage; a local one would
// dangle.
const ContextInfo::Map kNoEntries;
const std::string kNoText;
const Step kNoStep;
}  // namespace

ContextInfo::~ContextInfo() = default;
ContextUpdater::~ContextUpdater() = default;
DummyContextProps::~DummyContextProps() = default;
const ContextInfo::Map& DummyContextProps::vars() const { return kNoEntries; }
const ContextInfo::Map& DummyContextProps::settings() const { return kNoEntries; }
const Step& DummyContextProps::root() const { return kNoStep; }
const Step& DummyContextProps::caller() const { return kNoStep; }
const Step& DummyContextProps::callee() const { return kNoStep; }
const std::string& DummyContextProps::architect() const { return kNoText; }
const std::string& DummyContextProps::developer() const { return kNoText; }
const std::string& DummyContextProps::passport() const { return kNoText; }
const ScopeInfo& DummyContextProps::scope_info() const { return DummyScopeProps::instance(); }
void DummyContextProps::print(std::ostream&) const {}
// The false result tells the caller that the variable was not kept.
bool DummyContextProps::set_var(const std::string&, const std::string&) { return false; }

DummyContextProps& DummyContextProps::instance() {
    static DummyContextProps dummy;
    return dummy;
}

}  // namespace Tralvo400::Context
