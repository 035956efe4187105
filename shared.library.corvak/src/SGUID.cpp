// SGUID.cpp — new identifiers, the text form, extended identifiers and name digests.
//
// A new identifier is the system's GUID (source 1). When the system cannot make one, 26
// random bytes make a locally generated identifier (source 5): exactly the length the parser
// requires of that source, so its text reads back.
#include <corvak/MD5.h>
#include <corvak/SCrypt.h>
#include <corvak/SGUID.h>
#include <corvak/SStringHelper.h>
#include <corvak/STrace.h>

#include "GuidSources.h"
#include "LibAssert.h"

#include <platform/Guid.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

// Makes, parses, prints, orders and wraps identifiers held as one kind byte followed by a counted
// run of data bytes. The low four bits of the kind byte select the source, and requiredDataLength
// turns them into the one data length that source may have; the text constructor, ExtendGUID and
// StripExtendedGUID all rely on that rule. The text form is the kind byte and the data encoded
// together, so printing and parsing mirror each other. Create takes its bytes through two
// replaceable hooks that share one mutex-guarded static object.
constexpr unsigned kLocalDataBytes = 26;
constexpr unsigned kExtensionBytes = 5;  // the inner kind byte and the 32-bit value

// An empty function in either hook means the real source is used, so passing an empty function to
// a setter below restores normal behaviour.
struct Sources {
    std::mutex mutex;
    std::function<bool(unsigned char (&)[16])> creator;
    std::function<bool(unsigned char*, unsigned)> random;
};

// The function-local static is built on first use, so a hook can be set or read even during the
// static initialization of another source file.
Sources& sources() {
    static Sources instance;
    return instance;
}

// An installed creator's answer is final: when it returns false the platform is not asked, and
// Create goes on to its random path.
bool systemGuid(unsigned char (&bytes)[16]) {
    {
        Sources& s = sources();
        // The hook runs while this lock is held, and std::mutex is not recursive, so a hook must
        // not call the setters or create an SGUID itself. The inner block releases the lock before
        // the slower platform call.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.creator)
            return s.creator(bytes);
    }
    platform::Guid guid;
    if (!platform::createGuid(guid))
        return false;
    GUID g;
    g.Data1 = guid.data1;
    g.Data2 = guid.data2;
    g.Data3 = guid.data3;
    std::memcpy(g.Data4, guid.data4, 8);
    // Going through the GUID constructor gives the bytes the same field order as an identifier
    // built directly from a GUID.
    const SGUID made(g);
    std::memcpy(bytes, made.GetData(), 16);
    return true;
}

bool randomBytes(unsigned char* bytes, unsigned count) {
    {
        Sources& s = sources();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.random)
            return s.random(bytes, count);
    }
    SCrypt crypt(true);
    return crypt.random(bytes, static_cast<int>(count)) == SCrypt::Ok;
}

// Bits 4 to 6 of the kind byte tell how the host was identified, and so how many bytes its id
// takes. An unknown kind is reported and counted as 0.
unsigned hostIdSize(unsigned char kind) {
    switch (kind & 0x70) {
    case SGUID::Kind_FromEthernetCardId:
    case SGUID::Kind_Solaris_FromGetHostId:
        return 6;
    case SGUID::Kind_AIX_FromUUID_GEN:
    case SGUID::Kind_AIX_FromUName_M:
    case SGUID::Kind_HPUX_FromPartitionIdent:
    case SGUID::Kind_Random:
        return 8;
    default:
        CORVAK_REPORT("0");
        return 0;
    }
}

template <class S>
S asciiText(const SLibString& text) {
    std::basic_string<typename S::unit_type> units;
    // Each unit is cast on its own with no character set conversion, which is right only for ASCII
    // such as the encoded identifier text.
    for (const SLibUnit* p = text; *p != SLibUnit(0); ++p)
        units.push_back(static_cast<typename S::unit_type>(*p));
    return S(units.c_str());
}

void trace(int line, const char* text, unsigned long p1) { STraceObj(0, "sguid", line, 0)(text, STraceParameter(p1)); }

} // namespace

void setGuidCreatorForTests(std::function<bool(unsigned char (&)[16])> creator) {
    Sources& s = sources();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.creator = std::move(creator);
}

void setGuidRandomSourceForTests(std::function<bool(unsigned char*, unsigned)> source) {
    Sources& s = sources();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.random = std::move(source);
}

SGUID::SGUID() noexcept = default;

SGUID::SGUID(const GUID& guid) noexcept : m_source(Source_Windows), m_cbDataUsed(16), m_isNull(false) {
    // The three integer fields are stored low byte first by shifting, so the result does not
    // depend on the machine's byte order. Data1 0x01020304 becomes 04 03 02 01, and Data2 0x0506
    // becomes 06 05.
    for (int i = 0; i < 4; ++i)
        m_data[i] = static_cast<unsigned char>(guid.Data1 >> (8 * i));
    m_data[4] = static_cast<unsigned char>(guid.Data2);
    m_data[5] = static_cast<unsigned char>(guid.Data2 >> 8);
    m_data[6] = static_cast<unsigned char>(guid.Data3);
    m_data[7] = static_cast<unsigned char>(guid.Data3 >> 8);
    std::memcpy(m_data + 8, guid.Data4, 8);
}

