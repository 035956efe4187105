// DynamicSpecialPropertyBank.h — the read-only bank that answers "$env$" + variable name
// with the current value of a process environment variable, read at every lookup.
//
// Names are compared without regard to case, as on Windows. A variable that is not set
// gives no property (never its own name); a variable set to "" gives an empty value.
// Writes are refused with an Error line and store nothing.
#pragma once

#include <memory>

class IPropertyBank;

/// A new environment bank.
std::shared_ptr<IPropertyBank> CreateDynamicSpecialPropertyBank();
