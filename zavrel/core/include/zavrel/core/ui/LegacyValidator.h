// LegacyValidator.h — the validators that old-style page declarations carry: the dispatch
// entry every validator library of that kind exports, the validator over it, the loader of
// stand-alone page files and the required-property check.
//
// Error contract: a validator whose library folder is unset, whose library or dispatch entry
// cannot be bound, whose check crashed or that answers an unknown code fails, and it fails
// blocking whatever severity it declares: it never lets a page through. Such a fault is logged
// at Error and told once through the message dialog provider when one is given (a silent
// provider only logs, so a silent run never waits for a box).
#pragma once

#include <zavrel/core/model/IDialogDeclaration.h>
#include <zavrel/core/ui/ValidatorBank.h>

#include <memory>
#include <string>

class IMessageDialogProvider;
class IPropertyProvider;

/// The name of the dispatch entry of a validator library.
inline constexpr const wchar_t* kValidatorsDispatchName = L"ValidatorsDispatch";

/// The dispatch entry as the engine calls it: the check's function name, its checking property
/// and its argument text, the page's property provider (the callee releases its copy) and the
/// validator's output text, which the callee may fill. Answers 0 pass, 1 fail, 3 the check
/// crashed; any other value names no check the library knows.
using ValidatorsDispatchFunction = int (*)(const std::wstring& functionName, const std::wstring& checkingProperty,
                                           const std::wstring& arguments, std::shared_ptr<IPropertyProvider> provider,
                                           std::wstring* output);

/// A validator over a validator element of a page declaration. `provider` is read for
/// "$ui.binary.dir" and the checking property and handed to the dispatch entry; the library
/// is "$ui.binary.dir" followed by the element's library name and ".dll". `messages` (may be
/// null) is told about faults (see above). Severity: 2 for "block", 1 for "warn", else 0.
/// Its message is the element's error message with every "[$validator.output]" replaced by the
/// output of the last call.
std::shared_ptr<IValidator> CreateValidator(std::shared_ptr<InstallModel::IValidatorData> data,
                                            std::shared_ptr<IPropertyProvider> provider,
                                            std::shared_ptr<IMessageDialogProvider> messages = nullptr);

/// Reads a stand-alone page file (root "dialog") as a page declaration whose source DU is an
/// empty DU id; null (after the XML loader's report) when the file cannot be read or parsed.
std::shared_ptr<InstallModel::IDialogDeclaration> LoadDialogDeclarationFile(const std::wstring& path);

/// False when `value` is not empty; otherwise logs "Property: [<name>] needs to be set..." at
/// Error and returns true.
[[nodiscard]] bool RequirePropertySet(const std::wstring& name, const std::wstring& value);
