// DialogRuntime.cpp — the silent and the page-library runtimes of old-style pages, their
// factory, and the run of one page reference with its validation messages.
//
// Two faults of the page road are closed here rather than left to assertions or loops:
//   - a page library that answers 4 (not validated) gives no results to summarise: the run
//     tells the user a blocking error through the message dialog provider and cancels;
//   - a page library offers no generic message page, so the page-library runtime tells its
//     messages through the message dialog provider, each answer mapped into the range its
//     kind allows, and a generic message that cannot be shown answers 6 instead of asking
//     again without end.
#include <zavrel/core/ui/DialogRuntime.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Format.h>

namespace {

using namespace DialogExitState;

const wchar_t* const kMessageDialogName = L"ShowMessageDialog.dialog";

// Assertions of the runtime name the runtime as their source, as its log lines always have.
[[noreturn]] void RuntimeAssertionFailed(const char* expression, int line, const std::wstring& message) {
    AssertionFailed(expression, "dialogRuntime", line, message);
}

// The UI text ids of a generic message's title, subtitle and footer.
struct MessageTexts {
    const wchar_t* title;
    const wchar_t* subtitle;
    const wchar_t* footer;
};

// Also serves as the test for a known message type: false means unknown and leaves texts
// untouched. Both callers then answer kUnknownError.
bool MessageTextsOf(int type, MessageTexts& texts) {
    switch (type) {
        case dialogRuntime::Error: texts = {L"#ErrorDialogTitle#", L"#ErrorDialogSubtitle#", L"#ErrorDialogFooter#"}; return true;
        case dialogRuntime::Warning: texts = {L"#WarnDialogTitle#", L"#WarnDialogSubtitle#", L"#WarnDialogFooter#"}; return true;
        case dialogRuntime::Information: texts = {L"#InfoDialogTitle#", L"#InfoDialogSubtitle#", L"#InfoDialogFooter#"}; return true;
        default: return false;
    }
}

class dialogRuntime_Silent : public dialogRuntime {
public:
    // The one coordinate is used for left and top alike, as no window is opened. The validate flag
    // decides what execute() does: true checks the values to be written, false goes to
    // runDialog().
    dialogRuntime_Silent(int left, bool validate) : dialogRuntime(left, left, validate) {}

    // Within execute() this is reached only by a runtime built with validate false, which is the
    // fallback for an unsupported type. It lets the run go on without any check.
    int runDialog() override {
        InstallLog::Debug(L"Calling silent dialog for " + m_dialogName + L".  Properties will be unmodified.");
        return kNext;
    }

    // Nobody can be asked, so the kind of message decides: an error stops the run, a warning or
    // information is logged and the run goes on. kBack is never answered, so a silent run is not
    // sent round the page loop again with unchanged values.
    int executeMessageDialog(int type, std::wstring text) override {
        switch (type) {
            case Error: InstallLog::Error(text); return kCancelled;
            case Warning: InstallLog::Warn(text); return kNext;
            case Information: InstallLog::Info(text); return kNext;
            default: return kCancelled;
        }
    }
};

class dialogRunTime_MFC : public dialogRuntime {
public:
    // Never validates on its own: execute() runs the page, and the exit state of the library tells
    // whether the values were accepted.
    dialogRunTime_MFC(int left, int top) : dialogRuntime(left, top, false) {}

    int runDialog() override {
        const std::wstring library = m_binaryDir + m_dialogDLL + L".dll";
        const DynamicLibrary binding(library, L"DialogDispatch");
        const auto dispatch = binding.as<DialogDispatchFunction>();
        // Without the entry point the page cannot run; RunOldStyleDialog logs this state as an
        // unknown error and cancels.
        if (dispatch == nullptr) return kUnknownError;
        // The window position is passed by address. Whatever the library writes there stays in the
        // runtime, so a page shown again after a refused validation starts from it.
        return dispatch(m_dialogName, &windowLeft, &windowTop, context);
    }

