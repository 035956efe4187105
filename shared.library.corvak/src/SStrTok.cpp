// SStrTok.cpp — one piece per call, split at a separator string.
#include <corvak/SStrTok.h>

#include "LibAssert.h"

namespace CORVAK_NAMESPACE {

SStrTok::SStrTok() = default;

// The separator goes through SetToken() instead of the initializer list, so an empty one is
// reported and leaves m_separator empty.
SStrTok::SStrTok(const SLibString& text, const SLibString& separator) : m_rest(text) { SetToken(separator); }

SStrTok::SStrTok(const SLibUnit* text, const SLibUnit* separator) {
    SetString(text);
    SetToken(separator);
}

SStrTok::SStrTok(const SStrTok& other) = default;
SStrTok& SStrTok::operator=(const SStrTok& other) = default;
SStrTok::~SStrTok() = default;

// Consumes m_rest from the front. With "a,,b" and "," the calls give "a", "", "b" and from then on
// "", so an empty piece does not by itself mean that the text is used up.
SLibString SStrTok::Next() {
    if (m_rest.isEmpty())
        return SLibString();
    if (m_separator.isEmpty()) {
        SLibString all = m_rest;
        m_rest.empty();
        return all;
    }
    const SLibString::iterator at = m_rest.find(m_separator);
    if (at == m_rest.end()) {
        SLibString all = m_rest;
        m_rest.empty();
        return all;
    }
    SLibString piece = m_rest.left(at);
    // Both terms count characters, as mid() expects. They are read before m_rest is replaced,
    // because at points into its buffer. For "ab,c" this is 2 + 1 = 3, leaving "c".
    const unsigned skip = m_rest.getCharIndex(at) + m_separator.getNChars();
    m_rest = m_rest.mid(skip);
    return piece;
}

// Drops one piece for good, so a later Next() continues inside the returned remainder.
SLibString SStrTok::RightStr() {
    Next();
    return m_rest;
}

void SStrTok::SetString(const SLibUnit* text) {
    if (text == nullptr) {
        CORVAK_REPORT("String != NULL");
        return;
    }
    m_rest = text;
}

void SStrTok::SetToken(const SLibString& separator) {
    if (separator.isEmpty()) {
        CORVAK_REPORT("!SString( Token ).isEmpty()");
        return;
    }
    m_separator = separator;
}

void SStrTok::SetToken(SLibChar separator) { SetToken(SLibString(separator)); }

void SStrTok::SetToken(const SLibUnit* separator) {
    if (separator == nullptr) {
        CORVAK_REPORT("Token != NULL");
        return;
    }
    SetToken(SLibString(separator));
}

void SStrTok::Set(const SLibString& text, const SLibString& separator) {
    m_rest = text;
    SetToken(separator);
}

} // namespace CORVAK_NAMESPACE
