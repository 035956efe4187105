// ValidatorRefs.cpp — which validators a wizard page runs, how each is bound to its
// declaration, loaded, called and defaulted, and the context validators read arguments from.
#include <zavrel/core/validation/ValidatorRefs.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/RawArgFormatter.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/util/WideStringReplace.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

// The two codes a validator may answer; CallValidator turns any other into a fault.
constexpr int kPass = 0;
constexpr int kFail = 1;

// An unset value reads as empty, so the fallbacks below treat unset and empty alike.
std::wstring text(const InstallModel::SeedText& value) { return value ? *value : std::wstring(); }

/// A validator's arguments as the validator sees them.
class ValidatorContext final : public IValidatorContext {
public:
    ValidatorContext(std::shared_ptr<IArgProvider> arguments, std::shared_ptr<IPropertyBank> view,
                     std::shared_ptr<IPropertyResolver> resolver)
        : arguments_(std::move(arguments)), view_(std::move(view)), resolver_(std::move(resolver)) {}

    // A missing argument is logged and then formatted as an empty text, and a null answer from the
    // formatter becomes an empty string, so the validator does not have to check for null.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        const auto raw = arguments_->GetArg(name);
        if (!raw) InstallLog::Error(L"Attempting to read argument that does not exist: " + name);
        auto value = RawArgFormatter::Format(raw ? *raw : std::wstring(), view_, L"$$product", resolver_);
        return value ? value : std::make_shared<std::wstring>();
    }

private:
    std::shared_ptr<IArgProvider> arguments_;
    std::shared_ptr<IPropertyBank> view_;
    std::shared_ptr<IPropertyResolver> resolver_;
};

/// The result of a validator that could not be run: a blocking failure. The fault is logged
/// and told through the provider; the page shows the error message of the reference or the
/// declaration, else the fault's text.
ValidatorResult faultResult(const std::wstring& fault, const std::shared_ptr<InstallModel::IValidatorRef>& reference,
                            const std::shared_ptr<InstallModel::IValidatorDeclaration>& declaration,
                            const std::shared_ptr<IMessageDialogProvider>& messages) {
    InstallLog::Error(fault);
    // The provider is optional; without it the fault is only logged. The dialog's answer is
    // dropped, as the result does not depend on it.
    if (messages) (void)MessageDialogHelper::ShowMessage(messages, nullptr, L"validatorRef Error", fault);
    ValidatorResult result;
    result.code = kFail;
    // The severity is fixed here, whatever the reference or declaration says, so that a validator
    // that could not run also stops RunValidatorRefs.
    result.severity = L"block";
    result.message = reference ? text(reference->getErrorMsg()) : std::wstring();
    if (result.message.empty() && declaration) result.message = text(declaration->getErrorMsg());
    if (result.message.empty()) result.message = fault;
    return result;
}

// Runs the references in list order and adds one result for each one run, so a result has the same
// index as its reference. After an early stop the list is shorter and ends with the blocking
// failure.
std::shared_ptr<ValidatorResultList> runReferences(
    const InstallModel::ValidatorRefList& references,
    const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& declarations,
    const std::shared_ptr<IPropertyBank>& view, const std::shared_ptr<IPropertyResolver>& resolver,
    const std::shared_ptr<IMessageDialogProvider>& messages, bool stopAtBlockingFailure) {
    auto results = std::make_shared<ValidatorResultList>();
    for (const auto& reference : references) {
        results->push_back(RunValidatorRef(reference, declarations, view, resolver, messages));
        const ValidatorResult& last = results->back();
        // Both conditions are needed: a failure whose severity is empty or anything but exactly
        // "block" lets the next validator run.
        if (stopAtBlockingFailure && last.code == kFail && last.severity == L"block") break;
    }
    return results;
}

}  // namespace

