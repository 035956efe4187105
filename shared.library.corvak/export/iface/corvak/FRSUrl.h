// FRSUrl.h — the address of a file on a file repository server, "frs://server/dir/name.ext",
// the repository's GUID-tagged file names, and the exception of a URL that is no such address.
//
// The path is held in lower case and without the server; the directory is its directory part
// with the final separator, the file name its name with the extension. Paths are texts only:
// nothing here reads or resolves them (".." stays in the path as written), so whoever maps a
// path onto a file store checks it there.
//
// Error contract: parsing a URL text (the constructor from a text, assignment of a text) throws
// FRSUrlException with code 1 and a finished reason; the object keeps what the steps before the
// failure set. The other members throw nothing but std::bad_alloc.
#pragma once

#include <corvak/CUrlBase.h>

#include <iosfwd>

namespace CORVAK_NAMESPACE {

class CORVAK_API FRSUrlException {
public:
    // The one code the library uses: the text is no repository file URL.
    static constexpr int FileUrlInitializationError = 1;

    FRSUrlException(int code, const SLibString& reason, const SLibString& detail);
    FRSUrlException(const FRSUrlException& other) = default;
    FRSUrlException& operator=(const FRSUrlException& other) = default;
    virtual ~FRSUrlException();

    // Text 47000 ("File URL initialization error: %1. ") for code 1, else text 46606
    // ("Unknown error (exception).  "), from the language modules or these built-in texts,
    // with %1 the reason.
    virtual SLibString toString() const;
    // toString, ":" and the detail.
    virtual SLibString summary() const;

    int getCode() const noexcept { return m_code; }
    SLibString getReason() const { return m_reason; }
    SLibString getDetail() const { return m_detail; }

private:
    int m_code;
    SLibString m_reason;
    SLibString m_detail;
};

class CORVAK_API FRSUrl : public CUrlBase {
public:
    // Protocol "frs", the other texts empty.
    FRSUrl();
    // Parses a URL text; throws FRSUrlException.
    explicit FRSUrl(const SLibString& url);
    // Protocol "frs", the server, an empty query; the path as SetPath sets it.
    FRSUrl(const SLibString& server, const SLibString& path);
    FRSUrl(const FRSUrl& other) = default;
    FRSUrl& operator=(const FRSUrl& other) = default;
    // Parses a URL text into this object; throws FRSUrlException.
    FRSUrl& operator=(const SLibString& url);
    ~FRSUrl() override;

    // True when the server is empty.
    bool isEmpty() const noexcept { return m_Server.isEmpty(); }
    SLibString GetDir() const { return m_Dir; }
    SLibString GetFilename() const { return m_Filename; }

    // Lower-cased, a first "/" removed (when longer than one character), then split.
    void SetPath(const SLibString& path);
    // Lower-cased, "/" appended; the path becomes the directory, name and extension.
    void SetDir(const SLibString& dir);
    // Lower-cased and split; its directory part is added below the path's directory. The
    // directory field is not changed.
    void SetFilename(const SLibString& name);

    // "frs://" server "/" path with "/" separators (a first "/" dropped); no query.
    SLibString MakeURL() const override;

    // True when text has "://" and the text before it is "frs" in any case. Never throws.
    static bool IsFRSUrl(const SLibString& text);
    // The stored name without its GUID tags ("-guid[...]"), the escapes "-X...guid[" undone.
    // A tag without "]" makes an assertion report and gives name unchanged.
    static SLibString GetOriginalFilename(const SLibString& name);
    // The name without its last GUID tag; a last tag without "]" makes an assertion report
    // and gives name unchanged.
    static SLibString TrimLastGUIDFromFilename(const SLibString& name);

protected:
    void ParseAndSetUrl(const SLibString& url);

private:
    // Directory and file name split from m_Path.
    void splitPath();

    SLibString m_Dir;
    SLibString m_Filename;
};

// Writes MakeURL to an 8-bit stream (UTF-8 in the 16-bit build).
CORVAK_API std::ostream& operator<<(std::ostream& out, const FRSUrl& url);

} // namespace CORVAK_NAMESPACE
