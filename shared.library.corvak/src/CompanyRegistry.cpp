// CompanyRegistry.cpp — the company key classes and the server type take-over.
#include <registrykeys/CompanyRegistry.h>

#include <corvak/NeutralString.h>

#include "HostText.h"
#include "LibAssert.h"

#include <set>
#include <string>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

// Builds registry key paths for the product's areas and lets an instance key take over what it
// lacks from the key of its server type. ServerRegistry keeps two paths in step: m_subKey, which
// runs through Instances when an instance is given, and the type path, rebuilt from m_area and
// m_subPath. Its reads and enumerations look in the object's own key first and copy missing
// entries from the type key, so a read can write. The area classes fix the area name and append an
// optional subkey; ConfigMgrRegistry also turns its subkeys into ServerType records.
SLibString lib(const wchar_t* text) { return detail::libFromWide(text); }

// The separator goes in even when a part is empty, so an empty first part would yield a leading
// backslash. That is why the constructors with an optional subkey and ServerRegistry::appendKey
// test for empty before joining.
SLibString joined(const SLibString& a, const SLibString& b) {
    SLibString out(a);
    out += lib(L"\\");
    out += b;
    return out;
}

// Decimal text of an unsigned 32-bit number, as a stored number is read back.
bool dwordFrom(const SLibString& text, unsigned long& out) {
    uint32_t value = 0;
    // out is written only after a successful conversion; on failure the caller's number keeps its
    // old value.
    if (!StringConvToInteger(text, value, SLibUnit(0), uint32_t(0xFFFFFFFFu), uint32_t(0xFFFFFFFFu / 10), 10, false))
        return false;
    out = value;
    return true;
}

} // namespace

// Carries the Software prefix itself, so keys built from this path pass an empty base string,
// whereas the constructors below hand the prefix over as a separate argument.
SLibString CompanyRegistry::CompanyKeyPath() { return lib(L"Software\\Quenex Vormil\\Suite Yarvel 4.0"); }

CompanyRegistry::CompanyRegistry(bool b)
    : Registry(SLibStringCI(lib(L"Quenex Vormil\\Suite Yarvel 4.0")), SLibStringCI(lib(L"Software\\")),
               companyRegistryHandle, b) {}

CompanyRegistry::CompanyRegistry(const SLibString& area, bool b)
    : Registry(SLibStringCI(joined(lib(L"Quenex Vormil\\Suite Yarvel 4.0"), area)), SLibStringCI(lib(L"Software\\")),
               companyRegistryHandle, b) {}

CompanyRegistry::CompanyRegistry(const SLibStringCI& key, const SLibStringCI& base, HKEY const& root, bool b)
    : Registry(key, base, root, b) {}

CompanyRegistry::~CompanyRegistry() = default;

// Changes only the path held in m_subKey. ServerRegistry has its own appendKey because its type
// path must grow by the same part.
void CompanyRegistry::appendKey(const SLibString& subkey) { m_subKey = SLibStringCI(joined(m_subKey, subkey)); }

// ---- ServerRegistry ----

ServerRegistry::ServerRegistry(const SLibString& area, const SLibString& instance)
    : CompanyRegistry(area, true), m_area(area), m_instance(instance) {
    // The qualified calls leave m_subPath empty, because the type path must not contain the
    // instance. With area A and instance one, m_subKey ends in A\Instances\one while
    // ServerTypeKeyPath ends in A. Without an instance both name the same key.
    if (!instance.isEmpty()) {
        CompanyRegistry::appendKey(lib(L"Instances"));
        CompanyRegistry::appendKey(instance);
    }
}

ServerRegistry::~ServerRegistry() = default;

void ServerRegistry::appendKey(const SLibString& subkey) {
    // The first part is taken as it stands, since joining it to an empty m_subPath would start the
    // path with a backslash. Appending X and then Y gives X\Y here and the same tail on m_subKey.
    m_subPath = m_subPath.isEmpty() ? subkey : joined(m_subPath, subkey);
    CompanyRegistry::appendKey(subkey);
}

SLibString ServerRegistry::ServerTypeKeyPath() const {
    SLibString path = joined(CompanyKeyPath(), m_area);
    return m_subPath.isEmpty() ? path : joined(path, m_subPath);
}

