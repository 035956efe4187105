// MessageDialogOptions.h — what one message dialog shows: title, text, message type, the
// texts of its choices and the default choice, and the standard choices and sets of them.
#pragma once

#include <string>
#include <vector>

/// The message type of a dialog. It picks the box's icon and the level the message is
/// logged at: 0 information (Info), 1 exclamation (Warning), 2 error (Error), 3 information
/// (Info, the default). Any greater value is unrecognised: it is shown without an icon and
/// with an explanatory line, and logged as four Error lines.
using MessageDialogType = unsigned int;

class IMessageDialogOptions {
public:
    virtual ~IMessageDialogOptions() = default;
    virtual std::wstring GetTitle() const = 0;
    virtual std::wstring GetMessage() const = 0;
    virtual MessageDialogType GetType() const = 0;
    /// The texts of the choices, one per choice, in display order.
    virtual std::vector<std::wstring> GetValues() const = 0;
    /// The index of the default choice in GetValues.
    virtual int GetDefaultValue() const = 0;
};

/// Options held by value: empty title and text, type 3, no choices, default choice 0 until
/// a setter replaces one of them.
class MessageDialogOptions : public IMessageDialogOptions {
public:
    std::wstring GetTitle() const override { return title_; }
    std::wstring GetMessage() const override { return message_; }
    MessageDialogType GetType() const override { return type_; }
    std::vector<std::wstring> GetValues() const override { return values_; }
    int GetDefaultValue() const override { return defaultValue_; }

    void SetTitle(const std::wstring& title) { title_ = title; }
    void SetMessage(const std::wstring& message) { message_ = message; }
    void SetType(const MessageDialogType& type) { type_ = type; }
    void SetValues(std::vector<std::wstring> values) { values_ = std::move(values); }
    void SetDefaultValue(int defaultValue) { defaultValue_ = defaultValue; }

private:
    std::wstring title_;
    std::wstring message_;
    MessageDialogType type_ = 3;
    std::vector<std::wstring> values_;
    int defaultValue_ = 0;
};

/// One standard choice; its text is the UI text id "#Ok#", "#Yes#", "#No#" or "#Cancel#".
enum class StandardMessageValue : int { Ok = 0, Yes = 1, No = 2, Cancel = 3 };

/// A standard set of choices. A provider's answer is the index of the choice in the order
/// the name gives: [Ok], [Yes, No], [Yes, No, Cancel], [Ok, Cancel].
enum class StandardMessageValues : int { Ok = 0, YesNo = 1, YesNoCancel = 2, OkCancel = 3 };
