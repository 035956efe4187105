// CallInfo.h — the value of a call scope: one incoming or outgoing remote call.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/context/Step.h>
#include <tralvo/simpletime/PhysicalTime.h>

#include <iosfwd>

namespace Tralvo400::Scope {
class ScopeBase;
}

namespace Tralvo400::Context {

class TRALVO_API CallInfo {
public:
    /// Starts now, with an empty callee.
    explicit CallInfo(bool outgoing = false, const Step& caller = Step(), bool noResponse = false);

    /// The call scope's name.
    void print_open(std::ostream& os, const Scope::ScopeBase& scope) const;
    /// "START"|"END" " " "OUTGOING"|"INCOMING" " CALL " name [" (NO RESPONSE)"]
    /// [" SPENT [" time "]" when closing] [" FROM [" caller "]"] [" TO [" callee "]"]. An incoming
    /// call opening with an empty callee takes the thread's callee first.
    void print_close(std::ostream& os, const Scope::ScopeBase& scope, bool open) const;

    bool outgoing() const { return outgoing_; }
    const Step& caller() const { return caller_; }
    const Step& callee() const { return callee_; }
    void callee(const Step& step) { callee_ = step; }
    bool no_response() const { return noResponse_; }
    void no_response(bool on) { noResponse_ = on; }
    const SimpleTime400::PhysicalTime& start() const { return start_; }

private:
    bool outgoing_;
    Step caller_;
    mutable Step callee_;
    bool noResponse_;
    SimpleTime400::PhysicalTime start_;
};

}  // namespace Tralvo400::Context
