// ActionContexts.h — the engine's plain action context, for an action that runs outside a
// product sequence (DU actions, the driver's agent check).
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <memory>
#include <string>

class IArgProvider;
class IMessageDialogProvider;
class IProgressMonitor;
class IPropertyAttributeProvider;
class IPropertyBank;
class IPropertyResolver;

/// A context that reads arguments through `argProvider` and the raw-argument formatter in
/// `scope` (each argument formatted once, then cached), writes properties into `bank` under
/// the id qualified in `scope`, forwards log lines to `logger` and reports cancellation from
/// `progressMonitor` (may be null: never canceled). A user error an action raises is logged at
/// Error and, when `messageDialogs` is set, shown through it. The context is also an
/// IUserErrorHandler, and an ISecretValues that answers the values in `bank` of the properties
/// `attributes` declares hidden or whose names say password (without `attributes`, the latter
/// only).
std::shared_ptr<IActionContext> CreateDefaultActionContext(std::shared_ptr<IPropertyBank> bank,
                                                           std::shared_ptr<IArgProvider> argProvider,
                                                           std::shared_ptr<ILogger> logger,
                                                           std::shared_ptr<IPropertyResolver> resolver,
                                                           const std::wstring& scope,
                                                           std::shared_ptr<IProgressMonitor> progressMonitor,
                                                           std::shared_ptr<IMessageDialogProvider> messageDialogs = nullptr,
                                                           std::shared_ptr<IPropertyAttributeProvider> attributes = nullptr);
