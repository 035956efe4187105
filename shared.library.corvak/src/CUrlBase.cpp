// CUrlBase.cpp — the plain URL split from and joined into protocol://server/path?query.
#include <corvak/CUrlBase.h>

#include "UrlText.h"

namespace CORVAK_NAMESPACE {

CUrlBase::CUrlBase(const SLibString& protocol, const SLibString& server, const SLibString& path,
                   const SLibString& query)
    : m_Protocol(protocol), m_Server(server), m_Path(path), m_QueryString(query) {}

CUrlBase::CUrlBase(const SLibString& url) { ParseAndSetUrl(url); }

CUrlBase::~CUrlBase() = default;

void CUrlBase::SetQueryString(const SLibString& query) { m_QueryString = query; }

bool CUrlBase::ParseAndSetUrl(const SLibString& url) {
    SLibString rest = url;
    SLibString before;
    // Without "://" the protocol keeps its earlier value; the server is likewise left alone when
    // no "/" follows.
    if (urltext::splitAt(rest, urltext::lib("://"), before, rest))
        m_Protocol = before;
    if (urltext::splitAt(rest, urltext::lib("/"), before, rest))
        m_Server = before;
    if (!urltext::splitAt(rest, urltext::lib("?"), m_Path, m_QueryString)) {
        m_Path = rest;
        m_QueryString.empty();
    }
    return true;
}

SLibString CUrlBase::MakeURL() const {
    SLibString out = m_Protocol;
    out += urltext::lib("://");
    out += m_Server;
    out += SLibChar(SLibUnit('/'));
    out += m_Path;
    // An empty query drops the '?', while "://" and '/' are written even around empty parts.
    if (!m_QueryString.isEmpty()) {
        out += SLibChar(SLibUnit('?'));
        out += m_QueryString;
    }
    return out;
}

} // namespace CORVAK_NAMESPACE
