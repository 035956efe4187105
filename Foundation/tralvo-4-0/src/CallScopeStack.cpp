/*
 * Keeps the open call scopes in order of opening and counts synchronous and asynchronous ones
 * separately. Pushes have to be matched by pops before the stack is destroyed. Misuse is reported
 * through Echo.
 */
#include "CallScopeStack.h"

#include "Echo.h"

namespace Tralvo400::Context {

CallScopeEntry::~CallScopeEntry() = default;

CallScopeStack::~CallScopeStack() {
    if (!entries_.empty()) Echo::assertion(__FILE__, __LINE__, "~CallScopeStack: empty ()");
}

void CallScopeStack::push(std::unique_ptr<CallScopeEntry> scoper, bool async) {
    entries_.push_back(Entry{std::move(scoper), async});
    ++(async ? async_ : sync_);
}

CallScopeEntry* CallScopeStack::top() const {
    if (entries_.empty()) {
        Echo::assertion(__FILE__, __LINE__, "CallScopeStack::top: !empty ()");
        return nullptr;
    }
    return entries_.back().scoper.get();
}

bool CallScopeStack::top_is_async() const { return !entries_.empty() && entries_.back().async; }

bool CallScopeStack::pop() {
    if (entries_.empty()) {
        Echo::assertion(__FILE__, __LINE__, "CallScopeStack::pop: !empty ()");
        return false;
    }
    // Read the flag first: pop_back destroys the entry. The count drops after the scoper's
    // destructor has run.
    const bool async = entries_.back().async;
    entries_.pop_back();
    --(async ? async_ : sync_);
    return true;
}

}  // namespace Tralvo400::Context