// Chooses a single source of validators: none if validation is switched off, else the page's own
// list if it has entries, else the list of its declaration. The own list replaces the declared
// one; the two are not merged.
std::shared_ptr<InstallModel::ValidatorRefList> GetValidatorRefs(
    const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
    const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations) {
    const auto validate = dialogRef->getValidate();
    // Only the exact text "false" switches validation off; "False" or "0" does not.
    if (validate && *validate == L"false") return std::make_shared<InstallModel::ValidatorRefList>();
    const auto own = dialogRef->getValidators();
    // The caller gets a copy here, so changing the returned list leaves the page's own list alone.
    // The declaration's list below is passed on without copying.
    if (own && !own->empty()) return std::make_shared<InstallModel::ValidatorRefList>(*own);
    const std::wstring id = text(dialogRef->getId());
    std::shared_ptr<InstallModel::IDialogDeclaration2> declaration;
    if (dialogDeclarations) {
        const auto found = dialogDeclarations->find(id);
        if (found != dialogDeclarations->end()) declaration = found->second;
    }
    // Only a page without validators of its own gets here, so a page that brings its own needs no
    // declaration. The next line dereferences the pointer.
    INSTALL_ASSERT_MSG(declaration, L"Unable to find dialogDeclaration for " + id);
    auto list = declaration->getValidators();
    return list ? list : std::make_shared<InstallModel::ValidatorRefList>();
}

// Stops after the first blocking failure, so later validators neither run nor show up in the
// results.
std::shared_ptr<ValidatorResultList> RunValidatorRefs(
    const InstallModel::ValidatorRefList& references,
    const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& declarations,
    const std::shared_ptr<IPropertyBank>& view, const std::shared_ptr<IPropertyResolver>& resolver,
    const std::shared_ptr<IMessageDialogProvider>& messages) {
    return runReferences(references, declarations, view, resolver, messages, true);
}

// Goes on after blocking failures, so the results hold one entry for every reference.
std::shared_ptr<ValidatorResultList> RunAllValidatorRefs(
    const InstallModel::ValidatorRefList& references,
    const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& declarations,
    const std::shared_ptr<IPropertyBank>& view, const std::shared_ptr<IPropertyResolver>& resolver,
    const std::shared_ptr<IMessageDialogProvider>& messages) {
    return runReferences(references, declarations, view, resolver, messages, false);
}

// Finds the declaration by the reference's id, binds the arguments, wraps them in a context and
// calls the validator. A null map is handled like an unknown id: both give a blocking fault
// result.
ValidatorResult RunValidatorRef(const std::shared_ptr<InstallModel::IValidatorRef>& reference,
                                const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& declarations,
                                const std::shared_ptr<IPropertyBank>& view,
                                const std::shared_ptr<IPropertyResolver>& resolver,
                                const std::shared_ptr<IMessageDialogProvider>& messages) {
    const std::wstring id = text(reference->getId());
    std::shared_ptr<InstallModel::IValidatorDeclaration> declaration;
    if (declarations) {
        const auto found = declarations->find(id);
        if (found != declarations->end()) declaration = found->second;
    }
    if (!declaration) {
        InstallLog::Error(L"Can not find validator declaration for " + id);
        return faultResult(L"Can not find the validator declaration for " + id, reference, nullptr, messages);
    }
    const auto arguments = BindValidatorArguments(reference, declaration);
    const auto context = CreateValidatorContext(*arguments, view, resolver);
    return CallValidator(reference, declaration, context, view, messages);
}

