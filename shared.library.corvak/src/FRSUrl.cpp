// FRSUrl.cpp — repository file URLs, their GUID-tagged file names and FRSUrlException.
#include <corvak/CodeSets.h>
#include <corvak/FRSUrl.h>
#include <corvak/PathHelpers.h>
#include <corvak/SResManager.h>

#include "LibAssert.h"
#include "UrlText.h"

#include <ostream>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

// Message ids of the language modules and their built-in English texts (trailing blanks are
// part of the texts).
constexpr unsigned kUnknownErrorId = 46606;
constexpr unsigned kInitializationErrorId = 47000;
constexpr unsigned kNoProtocolId = 47001;
constexpr unsigned kWrongProtocolId = 47002;
constexpr unsigned kNoServerId = 47003;
constexpr const char16_t* kUnknownErrorText = u"Unknown error (exception).  ";
constexpr const char16_t* kInitializationErrorText = u"File URL initialization error: %1. ";
constexpr const char16_t* kNoProtocolText = u"No protocol is specified in the file URL %1";
constexpr const char16_t* kWrongProtocolText =
    u"The protocol specified in the file URL %1 is not valid. Protocol should be %2";
constexpr const char16_t* kNoServerText = u"No File Repository Server name was specified in the file URL %1";

SLibString frsProtocol() { return urltext::lib("frs"); }

// The reason text of a parsing failure: %1 the URL as given, %2 "frs".
[[noreturn]] void throwParseError(unsigned id, const char16_t* builtIn, const SLibString& url) {
    // The values are streamed in placeholder order: the URL fills %1, "frs" fills %2, and only the
    // wrong-protocol text has a %2. The finished sentence becomes the exception's reason, which
    // toString later sets into the initialization error text.
    SResString text(urltext::resourceText(id, builtIn), SResChar(u'%'));
    text << urltext::wideOf(url) << SWCharString(u"frs");
    throw FRSUrlException(FRSUrlException::FileUrlInitializationError, urltext::libOf(SWCharString(text)),
                          SLibString());
}

using Units = std::basic_string<SLibUnit>;

Units unitsOf(const SLibString& s) { return Units(static_cast<const SLibUnit*>(s)); }
SLibString libOfUnits(const Units& units) { return SLibString(units.c_str()); }

// Widens char by char without any decoding, so it suits plain ASCII literals such as the tag texts
// below.
Units asciiUnits(const char* text) {
    Units out;
    for (; *text; ++text)
        out.push_back(static_cast<SLibUnit>(*text));
    return out;
}

// Directory, name and extension of a path ("\\" and "/" both separate); empty parts empty.
void splitParts(const SLibString& path, SLibString& dir, SLibString& name, SLibString& ext) {
    // Here empty() clears a string, while isEmpty() is the test. Because the outputs are cleared
    // before the path is read, none of them may be the same string as path.
    dir.empty();
    name.empty();
    ext.empty();
    SplitPathEx(path, dir, name, ext, SLibUnit('/'));
}

// The macro records the file and line of this helper, so reports from both callers carry the same
// position and are told apart by their message.
void reportMissingTag(const char* expression, const SLibString& message) {
    CORVAK_REPORT_MSG(expression, static_cast<const SLibUnit*>(message));
}

} // namespace

SWCharString urltext::resourceText(unsigned id, const char16_t* builtIn) {
    // An empty result from the language module counts as a missing text and selects the built-in
    // English one.
    SWCharString text = SResManager::LoadStringW(id, 0);
    return text.isEmpty() ? SWCharString(builtIn) : text;
}

// ---- FRSUrlException ----

FRSUrlException::FRSUrlException(int code, const SLibString& reason, const SLibString& detail)
    : m_code(code), m_reason(reason), m_detail(detail) {}

FRSUrlException::~FRSUrlException() = default;

SLibString FRSUrlException::toString() const {
    // Any other code falls back to the unknown-error text, which has no placeholder for the
    // reason.
    const bool known = m_code == FileUrlInitializationError;
    SResString text(known ? urltext::resourceText(kInitializationErrorId, kInitializationErrorText)
                          : urltext::resourceText(kUnknownErrorId, kUnknownErrorText),
                    SResChar(u'%'));
    text << urltext::wideOf(m_reason);
    return urltext::libOf(SWCharString(text));
}