SGUID::SGUID(const SLibString& text) {
    const SLibUnit nullText[] = {SLibUnit('N'), SLibUnit('U'), SLibUnit('L'), SLibUnit('L'), SLibUnit(0)};
    // The literal NULL is matched before decoding, because it is what ToString prints for a null
    // identifier; the object then keeps its default state.
    if (text == SLibString(nullText))
        return;
    // One byte more than the data array, for the kind byte in front. A decode that yields nothing
    // is refused, since bytes[0] is read next.
    unsigned char bytes[1 + sizeof m_data];
    unsigned used = 0;
    if (!SStringHelper::fromString(text, bytes, sizeof bytes, used) || used == 0) {
        trace(__LINE__, "cbDataUsed: %1", used);
        trace(__LINE__, "sizeof(GUID): %1", 16);
        trace(__LINE__, "sizeof(m_GUID.m_source): %1", 1);
        throw Error_InvalidString();
    }
    const unsigned char kind = bytes[0];
    const unsigned dataBytes = used - 1;
    const unsigned expected = requiredDataLength(kind, bytes + 1, dataBytes);
    // The length must match exactly, neither shorter nor longer. A Windows source needs 17 decoded
    // bytes: the kind byte and 16 of data.
    if (dataBytes != expected) {
        STraceObj(0, "sguid", __LINE__, 0)("failed to validate GUID: source = %1, bytesUsed = %2, bytesExpected = %3",
                                          STraceParameter(static_cast<unsigned long>(kind & 0x0F)),
                                          STraceParameter(static_cast<unsigned long>(dataBytes)));
        throw Error_InvalidString();
    }
    // The whole kind byte is kept, including the host and flag bits above the source, because
    // later length checks and printing need them.
    m_source = kind;
    std::memcpy(m_data, bytes + 1, dataBytes);
    m_cbDataUsed = static_cast<unsigned char>(dataBytes);
    m_isNull = (kind & 0x0F) == Source_NULL;
}

// The data pointer is read only for an extended source, to find the inner kind byte; for the
// others the kind byte alone decides.
unsigned SGUID::requiredDataLength(unsigned char kind, const unsigned char* data, unsigned used) noexcept {
    switch (kind & 0x0F) {
    case Source_NULL:
        return 0;
    case Source_Windows:
    case Source_TazzleCUID:
    case Source_3rdParty:
    case Source_Other:
        return 16;
    case Source_Solaris:
    case Source_AIX:
    case Source_HPUX:
    case Source_Linux:
        // Host id, 13 further bytes, and 4 more when the top bit is clear. A 6-byte host id gives
        // 23 with the bit clear and 19 with it set.
        return hostIdSize(kind) + 13 + ((kind & 0x80) != 0 ? 0 : 4);
    case Source_Local:
        return kLocalDataBytes;
    case Source_Extended: {
        // The inner identifier may not be extended itself; without an inner kind byte no
        // length fits.
        if (used == 0 || (data[0] & 0x0F) == Source_Extended)
            return ~0u;
        // The recursion goes one level deep, as an extended inner kind was refused above. An
        // extended Windows identifier needs 16 + 5 = 21 bytes.
        return requiredDataLength(data[0], data + 1, used - 1) + kExtensionBytes;
    }
    default:
        return 0;
    }
}

// The object is assigned only once the bytes are in hand, so when both sources fail and this
// throws, the old value is still there.
SGUID& SGUID::Create() {
    unsigned char bytes[16];
    if (systemGuid(bytes)) {
        *this = SGUID();
        m_source = Source_Windows;
        std::memcpy(m_data, bytes, 16);
        m_cbDataUsed = 16;
        m_isNull = false;
        return *this;
    }
    CORVAK_REPORT_MSG("0", "Locally Uniq Ids Generated Only");
    unsigned char local[kLocalDataBytes];
    if (!randomBytes(local, kLocalDataBytes))
        throw Error_GeneratingGUID();
    *this = SGUID();
    m_source = Source_Local;
    std::memcpy(m_data, local, kLocalDataBytes);
    m_cbDataUsed = kLocalDataBytes;
    m_isNull = false;
    return *this;
}

// Orders by the whole kind byte, then by data, then by length, so a prefix sorts first. Data bytes
// compare as stored, not as numbers: a GUID with Data1 0x100 (00 01 00 00) sorts before one with
// Data1 1 (01 00 00 00).
int SGUID::compare(const SGUID& other) const noexcept {
    if (m_source != other.m_source)
        return m_source < other.m_source ? -1 : 1;
    const unsigned common = m_cbDataUsed < other.m_cbDataUsed ? m_cbDataUsed : other.m_cbDataUsed;
    const int c = std::memcmp(m_data, other.m_data, common);
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (m_cbDataUsed != other.m_cbDataUsed)
        return m_cbDataUsed < other.m_cbDataUsed ? -1 : 1;
    return 0;
}

