// ArgProviders.h — where an action's raw argument texts come from: the bound argument values
// of its reference, plus the names the engine supplies itself ("$internal.contextType" and
// every special property, read through the formatter).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

/// Answers the raw text of an argument by name. No virtual destructor: providers are owned
/// through shared pointers made for their concrete class.
class IArgProvider {
public:
    /// The raw text, or null when the provider has no value for the name.
    virtual std::shared_ptr<std::wstring> GetArg(const std::wstring& name) = 0;

protected:
    ~IArgProvider() = default;
};

/// Which kind of context the arguments serve.
enum class ContextType : std::int32_t { ActionContext = 0, ProductContext = 1, UIContext = 2 };

/// "ActionContext", "ProductContext", "UIContext"; "*** Unrecognized ContextType ***" otherwise.
std::wstring ContextTypeToString(ContextType contextType);

/// A provider over a copy of the map whose keys are lower-cased (towlower); names are looked
/// up lower-cased, so InstallDir and INSTALLDIR are one argument. When two keys lower-case
/// alike, the later in map order wins.
std::shared_ptr<IArgProvider> CreateMapArgProvider(const std::map<std::wstring, std::wstring>& arguments);
/// The same over no arguments.
std::shared_ptr<IArgProvider> CreateEmptyArgProvider();

/// A provider that answers "$internal.contextType" (ASCII case ignored) with the context type's
/// text, any other name of two or more characters starting with "$" with "[" + name + "]" (the
/// special property, read by the formatter from the context's bank), and everything else from
/// `inner`.
std::shared_ptr<IArgProvider> CreateSequenceExecutorArgProvider(std::shared_ptr<IArgProvider> inner,
                                                                ContextType contextType);
