// ReguidTransform.h — writes a DU's new MSI product code and its new Add/Remove Programs entry
// GUID into the arguments of the seed actions that name them.
#pragma once

#include <zavrel/tools/oemparser/ISeedTransform.h>

#include <string>

namespace OemParser {

class ReguidTransform : public ISeedTransform {
public:
    /// Takes braced GUID texts; a leading "{" and a trailing "}" are dropped from texts longer
    /// than one character.
    ReguidTransform(const std::wstring& msiGuid, const std::wstring& arpGuid);

    const std::wstring& msiGuid() const { return msiGuid_; }
    const std::wstring& arpGuid() const { return arpGuid_; }

    /// The "guid" argument of "UninstallDUBundle" gets the MSI GUID, the "PRODUCT_CODE" argument
    /// of "RemoveARPEntry" and "AddARPEntry" the entry GUID (ids compared exactly). True when
    /// any argument was written.
    bool apply(xercesc::DOMDocument* document) override;

private:
    std::wstring msiGuid_;
    std::wstring arpGuid_;
};

}  // namespace OemParser