    // The library has no generic message page: the message goes to the user through the
    // message dialog provider. An error is blocking (the only choice stops the run), a
    // warning asks whether to go on (Yes 0) or show the page again (No 1), information only
    // informs; a box closed without a choice stops.
    int executeMessageDialog(int type, std::wstring text) override {
        MessageTexts texts{};
        // Checked before anything is shown. ShowGenericMessageDialog ends its loop on
        // kUnknownError, so a missing provider cannot make it ask for ever.
        if (!MessageTextsOf(type, texts) || !messages) return kUnknownError;
        // Without a context the bare text id serves as the title. The box takes just the title
        // from texts; subtitle and footer are left unused here.
        const std::wstring title = context ? context->FormatString(texts.title) : std::wstring(texts.title);
        const std::shared_ptr<IStringResolver> noTranslation;  // the texts are formatted already
        switch (type) {
            case Error: {
                const auto options = MessageDialogHelper::CreateOptions(noTranslation, text, title,
                                                                        FormattedChoices({L"#Ok#"}), 2, 0);
                (void)messages->DisplayMessage(*options);
                // The answer is ignored on purpose: pressing Ok and closing the box both stop the
                // run.
                return kCancelled;
            }
            case Warning: {
                const auto options = MessageDialogHelper::CreateOptions(
                    noTranslation, text, title, FormattedChoices({L"#Yes#", L"#No#"}), 1, 0);
                const int answer = messages->DisplayMessage(*options);
                // The answer is the position of the choice, so 0 and 1 can be passed on as kNext
                // and kBack. Any other value, for example -1, becomes kCancelled, which keeps the
                // result inside the range that ShowGenericMessageDialog accepts for a warning.
                return answer == 0 || answer == 1 ? answer : kCancelled;
            }
            // Can only be Information, because MessageTextsOf has already turned unknown types
            // away.
            default: {
                const auto options = MessageDialogHelper::CreateOptions(noTranslation, text, title,
                                                                        FormattedChoices({L"#Ok#"}), 0, 0);
                (void)messages->DisplayMessage(*options);
                return kNext;
            }
        }
    }

private:
    // Keeps the order of the ids, which matters because the answer is read as a position: swapping
    // Yes and No would swap going on and showing the page again.
    std::vector<std::wstring> FormattedChoices(std::initializer_list<const wchar_t*> ids) const {
        std::vector<std::wstring> texts;
        for (const wchar_t* id : ids) texts.push_back(context ? context->FormatString(id) : std::wstring(id));
        return texts;
    }
};

// Reads $isSilent from the product context, which must not be null. BuildDialogRuntime reads the
// same property from the bank of the UI context, and the two should agree, or a silent runtime
// would be paired with an interactive provider.
std::shared_ptr<IMessageDialogProvider> ProviderOfRun(const std::shared_ptr<IProductContext>& productContext) {
    return CreateMessageDialogProvider(StringUtil::IsTrue(productContext->getValue(L"$isSilent")));
}

}  // namespace

// Both runtimes here override this. A new kind of runtime that forgets to do so fails loudly with
// the message text instead of losing the message.
int dialogRuntime::executeMessageDialog(int /*type*/, std::wstring text) {
    RuntimeAssertionFailed("false", 42, L"Unexpectedly called dialogRuntime::executeMessageDialog() with message: " + text);
}

// The trailing backslash is added here once, so that file names can be appended to the folder
// directly.
void dialogRuntime::SetResourceDir(const std::wstring& folder) { m_resourceDir = PathUtil::AddTrailingBackslash(folder); }
void dialogRuntime::SetBinaryDir(const std::wstring& folder) { m_binaryDir = PathUtil::AddTrailingBackslash(folder); }

void dialogRuntime::SetDialog(const std::wstring& library, const std::wstring& dialogName) {
    m_dialogDLL = library;
    m_dialogName = dialogName;
}

void dialogRuntime::SetContext(std::shared_ptr<IUIContext> uiContext) { context = std::move(uiContext); }

void dialogRuntime::SetMessageDialogProvider(std::shared_ptr<IMessageDialogProvider> provider) {
    messages = std::move(provider);
}

