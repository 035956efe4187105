// InstallException.cpp — the shared exception and the assertion handler.
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <cstdio>
#include <cstdlib>

const char* InstallException::what() const noexcept { return "InstallException thrown"; }

void AssertionFailed(const char* expression, const char* sourceFile, int line, const wchar_t* message) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "Assert(%s) failed in file %s line %d", expression, sourceFile, line);
    std::wstring text = PocoWrapper::toWide(buffer);
    if (message != nullptr && *message != L'\0') {
        text += L"\r\nMessage:\r\n";
        text += message;
    }
    ShowFatalErrorAndAbort(L"", text);
}

void AssertionFailed(const char* expression, const char* sourceFile, int line, const std::wstring& message) {
    AssertionFailed(expression, sourceFile, line, message.c_str());
}

void ShowFatalErrorAndAbort(const std::wstring& secondText, const std::wstring& mainText) {
    InstallLog::Error(mainText);
    if (!secondText.empty()) InstallLog::Error(secondText);
    std::fprintf(stderr, "Assertion failure: %s\n%s\n",
                 "A fatal error has occurred which has caused the installer to quit. Please gather any %TEMP% "
                 "and installer logs to present to your support personnel.",
                 PocoWrapper::toNarrow(mainText).c_str());
    std::abort();
}
