// CUrlBase.h — the library's plain URL: protocol, server, path and query string, split from and
// joined into the form protocol://server/path?query. Nothing is decoded or validated: user,
// password, port and fragment stay inside the part they fall in ("p://h:8080/x#f" has the
// server "h:8080" and the path "x#f"). Parsing never fails.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API CUrlBase {
public:
    CUrlBase() = default;
    // The four texts stored unchanged.
    CUrlBase(const SLibString& protocol, const SLibString& server, const SLibString& path, const SLibString& query);
    // A URL text, split by ParseAndSetUrl.
    explicit CUrlBase(const SLibString& url);
    CUrlBase(const CUrlBase& other) = default;
    CUrlBase& operator=(const CUrlBase& other) = default;
    virtual ~CUrlBase();

    virtual void SetQueryString(const SLibString& query);
    // protocol "://" server "/" path, and "?" query when the query is not empty.
    virtual SLibString MakeURL() const;

    SLibString GetProtocol() const { return m_Protocol; }
    SLibString GetServer() const { return m_Server; }
    SLibString GetPath() const { return m_Path; }
    SLibString GetQueryString() const { return m_QueryString; }
    void SetProtocol(const SLibString& protocol) { m_Protocol = protocol; }
    void SetServer(const SLibString& server) { m_Server = server; }
    void SetPath(const SLibString& path) { m_Path = path; }

protected:
    // The protocol is the text before the first "://" (kept when there is none); the server the
    // text up to the next "/" (kept when there is none); the path up to the first "?", the query
    // after it (empty without one). Always true.
    bool ParseAndSetUrl(const SLibString& url);

    SLibString m_Protocol;
    SLibString m_Server;
    SLibString m_Path;
    // Mutable: an object URL keeps the pair text its last MakeURL wrote here.
    mutable SLibString m_QueryString;
};

} // namespace CORVAK_NAMESPACE
