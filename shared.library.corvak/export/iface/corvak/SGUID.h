// SGUID.h — the library's identifier: a kind byte followed by up to 32 bytes of identifier
// data, with a compact text form ("NULL", or the kind byte and the data in the library's
// identifier-safe base64).
//
// The low four bits of the kind byte are the source (_Source); bits 4-6 name how the host id
// of a platform identifier was obtained (_Kind); bit 7 is a variant flag. Each source fixes
// how many data bytes an identifier of it has; the parser accepts only that many.
//
// Errors: making a new identifier throws Error_GeneratingGUID when neither the system's GUID
// creation nor the random fallback works; parsing a text that is not an identifier throws
// Error_InvalidString. The other members throw nothing (apart from the allocation exception).
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

// A Windows GUID: its 16 bytes are Data1, Data2 and Data3 least significant byte first, then
// Data4.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

class CORVAK_API SGUID {
public:
    enum _Source {
        Source_NULL = 0,
        Source_Windows = 1,  // a Windows GUID (created or given)
        Source_Solaris = 2,  // 2, 3, 4 and 6: identifiers of other platforms carrying a host id
        Source_AIX = 3,
        Source_HPUX = 4,
        Source_Local = 5,  // made locally from random bytes
        Source_Linux = 6,
        Source_TazzleCUID = 7,  // MD5 of a name (MakeTazzleCUID)
        Source_3rdParty = 8,    // MD5 of a name (Make3rdPartyGUID)
        Source_Extended = 9,    // an inner identifier with a 32-bit value
        Source_Other = 10
    };
    // How a platform identifier's host id was obtained (bits 4-6 of the kind byte).
    enum _Kind {
        Kind_FromEthernetCardId = 0x10,
        Kind_Solaris_FromGetHostId = 0x20,
        Kind_AIX_FromUUID_GEN = 0x30,
        Kind_AIX_FromUName_M = 0x40,
        Kind_HPUX_FromPartitionIdent = 0x50,
        Kind_Random = 0x60
    };

    class CORVAK_API Error {
    public:
        virtual ~Error() = default;
    };
    class CORVAK_API Error_GeneratingGUID : public Error {};
    class CORVAK_API Error_InvalidString : public Error {};

    // The null identifier.
    SGUID() noexcept;
    // Source 1 with the 16 bytes of the GUID.
    explicit SGUID(const GUID& guid) noexcept;
    // Parses the text form; throws Error_InvalidString when it is not one.
    explicit SGUID(const SLibString& text);
    SGUID(const SGUID&) = default;
    SGUID& operator=(const SGUID&) = default;

    // Replaces this identifier with a new one (source 1; source 5 when the system cannot make
    // GUIDs) and returns it.
    SGUID& Create();

    bool IsNULL() const noexcept { return m_isNull; }
    bool IsExtendedGUID() const noexcept { return (m_source & 0x0F) == Source_Extended; }
    unsigned char GetKind() const noexcept { return m_source; }
    _Source GetSource() const noexcept { return static_cast<_Source>(m_source & 0x0F); }
    // The data bytes in use and their count.
    const unsigned char* GetData() const noexcept { return m_data; }
    unsigned GetDataLength() const noexcept { return m_cbDataUsed; }

    // -1, 0 or 1: the kind bytes, then the data bytes as unsigned values; when one data part
    // is a prefix of the other, the shorter one comes first.
    int compare(const SGUID& other) const noexcept;
    bool operator<(const SGUID& other) const noexcept { return compare(other) < 0; }
    bool operator<=(const SGUID& other) const noexcept { return compare(other) <= 0; }
    bool operator==(const SGUID& other) const noexcept { return compare(other) == 0; }
    bool operator!=(const SGUID& other) const noexcept { return compare(other) != 0; }

    // "NULL", or the kind byte and the data bytes in the identifier-safe base64.
    SWCharString ToString() const;
    SAnsiString ToAnsiString() const;

    // The extended identifier of guid and value (source 9: the inner kind byte, the value
    // least significant byte first, the inner data); the null identifier, after an assertion
    // report, when guid is already extended or its length does not fit its source.
    static SGUID ExtendGUID(const SGUID& guid, uint32_t value);
    // Splits an extended identifier into its inner identifier and value; false (inner null,
    // value 0) when it is not one. extended and inner may be the same object.
    static bool StripExtendedGUID(const SGUID& extended, SGUID& inner, uint32_t& value);
    // The text of the source-7 identifier whose data is the MD5 of the name's UTF-8 bytes.
    static SLibString MakeTazzleCUID(const SLibString& name);
    // The source-8 identifier whose data is the MD5 of the name's UTF-8 bytes.
    static SGUID Make3rdPartyGUID(const SLibString& name);

private:
    // The number of data bytes an identifier of this kind byte has; for source 9 the inner
    // kind byte (data[0]) decides, and an identifier without data bytes has none of that form.
    static unsigned requiredDataLength(unsigned char kind, const unsigned char* data, unsigned used) noexcept;
    static SGUID FromNameDigest(const SLibString& name, _Source source);

    unsigned char m_source = 0;
    unsigned char m_data[32] = {};
    unsigned char m_cbDataUsed = 0;
    bool m_isNull = true;
};

} // namespace CORVAK_NAMESPACE
