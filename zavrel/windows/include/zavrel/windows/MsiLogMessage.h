// MsiLogMessage.h — a message object that logs each line through a fixed format, and the
// library loader that logs each of its steps through one.
//
// A format is plain text holding one "%s" for the message; everything else in it is copied as it
// stands. Formats and messages are never read as printf formats, so a "%" in a UI text or in a
// message is just a character. The messages go to the logger given, at Info; nothing here writes
// into a Windows Installer log.
//
// CLibraryInterop loads exactly one file: a full path (with a drive or a leading backslash) as
// given, any other name in the folder of the module that called it ("Name.dll" is "libName.so"),
// never along a search order, so a library of the same name elsewhere is never picked up.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <zavrel/shared/ILogger.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace platform {
class SharedLibrary;
}

/// An exported function's address, as the loader hands it out.
using FARPROC = void (*)();

class TIVOLT_API CMsiLogMessage {
public:
    CMsiLogMessage(std::shared_ptr<ILogger> logger, const wchar_t* format);
    CMsiLogMessage(const CMsiLogMessage& other) = default;
    CMsiLogMessage& operator=(const CMsiLogMessage& other) = default;
    virtual ~CMsiLogMessage();

    /// Null empties the format; a non-empty text without "%s" gets "%s" appended.
    void SetFormat(const wchar_t* format);
    /// Logs the message put in place of the format's "%s" (the message alone for an empty format).
    void Log(const wchar_t* text);
    /// SetFormat (kept for later calls), then Log.
    void Log(const wchar_t* format, const wchar_t* text);
    /// "<text> [Error: <error as a signed decimal>]".
    void LogError(const wchar_t* text, std::uint32_t error);
    /// "<text> [Failure: <code>]" for a negative code, else "<text> [Success: <code>]".
    void LogHResult(const wchar_t* text, std::int32_t result);

    const CString& GetFormat() const { return format_; }

private:
    CMsiLogMessage() = default;
    friend class CLibraryInterop;

    std::shared_ptr<ILogger> logger_;
    CString format_;
};

class TIVOLT_API CLibraryInterop {
public:
    /// Loads `library` when it is not null (SetFile), logging through "[CLibraryInterop] ".
    CLibraryInterop(std::shared_ptr<ILogger> logger, const wchar_t* library);
    /// The copy holds its own reference to the same library file.
    CLibraryInterop(const CLibraryInterop& other);
    CLibraryInterop& operator=(const CLibraryInterop& other);
    virtual ~CLibraryInterop();

    /// Unloads the current library, then loads `library` (see above); true when one is loaded.
    /// Null returns false and logs nothing.
    virtual bool SetFile(const wchar_t* library);
    /// The export's address, or null (logged) when no library is loaded or it lacks the export.
    virtual FARPROC GetFunction(const wchar_t* name);

    bool IsLoaded() const;

protected:
    bool Unload();

private:
    TIVOLT_NO_EXPORT bool setFileFrom(const wchar_t* library, const void* caller);
    TIVOLT_NO_EXPORT bool reload();

    std::unique_ptr<platform::SharedLibrary> library_;
    std::shared_ptr<ILogger> logger_;
    CMsiLogMessage log_;
    // What is loaded: a host folder and a Windows file name, or no folder and a full Windows path.
    std::pair<std::filesystem::path, std::wstring> loaded_;
};
