// SScanString.cpp — placeholder matching and the typed reads of the captured values.
#include <corvak/NeutralString.h>
#include <corvak/SScanString.h>
#include <corvak/SStringConv.h>

#include <cwctype>
#include <limits>

namespace CORVAK_NAMESPACE {
namespace {

#if defined(CORVAK_WIDE_UNITS)
using LibConv = SWCharStringConv;
#else
using LibConv = SAnsiStringConv;
#endif

bool isBlank(SLibUnit c) {
    const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<SLibUnit>>(c));
    if (u == '\t' || u == ' ' || u == 0x3000)
        return true;
    if (sizeof(SLibUnit) == 1 && u >= 0x80)
        return false;  // a byte of a multibyte character
    return std::iswspace(static_cast<wint_t>(u)) != 0;
}

} // namespace

long SScanString::isTag(SLibUnit c) noexcept { return c >= SLibUnit('0') && c <= SLibUnit('9') ? long(c - '0') : -1; }

SScanString::SScanString(const SLibString& text, const SLibString& format) {
    m_values.SetSize(static_cast<unsigned>(m_growth));
    const SLibUnit* f = format;
    const SLibUnit* fEnd = f + std::char_traits<SLibUnit>::length(f);
    const SLibUnit* t = text;
    const SLibUnit* tEnd = t + std::char_traits<SLibUnit>::length(t);
    while (f != fEnd && t != tEnd) {
        while (f != fEnd && isBlank(*f))
            ++f;
        while (t != tEnd && isBlank(*t))
            ++t;
        if (f == fEnd || t == tEnd)
            break;
        if (*f != SLibUnit('%')) {
            if (*f != *t)
                break;
            ++f;
            ++t;
            continue;
        }
        if (f + 1 == fEnd || isTag(f[1]) < 1) {
            ++f;  // not a placeholder: the "%" is skipped
            continue;
        }
        ++f;
        long number = 0;
        while (f != fEnd && isTag(*f) >= 0) {
            if (number < 1000000)
                number = number * 10 + isTag(*f);
            ++f;
        }
        const bool hasStop = f != fEnd;
        const SLibUnit stop = hasStop ? *f : SLibUnit(0);
        const SLibUnit* valueEnd = t;
        while (valueEnd != tEnd && !isBlank(*valueEnd) && !(hasStop && *valueEnd == stop))
            ++valueEnd;
        while (static_cast<long>(m_values.GetSize()) < number) {
            m_growth *= 2;
            m_values.SetSize(static_cast<unsigned>(m_growth));
        }
        strEntry& entry = m_values[static_cast<unsigned>(number - 1)];
        entry.value = SLibString(std::basic_string<SLibUnit>(t, valueEnd).c_str());
        entry.read = false;
        if (number - 1 > m_highest)
            m_highest = number - 1;
        ++m_found;
        t = valueEnd;
    }
}

SScanString::~SScanString() = default;

SScanString::strEntry* SScanString::take() {
    const long index = m_next++;
    if (index > m_highest)
        return nullptr;
    strEntry& entry = m_values[static_cast<unsigned>(index)];
    return entry.value.isEmpty() ? nullptr : &entry;
}

SScanString& SScanString::operator>>(SLibString& out) {
    if (strEntry* e = take()) {
        out = e->value;
        e->read = true;
    }
    return *this;
}

SScanString& SScanString::operator>>(SLibChar& out) {
    if (strEntry* e = take()) {
        if (e->value.getNChars() == 1) {
            out = e->value.getAt(0u);
            e->read = true;
        }
    }
    return *this;
}

template <class T>
SScanString& SScanString::readInteger(T& out, bool allowNegative) {
    if (strEntry* e = take())
        e->read = StringConvToInteger(e->value, out, SLibUnit(0), std::numeric_limits<T>::max(),
                                      static_cast<T>(std::numeric_limits<T>::max() / 10), 10, allowNegative);
    return *this;
}

SScanString& SScanString::operator>>(long& out) { return readInteger(out, true); }
SScanString& SScanString::operator>>(unsigned long& out) { return readInteger(out, false); }
SScanString& SScanString::operator>>(short& out) { return readInteger(out, true); }
SScanString& SScanString::operator>>(unsigned short& out) { return readInteger(out, false); }

SScanString& SScanString::operator>>(double& out) {
    if (strEntry* e = take())
        e->read = LibConv::FromString(e->value, out);
    return *this;
}

bool SScanString::varOut(long n) const {
    if (n < 1 || n - 1 > m_highest)
        return false;
    return m_values[static_cast<unsigned>(n - 1)].read;
}

} // namespace CORVAK_NAMESPACE
