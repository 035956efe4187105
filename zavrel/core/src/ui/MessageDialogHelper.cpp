// MessageDialogHelper.cpp — options from UI text ids and the standard sets of choices, and
// the engine's common error message.
#include <zavrel/core/ui/MessageDialogHelper.h>

#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/uitext/StringResolver.h>

#include <zavrel/shared/InstallLog.h>

namespace {

// Type 2 makes ShowMessageBox pick the error icon and makes both message dialog providers log the
// text at Error level.
constexpr MessageDialogType kErrorType = 2;

// Without a resolver the text comes back untouched, so an id such as "#Ok#" would then appear
// literally on the button.
std::wstring TranslateText(const std::shared_ptr<IStringResolver>& resolver, const std::wstring& text) {
    return resolver ? resolver->Translate(text) : text;
}

}  // namespace

namespace MessageDialogHelper {

// The switch has no default, so a value outside the four enumerators falls through to the log
// line. The placeholder returned then keeps the button in its place, so the positions of the other
// buttons do not shift.
std::wstring GetValueString(StandardMessageValue value, const std::shared_ptr<IStringResolver>& resolver) {
    switch (value) {
        case StandardMessageValue::Ok: return TranslateText(resolver, L"#Ok#");
        case StandardMessageValue::Yes: return TranslateText(resolver, L"#Yes#");
        case StandardMessageValue::No: return TranslateText(resolver, L"#No#");
        case StandardMessageValue::Cancel: return TranslateText(resolver, L"#Cancel#");
    }
    InstallLog::Error("MessageDialogHelper::GetValueString: unrecognized StandardMessageValue type.");
    return L"!!Unknown button text!!";
}

std::vector<std::wstring> GetValuesVector(StandardMessageValues values,
                                          const std::shared_ptr<IStringResolver>& resolver) {
    using Value = StandardMessageValue;
    // The order of the choices is the order of the buttons, and the default value counts along it
    // from zero: in YesNoCancel, 0 is Yes, 1 is No and 2 is Cancel.
    std::vector<Value> choices;
    switch (values) {
        case StandardMessageValues::Ok: choices = {Value::Ok}; break;
        case StandardMessageValues::YesNo: choices = {Value::Yes, Value::No}; break;
        case StandardMessageValues::YesNoCancel: choices = {Value::Yes, Value::No, Value::Cancel}; break;
        case StandardMessageValues::OkCancel: choices = {Value::Ok, Value::Cancel}; break;
        // Falling back to Ok keeps the list non-empty. ShowMessageBox would answer an empty list
        // by putting an extra error line into the text the user reads.
        default:
            InstallLog::Error("MessageDialogHelper::GetValuesVector: unrecognized StandardMessageValues type.");
            choices = {Value::Ok};
            break;
    }
    std::vector<std::wstring> texts;
    texts.reserve(choices.size());
    for (Value choice : choices) texts.push_back(GetValueString(choice, resolver));
    return texts;
}

// Only the message and the title are translated here. The values are stored as given, so the
// caller passes finished button texts, as MakeOptions does through GetValuesVector.
std::shared_ptr<MessageDialogOptions> CreateOptions(const std::shared_ptr<IStringResolver>& resolver,
                                                    const std::wstring& message, const std::wstring& title,
                                                    const std::vector<std::wstring>& values, MessageDialogType type,
                                                    int defaultValue) {
    auto options = std::make_shared<MessageDialogOptions>();
    options->SetDefaultValue(defaultValue);
    options->SetMessage(TranslateText(resolver, message));
    options->SetTitle(TranslateText(resolver, title));
    options->SetType(type);
    options->SetValues(values);
    return options;
}

std::shared_ptr<MessageDialogOptions> MakeOptions(const std::shared_ptr<IStringResolver>& resolver,
                                                  const std::wstring& message, const std::wstring& title,
                                                  StandardMessageValues values, MessageDialogType type,
                                                  int defaultValue) {
    return CreateOptions(resolver, message, title, GetValuesVector(values, resolver), type, defaultValue);
}

int ShowMessage(const std::shared_ptr<IMessageDialogProvider>& provider,
                const std::shared_ptr<IStringResolver>& resolver, const std::wstring& title,
                const std::wstring& message) {
    // The options are built before the provider is checked, so that the log line below can carry
    // the translated message rather than its id.
    const auto options = MakeOptions(resolver, message, title, StandardMessageValues::Ok, kErrorType, 0);
    if (!provider) {
        InstallLog::Error(L"MessageDialogHelper::ShowMessage: no message dialog provider; not shown: " +
                          options->GetMessage());
        // No button has the index -1, so a caller can tell this from an answer.
        // GuiMessageDialogProvider returns the same number when it gets no session.
        return -1;
    }
    return provider->DisplayMessage(*options);
}

int ShowMessageWithDefaultTitle(const std::shared_ptr<IMessageDialogProvider>& provider,
                                const std::shared_ptr<IStringResolver>& resolver, const std::wstring& message) {
    // The title is a text id, which CreateOptions translates later along with the message.
    return ShowMessage(provider, resolver, L"#FatalError#", message);
}

}  // namespace MessageDialogHelper
