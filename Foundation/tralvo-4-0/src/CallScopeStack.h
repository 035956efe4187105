// CallScopeStack.h — the open call scopes of one thread, newest last (internal).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tralvo400::Context {

/// An open call scope kept on the stack; the call interceptors derive their scopers from it.
class CallScopeEntry {
public:
    virtual ~CallScopeEntry();
};

class CallScopeStack {
public:
    CallScopeStack() = default;
    /// Reports "~CallScopeStack: empty ()" when scopes are still open.
    ~CallScopeStack();
    CallScopeStack(const CallScopeStack&) = delete;
    CallScopeStack& operator=(const CallScopeStack&) = delete;

    void push(std::unique_ptr<CallScopeEntry> scoper, bool async);
    /// The newest entry; requires a non-empty stack (reports "CallScopeStack::top: !empty ()"
    /// and answers null otherwise).
    CallScopeEntry* top() const;
    /// Whether the newest entry is asynchronous (false on an empty stack).
    bool top_is_async() const;
    /// Removes and destroys the newest entry; on an empty stack reports
    /// "CallScopeStack::pop: !empty ()" and returns false.
    bool pop();
    std::uint16_t sync_count() const { return sync_; }
    std::uint16_t async_count() const { return async_; }
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        std::unique_ptr<CallScopeEntry> scoper;
        bool async;
    };
    std::vector<Entry> entries_;
    std::uint16_t sync_ = 0;
    std::uint16_t async_ = 0;
};

}  // namespace Tralvo400::Context