// Checks the source type, resolves the function, calls it, checks its code and then fills in what
// a failure left empty. Each step that goes wrong ends in faultResult, so the returned code is
// either kPass or kFail.
ValidatorResult CallValidator(const std::shared_ptr<InstallModel::IValidatorRef>& reference,
                              const std::shared_ptr<InstallModel::IValidatorDeclaration>& declaration,
                              const std::shared_ptr<IValidatorContext>& context,
                              const std::shared_ptr<IPropertyBank>& view,
                              const std::shared_ptr<IMessageDialogProvider>& messages) {
    const std::wstring id = text(declaration->getId());
    const std::wstring sourceType = text(declaration->getSourceType());
    if (sourceType != L"sharedlib")
        return faultResult(L"Validator " + id + L" has the source type \"" + sourceType +
                               L"\"; only \"sharedlib\" validators can be run.",
                           reference, declaration, messages);
    // Folder and source name are joined as they are, so the separator must come from one of them.
    // Without a view the source name alone is the path.
    const std::wstring path = (view ? view->getValue(L"$ui.binary.dir") : std::wstring()) +
                              text(declaration->getSourceName());
    const std::wstring entryName = text(declaration->getEntryPoint());
    const DynamicLibrary entry(path, entryName);
    const auto function = entry.as<ValidatorEntryPoint>();
    if (function == nullptr)
        return faultResult(L"Unable to get the validator function " + entryName + L" from " + path, reference,
                           declaration, messages);

    ValidatorResult result = function(context);
    // With an unknown code such as 2, the validator's own message and severity are discarded along
    // with its result.
    if (result.code != kPass && result.code != kFail)
        return faultResult(L"Validator " + id + L" answered the unknown code " + StringUtil::ToWString(result.code),
                           reference, declaration, messages);
    // Message and severity are filled in separately, each from the reference first and then from
    // the declaration. A validator that fails with a message but no severity keeps its message,
    // and if only the declaration says "block", the failure blocks. A pass is returned untouched.
    if (result.code == kFail) {
        if (result.message.empty()) {
            result.message = text(reference->getErrorMsg());
            if (result.message.empty()) result.message = text(declaration->getErrorMsg());
        }
        if (result.severity.empty()) {
            result.severity = text(reference->getSeverity());
            if (result.severity.empty()) result.severity = text(declaration->getSeverity());
        }
    }
    return result;
}

// Values of the reference win over declared defaults. With the args a=1 and x=3 and the params a
// (default 5) and b (default 2), the result is a=1, b=2, x=3, and x is logged as extra.
std::shared_ptr<std::map<std::wstring, std::wstring>> BindValidatorArguments(
    const std::shared_ptr<InstallModel::IValidatorRef>& reference,
    const std::shared_ptr<InstallModel::IValidatorDeclaration>& declaration) {
    auto arguments = std::make_shared<std::map<std::wstring, std::wstring>>();
    // emplace does not overwrite, so of two args with the same name the first one counts.
    if (const auto args = reference->getArgs())
        for (const auto& arg : *args)
            if (arg) arguments->emplace(text(arg->getName()), text(arg->getValue()));
    std::map<std::wstring, bool> declared;
    if (const auto params = declaration->getParams()) {
        for (const auto& param : *params) {
            if (!param) continue;
            const std::wstring name = text(param->getName());
            declared[name] = true;
            if (arguments->count(name) != 0) continue;
            // A default that is set but empty still counts as a default. With neither value nor
            // default, the name is logged and left out of the map.
            if (const auto fallback = param->getDefault())
                arguments->emplace(name, *fallback);
            else
                InstallLog::Error(L"No value or default for argument: " + name);
        }
    }
    // Undeclared arguments are only reported; they stay in the map that is returned.
    for (const auto& entry : *arguments)
        if (declared.count(entry.first) == 0) InstallLog::Error(L"Extra arg found: " + entry.first);
    return arguments;
}

std::wstring FormatValidationMessage(const std::wstring& message, const ValidatorResult& result) {
    // Replaces the two characters backslash and n with a real line break. This runs before the
    // output is inserted, so the same pair inside the validator's output stays as it is.
    std::wstring formatted = PocoWrapper::replace(message, L"\\n", L"\r\n");
    // Only the first message argument is used, for each place where the placeholder occurs.
    // Without arguments the placeholder remains in the text.
    if (!result.messageArguments.empty())
        PocoWrapper::replaceInPlace(formatted, L"[$validator.output]", result.messageArguments.front());
    return formatted;
}

std::shared_ptr<IValidatorContext> CreateValidatorContext(const std::map<std::wstring, std::wstring>& arguments,
                                                          std::shared_ptr<IPropertyBank> view,
                                                          std::shared_ptr<IPropertyResolver> resolver) {
    return std::make_shared<ValidatorContext>(
        CreateSequenceExecutorArgProvider(CreateMapArgProvider(arguments), ContextType::ProductContext),
        std::move(view), std::move(resolver));
}