// The setters must have been called before. The result starts as an unknown error, and each path
// that returns normally replaces that state.
DialogRuntimeResult dialogRuntime::execute() {
    InstallLog::Debug(L"dialogRuntime::execute() " + m_dialogName);
    DialogRuntimeResult result;  // {6, none}
    // Required of each runtime, even one that only validates, whereas library, page name and
    // resource folder are needed just for running a page. A silent run without a layout therefore
    // passes with empty library and page names.
    if (m_binaryDir.empty()) RuntimeAssertionFailed("!m_binaryDir.empty()", 84, L"[dialogRuntime error] m_binaryDir is empty");
    if (!validateOnly) {
        if (m_dialogDLL.empty()) RuntimeAssertionFailed("!m_dialogDLL.empty()", 89, L"[dialogRuntime error] m_dialogDLL is empty");
        if (m_dialogName.empty())
            RuntimeAssertionFailed("!m_dialogName.empty()", 90, L"[dialogRuntime error] m_dialogName is empty");
        if (m_resourceDir.empty())
            RuntimeAssertionFailed("!m_resourceDir.empty()", 91, L"[dialogRuntime error] m_resourceDir is empty");
        InstallLog::Debug("Dialog's properties...");
        if (context) PropertyUtil::DumpPropertyBank(context->GetPropertyBank(), context->GetAttributeProvider());
        const int state = runDialog();
        // A page name the library does not know is a mistake in the declarations, not a choice of
        // the user, so it ends in an assertion instead of an exit state.
        if (state == kUnknownDialogName) {
            RuntimeAssertionFailed("false", 107, L"[dialogRuntime error] dialogName " + m_dialogName +
                                                     L" is not found in the library " + m_dialogDLL);
        }
        // The state is passed on as it came. If the library answers that validation failed,
        // validationResults stays null, and RunOldStyleDialog uses that to tell this case from a
        // failed check of its own.
        result.exitState = state;
        return result;
    }
    // A validating runtime never runs the page: it checks the values the page would keep.
    auto validation = writePropertiesIsValidate();
    // A missing result counts as not validated. It is handed on as null and is then treated like a
    // refusal by a page library.
    if (validation && validation->allValid) {
        result.exitState = kNext;
    } else {
        result.exitState = DES_WritePropertiesIsNotValidated;
        result.validationResults = std::move(validation);
    }
    return result;
}

std::shared_ptr<ValidationResults> dialogRuntime::writePropertiesIsValidate() {
    InstallLog::Debug("dialogRuntime::writePropertiesIsValidate()");
    const auto bank = context ? context->GetValidatorBank() : nullptr;
    // Without a context or a validator bank the caller gets a default result object, not null. The
    // context is used below only after this return, so it cannot be null there.
    if (!bank) return std::make_shared<ValidationResults>();
    return bank->Validate(context->GetOptionalWriteProperties());
}

// The type is compared exactly and in upper case, so callers must convert it first, as
// BuildDialogRuntime does.
std::shared_ptr<dialogRuntime> CreateDialogRuntime(std::wstring type, int left, int top) {
    if (type == L"SILENT") return std::make_shared<dialogRuntime_Silent>(left, true);
    if (type == L"MFC") return std::make_shared<dialogRunTime_MFC>(left, top);
    InstallLog::Error(L"Requested unsupported dialogRuntime type: " + type + L", returning a SILENT runtime");
    // Unlike the regular silent runtime, the fallback is built with validation off, so execute()
    // logs the page and answers kNext.
    return std::make_shared<dialogRuntime_Silent>(left, false);
}

// Chooses the layout and the runtime, then supplies everything execute() asks for. Null means that
// the page cannot be shown: either there is no context, or an interactive run found no usable
// layout.
std::shared_ptr<dialogRuntime> BuildDialogRuntime(const UIContextParts& parts,
                                                  std::shared_ptr<IMessageDialogProvider> messages) {
    if (!parts.context) return nullptr;
    const auto bank = parts.context->GetPropertyBank();
    const std::wstring resourcesFolder = bank->getValue(L"$ui.resources.dir");
    const std::wstring binariesFolder = bank->getValue(L"$ui.binary.dir");

    std::shared_ptr<InstallModel::ILayoutData> layout;
    if (parts.layouts) {
        for (const auto& [key, data] : *parts.layouts) {
            // Takes the first layout of type "mfc" in map order and passes over entries without
            // data or type. The match is exact, so a layout declared as "MFC" is not found.
            if (data && data->getType() && *data->getType() == L"mfc") {
                layout = data;
                break;
            }
        }
    }
    const std::wstring library = layout && layout->getLibrary() ? *layout->getLibrary() : std::wstring();
    const std::wstring name = layout && layout->getFunction() ? *layout->getFunction() : std::wstring();

    std::shared_ptr<dialogRuntime> runtime;
    // A silent run does not need a layout, as it only checks values; the library and page names
    // may then be empty.
    if (StringUtil::IsTrue(bank->getValue(L"$isSilent"))) {
        runtime = CreateDialogRuntime(L"SILENT", 0, 0);
    } else {
        if (!layout) return nullptr;
        // The type is known to be set, because the loop above keeps no layout without one. Upper
        // case turns "mfc" into the "MFC" that CreateDialogRuntime expects.
        runtime = CreateDialogRuntime(PocoWrapper::toUpper(*layout->getType()), 0, 0);
    }
    runtime->SetResourceDir(resourcesFolder);
    runtime->SetBinaryDir(binariesFolder);
    runtime->SetDialog(library, name);
    runtime->SetContext(parts.context);
    runtime->SetMessageDialogProvider(std::move(messages));
    return runtime;
}