// The path already starts at Software, hence the empty base string. The key follows this object to
// its remote machine, so both keys are read from the same registry.
Registry ServerRegistry::serverTypeKey() const {
    Registry key(SLibStringCI(ServerTypeKeyPath()), SLibStringCI(), companyRegistryHandle);
    if (IsRemoteReg())
        key.SetRemoteMachine(GetRemoteMachineName());
    return key;
}

// An empty text counts as missing in both keys. A value that is present but empty in the instance
// key is therefore replaced when the type key has text for it.
SLibString ServerRegistry::ReadValue(const SLibString& name) {
    SLibString value = Registry::ReadValue(name);
    if (!value.isEmpty())
        return value;
    const SLibString typePath = ServerTypeKeyPath();
    // Equal paths mean the object already stands on the type key, so there is nothing to take
    // over.
    if (typePath.compare(m_subKey) == 0)
        return Registry::ReadValue(name);
    Registry typeKey = serverTypeKey();
    const SLibString typeValue = typeKey.ReadValue(name);
    if (typeValue.isEmpty())
        return Registry::ReadValue(name);
    unsigned long type = 0;
    unsigned long number = 0;
    // The copy keeps the type where it can: text, or a value whose type cannot be read, is written
    // as text, and a number as a number if its text parses. A value of another type is not copied,
    // only returned.
    if (!typeKey.GetType(name, type) || type == kRegSz)
        (void)WriteValue(name, typeValue);
    else if (type == kRegDword) {
        if (dwordFrom(typeValue, number))
            (void)WriteValue(name, number);
        else
            (void)WriteValue(name, typeValue);
    }
    return typeValue;
}

// The default comes into play only after both the own key and the type key gave an empty text.
SLibString ServerRegistry::ReadValue(const SLibString& name, const SLibString& defaultValue) {
    const SLibString value = ReadValue(name);
    return value.isEmpty() ? Registry::ReadValue(name, defaultValue) : value;
}

SLibString ServerRegistry::ReadValue(const SLibString& name, unsigned long defaultValue) {
    const SLibString value = ReadValue(name);
    return value.isEmpty() ? Registry::ReadValue(name, defaultValue) : value;
}

// Lists the instances of the whole area: neither this object's own instance nor its m_subPath
// enters the path.
Registry::KeyIterator ServerRegistry::EnumInstances() {
    Registry instances(SLibStringCI(joined(joined(CompanyKeyPath(), m_area), lib(L"Instances"))), SLibStringCI(),
                       companyRegistryHandle);
    if (IsRemoteReg())
        instances.SetRemoteMachine(GetRemoteMachineName());
    // The iterator's handle is its own: the temporary object closes only its handles.
    return instances.EnumSubKeys();
}

// Only names are compared here, so a value that is present but empty stays as it is, unlike in
// ReadValue.
Registry::ValueIterator ServerRegistry::EnumValues() {
    std::set<SLibStringCI> names;
    for (ValueIterator it = Registry::EnumValues(); it; ++it)
        names.insert(it.GetName());
    if (ServerTypeKeyPath().compareNoCase(m_subKey) != 0) {
        Registry typeKey = serverTypeKey();
        for (ValueIterator it = typeKey.EnumValues(); it; ++it)
            if (names.count(it.GetName()) == 0)
                (void)CopyValue(GetRootHandle(), m_subKey, it.GetName(), typeKey.GetRootHandle(), typeKey.GetKeyName(),
                                it.GetName());
    }
    // A second enumeration is needed, because the first one ran before the missing values were
    // copied in.
    return Registry::EnumValues();
}

Registry::KeyIterator ServerRegistry::EnumSubKeys() {
    std::set<SLibStringCI> names;
    for (KeyIterator it = Registry::EnumSubKeys(); it; ++it)
        names.insert(it.GetKey());
    if (ServerTypeKeyPath().compareNoCase(m_subKey) != 0) {
        Registry typeKey = serverTypeKey();
        // The missing names are gathered first, so the walk over the type key has ended before
        // CopyKey starts to write.
        std::vector<SLibStringCI> missing;
        for (KeyIterator it = typeKey.EnumSubKeys(); it; ++it)
            if (names.count(it.GetKey()) == 0)
                missing.push_back(it.GetKey());
        for (const auto& name : missing)
            (void)CopyKey(GetRootHandle(), joined(m_subKey, name), typeKey.GetRootHandle(),
                          joined(typeKey.GetKeyName(), name));
    }
    return Registry::EnumSubKeys();
}

// ---- the area classes ----

