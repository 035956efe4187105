// MessageDialogHelper.h — building message dialog options from UI text ids and the standard
// sets of choices, and showing the engine's common error message.
//
// Titles and texts may be UI text ids ("#FatalError#") or plain texts; they are translated
// by the string resolver passed in. A null resolver leaves every text as it was given, so a
// message can still be shown before the run has its resolver.
#pragma once

#include <zavrel/core/ui/MessageDialogOptions.h>

#include <memory>
#include <string>
#include <vector>

class IMessageDialogProvider;
class IStringResolver;

namespace MessageDialogHelper {

/// The translated text of a standard choice. An unrecognised value logs an Error line and
/// gives "!!Unknown button text!!" (untranslated).
std::wstring GetValueString(StandardMessageValue value, const std::shared_ptr<IStringResolver>& resolver);

/// The translated texts of a standard set, in the set's order. An unrecognised set logs an
/// Error line and gives the texts of the [Ok] set.
std::vector<std::wstring> GetValuesVector(StandardMessageValues values,
                                          const std::shared_ptr<IStringResolver>& resolver);

/// New options with the message and the title translated, and the values (already texts),
/// the type and the default value as given.
std::shared_ptr<MessageDialogOptions> CreateOptions(const std::shared_ptr<IStringResolver>& resolver,
                                                    const std::wstring& message, const std::wstring& title,
                                                    const std::vector<std::wstring>& values, MessageDialogType type,
                                                    int defaultValue);

/// CreateOptions with the translated texts of a standard set as the values.
std::shared_ptr<MessageDialogOptions> MakeOptions(const std::shared_ptr<IStringResolver>& resolver,
                                                  const std::wstring& message, const std::wstring& title,
                                                  StandardMessageValues values, MessageDialogType type,
                                                  int defaultValue);

/// Shows an error message (type 2) with one Ok choice and returns the provider's answer. A
/// null provider shows nothing: an Error line says so and the answer is -1.
int ShowMessage(const std::shared_ptr<IMessageDialogProvider>& provider,
                const std::shared_ptr<IStringResolver>& resolver, const std::wstring& title,
                const std::wstring& message);

/// ShowMessage with the title "#FatalError#".
int ShowMessageWithDefaultTitle(const std::shared_ptr<IMessageDialogProvider>& provider,
                                const std::shared_ptr<IStringResolver>& resolver, const std::wstring& message);

}  // namespace MessageDialogHelper
