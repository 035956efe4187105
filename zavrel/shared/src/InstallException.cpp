// InstallException.cpp — the shared exception and the assertion handler.
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/MessageBox.h>

#include <Poco/Format.h>

#include <cstdlib>

namespace {
constexpr const char* kFatalBoxCaption = "Assertion failure";
constexpr const char* kFatalBoxText =
    "A fatal error has occurred which has caused the installer to quit. Please gather any %TEMP% and installer "
    "logs to present to your support personnel.";
}  // namespace

const char* InstallException::what() const noexcept { return "InstallException thrown"; }

void AssertionFailed(const char* expression, const char* sourceFile, int line, const wchar_t* message) {
    std::wstring text;
    try {
        text = PocoWrapper::toWide(Poco::format("Assert(%s) failed in file %s line %d",
                                                std::string(expression != nullptr ? expression : ""),
                                                std::string(sourceFile != nullptr ? sourceFile : ""), line));
        if (message != nullptr && *message != L'\0') {
            text += L"\r\nMessage:\r\n";
            text += message;
        }
    } catch (...) {
        // Out of memory while building the text: the box and the abort still follow.
    }
    ShowFatalErrorAndAbort(L"", text);
}

void AssertionFailed(const char* expression, const char* sourceFile, int line, const std::wstring& message) {
    AssertionFailed(expression, sourceFile, line, message.c_str());
}

void ShowFatalErrorAndAbort(const std::wstring& secondText, const std::wstring& mainText) {
    // Logging never throws; the box never waits on this platform; nothing is cleaned up.
    InstallLog::Error(mainText);
    if (!secondText.empty()) InstallLog::Error(secondText);
    platform::showMessageBox(kFatalBoxCaption, kFatalBoxText, platform::MessageBoxIcon::Error);
    std::abort();
}