// The colon is added even when the detail is empty, as it is for the parsing failures thrown here.
SLibString FRSUrlException::summary() const {
    SLibString out = toString();
    out += SLibChar(SLibUnit(':'));
    out += m_detail;
    return out;
}

// ---- FRSUrl ----

FRSUrl::FRSUrl() { m_Protocol = frsProtocol(); }

FRSUrl::FRSUrl(const SLibString& url) { ParseAndSetUrl(url); }

FRSUrl::FRSUrl(const SLibString& server, const SLibString& path) {
    m_Protocol = frsProtocol();
    m_Server = server;
    SetPath(path);
}

FRSUrl& FRSUrl::operator=(const SLibString& url) {
    ParseAndSetUrl(url);
    return *this;
}

FRSUrl::~FRSUrl() = default;

void FRSUrl::ParseAndSetUrl(const SLibString& url) {
    SLibString protocol, rest;
    if (!urltext::splitAt(url, urltext::lib("://"), protocol, rest))
        throwParseError(kNoProtocolId, kNoProtocolText, url);
    m_Protocol = protocol;
    if (!urltext::equalsNoCase(protocol, frsProtocol()))
        throwParseError(kWrongProtocolId, kWrongProtocolText, url);
    if (rest.isEmpty())
        throwParseError(kNoServerId, kNoServerText, url);
    SLibString server;
    if (urltext::splitAt(rest, urltext::lib("/"), server, rest)) {
        m_Server = server;
    } else {
        m_Server = rest;
        // Without a slash the whole rest is the server name; it is cleared so that the block below
        // does not take it for a path as well.
        rest.empty();
    }
    if (!rest.isEmpty()) {
        rest.toLower();
        m_Path = rest;
        splitPath();
    }
}

// m_Path is the source here, and m_Dir and m_Filename are derived from it. Code that assigns a
// whole new path must call this afterwards, or the two parts go on describing the old one.
void FRSUrl::splitPath() {
    SLibString name, ext;
    splitParts(m_Path, m_Dir, name, ext);
    m_Filename = name + ext;
}

void FRSUrl::SetPath(const SLibString& path) {
    SLibString lower = path;
    lower.toLower();
    StripSlashOffDirBegin(lower, SLibUnit('/'));
    m_Path = lower;
    splitPath();
}

void FRSUrl::SetDir(const SLibString& dir) {
    SLibString lower = dir;
    lower.toLower();
    // The slash is needed because the directory and the name are joined below with nothing between
    // them. With the path "a/b.txt", SetDir("C") gives m_Dir "c/" and the path "c/b.txt".
    AppendSlashToDir(lower, SLibUnit('/'));
    m_Dir = lower;
    SLibString oldDir, name, ext;
    splitParts(m_Path, oldDir, name, ext);
    // Joined without a length limit: a long name must not be cut.
    m_Path = m_Dir + name + ext;
}

// The name may bring its own directory, which goes below the present one: with the path "a/b.txt",
// "C/D.txt" gives the path "a/c/d.txt" and the file name "d.txt". The join adds no separators, so
// it relies on the split leaving the slash on each directory part.
void FRSUrl::SetFilename(const SLibString& name) {
    SLibString lower = name;
    lower.toLower();
    SLibString addedDir, base, ext;
    splitParts(lower, addedDir, base, ext);
    SLibString pathDir, oldName, oldExt;
    splitParts(m_Path, pathDir, oldName, oldExt);
    m_Filename = base + ext;
    m_Path = pathDir + addedDir + base + ext;
}

SLibString FRSUrl::MakeURL() const {
    SLibString path = m_Path;
    UnifyAllSlashes(path, SLibUnit('/'));
    // One leading slash is dropped because the separator after the server is written below;
    // otherwise "/a" would come out as "srv//a".
    if (!path.isEmpty() && path.getAt(0) == SLibChar(SLibUnit('/')))
        path = path.mid(1u);
    SLibString out = m_Protocol;
    out += urltext::lib("://");
    out += m_Server;
    out += SLibChar(SLibUnit('/'));
    out += path;
    return out;
}

