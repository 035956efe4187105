// ScopeAction.h — what an action attaches to one opened scope.
#pragma once

#include <tralvo/TralvoExport.h>

#include <iosfwd>
#include <string>

namespace Tralvo400::Admin {

class Message;

/// Base of scope actions; every operation does nothing. A scope owns the scope action its
/// open record produced until its close record.
class TRALVO_API ScopeAction {
public:
    virtual ~ScopeAction();
    /// The base prints "ScopeAction".
    virtual void print(std::ostream& os) const;
    virtual void open(const Message& message);
    virtual void close(const Message& message);
    virtual void variable(const std::string& name, const std::string& value);
    virtual void argument(const std::string& name, const std::string& value);
    virtual void result(const std::string& text);
    virtual void error(const std::string& text);
};

}  // namespace Tralvo400::Admin