APSRegistry::APSRegistry(const SLibString& instance, const SLibString& subkey)
    : ServerRegistry(SLibString(APSRegistryKey), instance) {
    // Runs ServerRegistry::appendKey, so the subkey reaches both paths: for instance one and
    // subkey X, m_subKey ends in Instances\one\X and the type path in X directly below the area.
    if (!subkey.isEmpty())
        appendKey(subkey);
}
APSRegistry::~APSRegistry() = default;

EnterpriseRegistry::EnterpriseRegistry(bool b, const SLibString& subkey) : CompanyRegistry(lib(L"Enterprise"), b) {
    if (!subkey.isEmpty())
        appendKey(subkey);
}
EnterpriseRegistry::~EnterpriseRegistry() = default;

// Options lies below the Enterprise area, so a subkey X ends up at Enterprise\Options\X.
OptionsRegistry::OptionsRegistry(SLibString subkey) : EnterpriseRegistry(true, lib(L"Options")) {
    if (!subkey.isEmpty())
        appendKey(subkey);
}
OptionsRegistry::~OptionsRegistry() = default;

LoggingRegistry::LoggingRegistry(const SLibString& subkey) : CompanyRegistry(lib(L"Logging"), true) {
    if (!subkey.isEmpty())
        appendKey(subkey);
}
LoggingRegistry::~LoggingRegistry() = default;

ConfigMgrRegistry::ConfigMgrRegistry(const SLibString& subkey) : CompanyRegistry(lib(L"Config Manager"), true) {
    if (!subkey.isEmpty())
        appendKey(subkey);
}
ConfigMgrRegistry::~ConfigMgrRegistry() = default;

// Returns false without touching types when the key or its subkeys are missing. After an empty
// field it also returns false, but types then holds just the records completed before it.
bool ConfigMgrRegistry::Get(SIArray<ServerType>& types) {
    if (!KeyExists())
        return false;
    std::vector<SLibString> keys;
    for (KeyIterator it = EnumSubKeys(); it; ++it)
        keys.push_back(it.GetKey());
    if (keys.empty())
        return false;
    types.RemoveAll();
    // Runs parallel to fields below: message i belongs to field i, so both lists must keep the
    // same order and length.
    static const char* const kMessages[] = {
        "SocksServerRegistry::Get Invalid value for server key",
        "SocksServerRegistry::Get Invalid value for service name",
        "SocksServerRegistry::Get Invalid value for path",
        "SocksServerRegistry::Get Invalid value for dependency",
        "SocksServerRegistry::Get Invalid value for command line",
        "SocksServerRegistry::Get Invalid value for depend on ebus",
    };
    for (const auto& key : keys) {
        ConfigMgrRegistry server(key);
        ServerType type;
        type.keyName = key;
        SLibString* fields[] = {&type.keyName, &type.serviceName, &type.path, &type.dependency, &type.commandLine,
                                &type.isDependsOnEbus};
        static const wchar_t* const kNames[] = {L"ServiceName", L"Path", L"Dependency", L"CommandLine",
                                                L"IsDependsOnEbus"};
        // Field 0 is the key name, set above; the others are read from the registry. kNames has no
        // entry for field 0, hence i - 1: field 1 reads ServiceName and field 5 reads
        // IsDependsOnEbus.
        for (int i = 0; i < 6; ++i) {
            if (i > 0)
                *fields[i] = server.Registry::ReadValue(lib(kNames[i - 1]));
            if (fields[i]->isEmpty()) {
                CORVAK_REPORT_MSG("FALSE", kMessages[i]);
                return false;
            }
        }
        types.Add(type);
    }
    return true;
}

ODBCRegistry::ODBCRegistry()
    : Registry(SLibStringCI(lib(L"ODBC")), SLibStringCI(lib(L"Software\\")), HKEY_LOCAL_MACHINE) {}

ODBCRegistry::ODBCRegistry(const SLibString& area)
    : Registry(SLibStringCI(joined(lib(L"ODBC"), area)), SLibStringCI(lib(L"Software\\")), HKEY_LOCAL_MACHINE),
      m_odbcPath(area) {}

ODBCRegistry::~ODBCRegistry() = default;

// m_odbcPath follows m_subKey but leaves out the ODBC part: with area A, appending B makes it A\B.
void ODBCRegistry::appendKey(const SLibString& subkey) {
    m_subKey = SLibStringCI(joined(m_subKey, subkey));
    m_odbcPath = joined(m_odbcPath, subkey);
}

} // namespace CORVAK_NAMESPACE
