// ValidatorRefs.h — running the validators that a wizard page's references name: which ones a
// page runs, how each is bound to its declaration, loaded, called and defaulted, and how the
// list of results is built and its messages formatted.
//
// Error contract: a validator that cannot be run — its declaration is missing, its source type
// is not "sharedlib", its library or entry point cannot be bound, or it answers a code other
// than 0 and 1 — fails blocking: it never lets a page through. The fault is logged at Error
// and told once through the message dialog provider when one is given (a silent provider only
// logs, so a silent run never waits for a box). Its result carries the error message of the
// reference or the declaration, else the fault's own text. A page reference whose page has no
// declaration is a fatal assertion.
#pragma once

#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/seed/IDialogRef2.h>
#include <zavrel/core/seed/IValidatorDeclaration.h>
#include <zavrel/core/validation/ValidatorResult.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class IMessageDialogProvider;
class IPropertyBank;
class IPropertyResolver;

using ValidatorResultList = std::vector<ValidatorResult>;

/// The validator references a page runs: none when its "validate" is "false"; else the
/// reference's own list when it has one; else its declaration's list (the declaration must
/// exist: fatal assertion "Unable to find dialogDeclaration for <id>").
std::shared_ptr<InstallModel::ValidatorRefList> GetValidatorRefs(
    const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
    const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations);

/// Runs the references in order and stops after the first blocking failure, which is the last
/// result of the list. Never null.
std::shared_ptr<ValidatorResultList> RunValidatorRefs(
    const InstallModel::ValidatorRefList& references,
    const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& declarations,
    const std::shared_ptr<IPropertyBank>& view, const std::shared_ptr<IPropertyResolver>& resolver,
    const std::shared_ptr<IMessageDialogProvider>& messages = nullptr);

/// Runs every reference in order. Never null.
std::shared_ptr<ValidatorResultList> RunAllValidatorRefs(
    const InstallModel::ValidatorRefList& references,
    const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& declarations,
    const std::shared_ptr<IPropertyBank>& view, const std::shared_ptr<IPropertyResolver>& resolver,
    const std::shared_ptr<IMessageDialogProvider>& messages = nullptr);

/// Runs one reference: binds its arguments to its declaration, makes its context over `view`
/// and `resolver` and calls the validator.
ValidatorResult RunValidatorRef(const std::shared_ptr<InstallModel::IValidatorRef>& reference,
                                const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& declarations,
                                const std::shared_ptr<IPropertyBank>& view,
                                const std::shared_ptr<IPropertyResolver>& resolver,
                                const std::shared_ptr<IMessageDialogProvider>& messages = nullptr);

/// Calls the declaration's entry point in "$ui.binary.dir" (read from `view`) followed by the
/// library name, and gives a failure without severity or message the reference's, else the
/// declaration's.
ValidatorResult CallValidator(const std::shared_ptr<InstallModel::IValidatorRef>& reference,
                              const std::shared_ptr<InstallModel::IValidatorDeclaration>& declaration,
                              const std::shared_ptr<IValidatorContext>& context,
                              const std::shared_ptr<IPropertyBank>& view,
                              const std::shared_ptr<IMessageDialogProvider>& messages = nullptr);

/// The reference's arguments by name, completed by the defaults of the declared parameters it
/// does not give. A parameter without value or default is left out ("No value or default for
/// argument: <name>"); an argument that no parameter declares stays ("Extra arg found: <name>").
/// Names compare exactly.
std::shared_ptr<std::map<std::wstring, std::wstring>> BindValidatorArguments(
    const std::shared_ptr<InstallModel::IValidatorRef>& reference,
    const std::shared_ptr<InstallModel::IValidatorDeclaration>& declaration);

/// The text with each backslash-n pair turned into a line end (CR LF) and, when the result has
/// message arguments, each "[$validator.output]" replaced by the first of them.
std::wstring FormatValidationMessage(const std::wstring& message, const ValidatorResult& result);

/// The context a validator reads its arguments from: names starting with "$" are answered as
/// special properties ("$internal.contextType" gives "ProductContext"), other names from
/// `arguments`; every value has its property references replaced from `view` in the product
/// scope. A missing argument reads as the empty text, after an Error line.
std::shared_ptr<IValidatorContext> CreateValidatorContext(const std::map<std::wstring, std::wstring>& arguments,
                                                          std::shared_ptr<IPropertyBank> view,
                                                          std::shared_ptr<IPropertyResolver> resolver);