ValidationSummary SummarizeValidationResults(const std::shared_ptr<ValidationResults>& results,
                                             const std::shared_ptr<IUIContext>& context) {
    // The caller must sort out missing results first; RunOldStyleDialog does so with a message of
    // its own.
    INSTALL_ASSERT(results != nullptr);
    ValidationSummary summary;
    if (results->allValid) {
        InstallLog::Debug("dialogRuntime::writePropertiesIsValidate() validation is good");
        return summary;
    }
    for (const auto& [kind, message] : results->results) {
        // Kind 0 needs no message, kind 1 is a warning and kind 2 an error; other kinds leave the
        // summary unchanged. The results (1, a), (2, b), (1, c) give the warnings "a\nc\n", the
        // errors "b\n" and blocking true, provided formatting leaves the texts alone.
        if (kind == 0) continue;
        const std::wstring text = context->FormatString(message) + L"\n";
        if (kind == 1) {
            summary.warnings += text;
        } else if (kind == 2) {
            summary.blocking = true;
            summary.errors += text;
        }
    }
    return summary;
}

// Shows one message outside the page it belongs to, with its own bank, context and runtime, and
// answers in exit states. An error gives kNext or kCancelled, a warning may also give kBack, and
// information gives kNext; kUnknownError means it could not be shown.
int ShowGenericMessageDialog(const std::shared_ptr<IProductContext>& productContext,
                             const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
                             int type, const std::wstring& text,
                             const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider,
                             const std::shared_ptr<IPropertyResolver>& propertyResolver) {
    MessageTexts texts{};
    if (!MessageTextsOf(type, texts)) {
        InstallLog::Error("Unknown MessageDialogType detected");
        return kUnknownError;
    }
    auto bank = std::make_shared<BasicPropertyBank>();
    // Title, subtitle and footer go in as text ids still to be formatted, while the message text
    // is stored as the caller passed it.
    bank->setValue(L"MSGDLG_TITLE", texts.title);
    bank->setValue(L"MSGDLG_SUBTITLE", texts.subtitle);
    bank->setValue(L"MSGDLG_TEXT", text);
    bank->setValue(L"MSGDLG_FOOTER", texts.footer);

    const auto messages = ProviderOfRun(productContext);
    const UIContextParts parts = BuildUIContext(productContext, attributeProvider, nullptr, kMessageDialogName,
                                                dialogDeclarations, propertyResolver, bank, messages);
    const auto runtime = BuildDialogRuntime(parts, messages);
    if (!runtime) {
        InstallLog::Error("For generic message dialog, no layout found or passed the condition check in the dialog declaration");
        return kUnknownError;
    }
    // Asks again while the answer does not fit the kind of message, for instance kCancelled for
    // information.
    for (;;) {
        const int answer = runtime->executeMessageDialog(type, text);
        if (answer == kUnknownError) return kUnknownError;  // cannot be shown: asking again would never end
        switch (type) {
            case dialogRuntime::Error:
                if (answer == kNext || answer == kCancelled) return answer;
                break;
            case dialogRuntime::Warning:
                if (answer == kNext || answer == kBack || answer == kCancelled) return answer;
                break;
            default:
                if (answer == kNext) return kNext;
                break;
        }
    }
}