SWCharString SGUID::ToString() const {
    if (m_isNull)
        return SWCharString(u"NULL");
    unsigned char bytes[1 + sizeof m_data];
    bytes[0] = m_source;
    std::memcpy(bytes + 1, m_data, m_cbDataUsed);
    return asciiText<SWCharString>(SStringHelper::toString(bytes, 1u + m_cbDataUsed));
}

SAnsiString SGUID::ToAnsiString() const {
    if (m_isNull)
        return SAnsiString("NULL");
    unsigned char bytes[1 + sizeof m_data];
    bytes[0] = m_source;
    std::memcpy(bytes + 1, m_data, m_cbDataUsed);
    return asciiText<SAnsiString>(SStringHelper::toString(bytes, 1u + m_cbDataUsed));
}

SGUID SGUID::ExtendGUID(const SGUID& guid, uint32_t value) {
    // The inner identifier must be unextended, have its source's exact length and leave room for
    // five more bytes; otherwise a default identifier is returned, so callers have to check the
    // result.
    if (guid.IsExtendedGUID() ||
        guid.m_cbDataUsed != requiredDataLength(guid.m_source, guid.m_data, guid.m_cbDataUsed) ||
        guid.m_cbDataUsed + kExtensionBytes > sizeof guid.m_data) {
        CORVAK_REPORT("false");
        return SGUID();
    }
    SGUID extended;
    extended.m_source = Source_Extended;
    // Data layout: inner kind byte at 0, the value low byte first at 1 to 4, inner data from 5 on.
    // StripExtendedGUID reads the same offsets, so both must change together.
    extended.m_data[0] = guid.m_source;
    for (int i = 0; i < 4; ++i)
        extended.m_data[1 + i] = static_cast<unsigned char>(value >> (8 * i));
    std::memcpy(extended.m_data + kExtensionBytes, guid.m_data, guid.m_cbDataUsed);
    extended.m_cbDataUsed = static_cast<unsigned char>(guid.m_cbDataUsed + kExtensionBytes);
    extended.m_isNull = false;
    return extended;
}

bool SGUID::StripExtendedGUID(const SGUID& extended, SGUID& inner, uint32_t& value) {
    const SGUID source = extended;  // extended and inner may be one object
    // Both outputs are reset before any check, so a false return leaves a default identifier and 0
    // rather than stale values.
    inner = SGUID();
    value = 0;
    if (!source.IsExtendedGUID())
        return false;
    // This check also guarantees at least five data bytes, so the subtraction below cannot wrap.
    if (source.m_cbDataUsed != requiredDataLength(source.m_source, source.m_data, source.m_cbDataUsed)) {
        CORVAK_REPORT("false");
        return false;
    }
    inner.m_source = source.m_data[0];
    inner.m_cbDataUsed = static_cast<unsigned char>(source.m_cbDataUsed - kExtensionBytes);
    std::memcpy(inner.m_data, source.m_data + kExtensionBytes, inner.m_cbDataUsed);
    inner.m_isNull = (inner.m_source & 0x0F) == Source_NULL;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(source.m_data[1 + i]) << (8 * i);
    return true;
}

// The same name and source give the same identifier on every call. The length is fixed at 16, so
// the source must be one whose required length is 16, or the resulting text would be rejected by
// the parser.
SGUID SGUID::FromNameDigest(const SLibString& name, _Source source) {
    unsigned char digest[16];
#if defined(CORVAK_WIDE_UNITS)
    MD5::FromString(static_cast<const char16_t*>(name), digest, true);
#else
    const unsigned n = name.getNBytesForUTF8();
    std::vector<unsigned char> utf8(n + 1, 0);
    const unsigned length = name.toUTF8(utf8.data(), n + 1);
    if (length == ~0u) {
        // Bytes the locale rejects have no UTF-8 form: the name's own bytes are digested.
        CORVAK_REPORT_MSG("name.toUTF8", "name is not valid text of the current locale");
        MD5::FromString(static_cast<const char*>(name), digest);
    } else {
        // Only the converted length is digested, not the spare byte at the end of the buffer.
        MD5::Digest(utf8.data(), length, digest);
    }
#endif
    SGUID guid;
    guid.m_source = static_cast<unsigned char>(source);
    std::memcpy(guid.m_data, digest, 16);
    guid.m_cbDataUsed = 16;
    guid.m_isNull = false;
    return guid;
}

SLibString SGUID::MakeTazzleCUID(const SLibString& name) {
#if defined(CORVAK_WIDE_UNITS)
    return FromNameDigest(name, Source_TazzleCUID).ToString();
#else
    return FromNameDigest(name, Source_TazzleCUID).ToAnsiString();
#endif
}

// Shares its 16 digest bytes with MakeTazzleCUID for the same name; the source byte alone keeps
// the two identifiers apart.
SGUID SGUID::Make3rdPartyGUID(const SLibString& name) { return FromNameDigest(name, Source_3rdParty); }

} // namespace CORVAK_NAMESPACE
