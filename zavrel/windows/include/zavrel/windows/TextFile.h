// TextFile.h — UTF-8 text files and the file edits of the action libraries.
//
// CTextFile writes UTF-8 without a byte-order mark; WriteLine ends each line with a carriage
// return and a line feed. ReplaceFileVariables, FindStringInFile and
// DeleteAllFilesAndDirectories log through the context or logger they get, with LogMessage
// (Info, date and time in front), their error lines included.
//
// Error contract: CTextFile reports a closed file or an encoding other than 1 (UTF-8) by a
// false result and throws CFileException when writing to the file fails. The three functions
// catch their own failures and log them; ReplaceFileVariables also reports them by its result.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

/// A file operation that failed: the Windows error number and the file.
class TIVOLT_API CFileException : public std::runtime_error {
public:
    CFileException(DWORD error, const std::wstring& path);
    DWORD m_lOsError;
    std::wstring m_strFileName;
};

/// Open modes, as the file class of the platform counts them.
inline constexpr unsigned kModeRead = 0x0000;
inline constexpr unsigned kModeWrite = 0x0001;
inline constexpr unsigned kModeReadWrite = 0x0002;
inline constexpr unsigned kModeCreate = 0x1000;
inline constexpr unsigned kModeNoTruncate = 0x2000;

class TIVOLT_API CTextFile {
public:
    /// UTF-8 (encoding 1), no file open.
    CTextFile();
    explicit CTextFile(DWORD encoding);
    /// Opens `path` (when not null) with `openMode`; a failure leaves the object closed.
    CTextFile(const wchar_t* path, unsigned openMode, DWORD encoding);
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;
    /// Closes the file; text not yet written out is written first (a failure then is lost:
    /// call Close to see it).
    virtual ~CTextFile();

    /// Opens a file named by a Windows path, closing any file open before.
    virtual bool Open(const wchar_t* path, unsigned openMode);
    /// False when no file is open; throws CFileException when the last text cannot be written.
    virtual bool Close();
    /// Writes the text's UTF-8 bytes at the current position.
    virtual bool Write(const wchar_t* text);
    /// Write of the text followed by "\r\n".
    virtual bool WriteLine(const wchar_t* text);
    /// WriteLine of the whole text, NUL characters included.
    bool WriteLine(std::wstring_view text);
    virtual bool SeekToEnd();

private:
    void flush();

    int descriptor_ = -1;
    DWORD encoding_ = 1;
    std::wstring path_;
    std::string pending_;
};

/// Rewrites a text file, replacing names by values line by line and writing the result as UTF-8
/// with CR LF line ends. `pairs`: name="value" entries separated by commas; `attributes`:
/// one decimal number per pair, bit 0x10 hides the value and bit 0x20 the name in the log line
/// of a replacement. The new text goes to "<file>.tmp", which replaces the file only once it is
/// complete; on any failure the file keeps its content. Returns true when the file was
/// rewritten.
TIVOLT_API bool ReplaceFileVariables(std::shared_ptr<IActionContext> context, const CString& filePath, CString pairs,
                                     CString attributes, bool unescape, bool showHidden);

/// Counts the occurrences of `search` in a text file (bit 0x1 ignores case and lower-cases
/// `search` in place; bit 0x2 stops at the first, returning 1); -1 when the file cannot be read.
TIVOLT_API int FindStringInFile(std::shared_ptr<IActionContext> context, const CString& filePath, CString& search,
                                int flags);

/// Deletes a folder with everything in it. A symbolic link is removed, never what it points
/// to. Drive roots, the system folders and the profile folders are refused. Failures are logged
/// and the walk goes on.
TIVOLT_API void DeleteAllFilesAndDirectories(std::shared_ptr<ILogger> logger, const wchar_t* folder);