int RunOldStyleDialog(const std::shared_ptr<IProductContext>& productContext,
                      const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
                      const std::shared_ptr<InstallModel::IDialogRef>& dialogRef, const std::shared_ptr<void>& reserved,
                      const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider,
                      const std::shared_ptr<IPropertyResolver>& propertyResolver) {
    const std::wstring name = dialogRef->getId() ? *dialogRef->getId() : std::wstring();
    std::wstring argument = dialogRef->getArgument() ? *dialogRef->getArgument() : std::wstring();
    if (!argument.empty()) {
        InstallLog::Debug("Resolve dialog argument");
        InstallLog::Debug(L"  before: " + argument);
        // Replaces the markers in place, so the bank below receives the resolved text. An empty
        // argument skips this step but is still set, so DialogArgument is always present.
        ResolvePropertyMarkers(argument, productContext);
        InstallLog::Debug(L"   after: " + argument);
    }
    auto throwaway = std::make_shared<BasicPropertyBank>();
    throwaway->setValue(L"DialogArgument", argument);

    // One provider serves the UI context, the runtime and the refusal message further down.
    const auto messages = ProviderOfRun(productContext);
    const UIContextParts parts = BuildUIContext(productContext, attributeProvider, reserved, name, dialogDeclarations,
                                                propertyResolver, throwaway, messages);
    const auto runtime = BuildDialogRuntime(parts, messages);
    if (!runtime) {
        InstallLog::Error(L"For dialog \"" + name +
                          L" \", no layout found or passed the condition check in the dialog declaration");
        // A page that cannot be built stops the run like a cancel by the user; only the log tells
        // the two apart.
        return kCancelled;
    }

    const auto exiting = [] {
        InstallLog::Error("Write properties did not pass validation.  Exiting.");
        return kCancelled;
    };
    // Runtime and context are built once and reused in each round, so showing the page again works
    // on the same property banks. All exit states but the failed validation leave the function
    // inside the switch.
    for (;;) {
        const DialogRuntimeResult result = runtime->execute();
        InstallLog::Debug(Poco::format("DialogRuntime exitstate: %d", result.exitState));
        switch (result.exitState) {
            case kNext: return kNext;
            case kBack: return kBack;
            case kCancelled: InstallLog::Info("User has cancelled.  Exiting."); return kCancelled;
            case kUnknownDialogName: InstallLog::Error("Invalid dialog name encountered.  Exiting."); return kCancelled;
            case DES_WritePropertiesIsNotValidated: break;
            case kCrashed: InstallLog::Error("DialogRuntime has crashed.  Exiting."); return kCancelled;
            case kUnknownError:
                InstallLog::Error("DialogRuntime has encountered an unknown error.  Exiting.");
                return kCancelled;
            default: InstallLog::Error("DialogRuntime has returned an unknown exit state.  Exiting."); return kCancelled;
        }

        InstallLog::Debug("Dialog returned DES_WritePropertiesIsNotValidated");
        const auto uiContext = parts.context;
        if (!result.validationResults) {
            // A page library validates through the context itself and hands no results back:
            // nothing can be listed, so the user is told that the values were refused.
            const auto options = MessageDialogHelper::CreateOptions(
                nullptr, uiContext->FormatString(L"#ValidationFailed.Blocking#"),
                uiContext->FormatString(L"#ErrorDialogTitle#"), {uiContext->FormatString(L"#Ok#")}, 2, 0);
            (void)messages->DisplayMessage(*options);
            // There is no way back to the page from here: without results to list, the run ends
            // once the message has been answered.
            return exiting();
        }
        // Sorts the results into one of two messages: a single error makes the whole result
        // blocking, otherwise the user may accept the warnings.
        const ValidationSummary summary = SummarizeValidationResults(result.validationResults, uiContext);
        InstallLog::Debug(L"Blocking value: " + StringUtil::BoolToString(summary.blocking));
        InstallLog::Debug(L"Warning msg value: " + summary.warnings);
        InstallLog::Debug(L"Error msg value: " + summary.errors);
        if (summary.blocking) {
            const std::wstring text =
                uiContext->FormatString(L"#ValidationFailed.Blocking#") + L"\n" + summary.errors + summary.warnings;
            const int answer = ShowGenericMessageDialog(productContext, dialogDeclarations, dialogRuntime::Error, text,
                                                        attributeProvider, propertyResolver);
            if (answer == kNext) continue;
            return exiting();
        }
        // Errors need no mention here, since the summary sets blocking together with the first
        // error text.
        const std::wstring text = uiContext->FormatString(L"#ValidationFailed.Optional#") + L"\n" + summary.warnings;
        const int answer = ShowGenericMessageDialog(productContext, dialogDeclarations, dialogRuntime::Warning, text,
                                                    attributeProvider, propertyResolver);
        // kNext accepts the values in spite of the warnings and ends the page as if it had passed;
        // kBack runs it again. A silent runtime answers warnings with kNext, so such a run passes
        // here without a second round.
        if (answer == kNext) return kNext;
        if (answer == kBack) continue;
        // Covers kCancelled as well as kUnknownError, so a warning that could not be shown is not
        // taken as consent.
        return exiting();
    }
}