bool FRSUrl::IsFRSUrl(const SLibString& text) {
    SLibString protocol, rest;
    return urltext::splitAt(text, urltext::lib("://"), protocol, rest) &&
           urltext::equalsNoCase(protocol, frsProtocol());
}

// Removes every "-guid[...]" tag and undoes one level of escaping: "a-guid[123].txt" becomes
// "a.txt", and "a-Xguid[1]" becomes "a-guid[1]". Text before copyFrom has been copied or dropped
// already, and from is where the next search starts. A "guid[" preceded by anything other than "-"
// or an escape stays as ordinary text.
SLibString FRSUrl::GetOriginalFilename(const SLibString& name) {
    const Units s = unitsOf(name);
    const Units tag = asciiUnits("guid[");
    Units result;
    std::size_t copyFrom = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t i = s.find(tag, from);
        if (i == Units::npos)
            break;
        from = i + 1;
        // At index 0 there is no character before the tag, so s[i - 1] below would read out of
        // range.
        if (i == 0)
            continue;
        const SLibUnit before = s[i - 1];
        if (before == SLibUnit('-')) {
            const std::size_t close = s.find(SLibUnit(']'), i);
            if (close == Units::npos) {
                reportMissingTag("false", urltext::lib("Could not find guid closing tag"));
                // An unclosed tag gives back the name as passed in, including tags that were
                // already removed from result.
                return name;
            }
            // Copies up to but not including the "-", then resumes after the "]". For
            // "a-guid[123].txt" i is 2, so one character is copied, and copyFrom moves to 11, the
            // dot.
            result.append(s, copyFrom, i - 1 - copyFrom);
            copyFrom = close + 1;
            from = close + 1;
        } else if (before == SLibUnit('X')) {
            std::size_t runStart = i - 1;
            while (runStart > 0 && s[runStart - 1] == SLibUnit('X'))
                --runStart;
            // An escaped text: "-" then X characters then "guid["; one X is the escape.
            if (runStart > 1 && s[runStart - 1] == SLibUnit('-')) {
                // Drops just the last X of the run, so "a-XXguid[" becomes "a-Xguid[". The
                // runStart > 1 test wants at least one character before the "-", so a name
                // starting with "-Xguid[" keeps its X.
                result.append(s, copyFrom, i - 1 - copyFrom);
                copyFrom = i;
            }
        }
    }
    result.append(s, copyFrom, Units::npos);
    return libOfUnits(result);
}

// Takes off one tag, the last, and leaves escapes alone: "a-guid[1]-guid[2].txt" becomes
// "a-guid[1].txt". A name without a tag comes back unchanged and without a report; one whose last
// tag is unclosed comes back unchanged with a report.
SLibString FRSUrl::TrimLastGUIDFromFilename(const SLibString& name) {
    const Units s = unitsOf(name);
    const std::size_t at = s.rfind(asciiUnits("-guid["));
    if (at == Units::npos)
        return name;
    const std::size_t close = s.find(SLibUnit(']'), at);
    if (close == Units::npos) {
        SLibString message = urltext::lib("Original file name may be incorrect [");
        message += name;
        message += urltext::lib("].");
        reportMissingTag("false", message);
        return name;
    }
    return libOfUnits(s.substr(0, at) + s.substr(close + 1));
}

std::ostream& operator<<(std::ostream& out, const FRSUrl& url) {
#if defined(CORVAK_WIDE_UNITS)
    // The converter is a named object so that its buffer is still alive while the stream reads it.
    // Wide builds write UTF-8; the other branch writes the string's own bytes.
    const CUTFConverter utf8(url.MakeURL());
    return out << reinterpret_cast<const char*>(utf8.getBuffer());
#else
    return out << static_cast<const char*>(url.MakeURL());
#endif
}

} // namespace CORVAK_NAMESPACE
