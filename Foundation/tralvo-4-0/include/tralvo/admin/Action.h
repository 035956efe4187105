// Action.h — the handle of the action a device runs for each written record.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/ScopeAction.h>

#include <iosfwd>
#include <memory>

namespace Tralvo400::Admin {

class Message;

class TRALVO_API Action {
public:
    /// An action, implemented by the library's users.
    class TRALVO_API Intf {
    public:
        virtual ~Intf();
        virtual void print(std::ostream& os) const = 0;
        /// A scope action for the message of a scope-open record, or none.
        virtual std::unique_ptr<ScopeAction> make(const Message& message) = 0;
        /// Called for the message of a plain record.
        virtual void handle(const Message& message) = 0;
    };

    /// No action.
    Action();
    explicit Action(std::shared_ptr<Intf> action);
    ~Action();

    bool installed() const { return action_ != nullptr; }
    /// The action's print, or "Nop" without one.
    void print(std::ostream& os) const;
    /// The action's scope action for a scope-open record; none without an action.
    std::unique_ptr<ScopeAction> make(const Message& message) const;
    /// Passes a plain record to the action; nothing without one.
    void handle(const Message& message) const;

private:
    std::shared_ptr<Intf> action_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const Action& a);

}  // namespace Tralvo400::Admin
