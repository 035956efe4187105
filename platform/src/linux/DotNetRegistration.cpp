// DotNetRegistration.cpp — the .NET registration stand-in: assembly files of our documented text
// form, and their COM class keys in the machine database's HKEY_CLASSES_ROOT.
#include <platform/DotNetRegistration.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>
#include <platform/SystemMessages.h>
#include <platform/Utf8.h>

#include "MachineText.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::dotnet {

namespace {

namespace reg = platform::registry;

// Must be the whole first line of an assembly file, apart from a trailing carriage return.
const std::wstring kHeader = L"zavrel-assembly 1";
// Stands when the file has no runtime line.
const std::wstring kDefaultRuntime = L"v2.0.50727";
const std::wstring kManagedCategory = L"{62C8FE65-4EBB-45E7-B440-6E39B2CDBF29}";

std::wstring fileUrl(std::wstring_view path) {
    std::wstring url = L"file:///";
    for (const wchar_t c : path) url += c == L'\\' ? L'/' : c;
    return url;
}

[[noreturn]] void throwLoad(std::wstring_view path, const std::wstring& type, const std::wstring& reason) {
    throw ManagedException(type, L"Could not load file or assembly '" + fileUrl(path) +
                                     L"' or one of its dependencies. " + reason);
}

// Turns a registry result into an exception: zero passes, access denied gets its own type, and any
// other code becomes an IOException with the system's text. The key is used only for the message.
void check(std::uint32_t result, std::wstring_view key) {
    if (result == 0) return;
    const std::wstring where = L"HKEY_CLASSES_ROOT\\" + std::wstring(key);
    if (result == kErrorAccessDenied) throw ManagedException(L"System.UnauthorizedAccessException", L"Access to the registry key '" + where + L"' is denied.");
    throw ManagedException(L"System.IO.IOException", systemMessage(result) + L" (" + where + L")");
}

void write(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    check(reg::writeValue(reg::Hive::ClassesRoot, key, name, reg::Value::string(text)), key);
}

// Deletes a key with everything below it; a missing key is fine.
void deleteTree(const std::wstring& key) {
    // Only a missing key ends the call here; another open error falls through to the enumeration,
    // where check reports it.
    if (reg::openKey(reg::Hive::ClassesRoot, key) == kErrorFileNotFound) return;
    std::vector<std::wstring> children;
    // The child names are collected before any is deleted, so the recursion does not disturb the
    // enumeration. The key itself goes last, once it has no sub-keys.
    check(reg::enumSubKeys(reg::Hive::ClassesRoot, key, children), key);
    for (const auto& child : children) deleteTree(key + L"\\" + child);
    check(reg::deleteKey(reg::Hive::ClassesRoot, key), key);
}

// Removes a key's default value; a missing key or value is fine.
void deleteDefaultValue(const std::wstring& key) {
    if (reg::openKey(reg::Hive::ClassesRoot, key) == kErrorFileNotFound) return;
    const std::uint32_t result = reg::deleteValue(reg::Hive::ClassesRoot, key, L"");
    // The key can exist without a default value, which is no error here.
    if (result != kErrorFileNotFound) check(result, key);
}

// Deletes a key that holds nothing any more (no sub-keys, no values); a missing key is fine.
void deleteIfEmpty(const std::wstring& key) {
    if (reg::openKey(reg::Hive::ClassesRoot, key) == kErrorFileNotFound) return;
    std::vector<std::wstring> children;
    std::vector<std::wstring> values;
    check(reg::enumSubKeys(reg::Hive::ClassesRoot, key, children), key);
    check(reg::enumValues(reg::Hive::ClassesRoot, key, values), key);
    if (children.empty() && values.empty()) check(reg::deleteKey(reg::Hive::ClassesRoot, key), key);
}

}  // namespace

// The base is initialized before the members, so both texts are converted to UTF-8 for what()
// before they are moved from.
ManagedException::ManagedException(std::wstring typeName, std::wstring message)
    : std::runtime_error(toUtf8(typeName) + ": " + toUtf8(message)), typeName_(std::move(typeName)), message_(std::move(message)) {}

// Reads a header line, then key=value lines; blank lines and lines starting with # are skipped. A
// malformed line or an unknown key rejects the whole file, so a caller never gets a partly read
// assembly. If name or runtime is repeated, the last one counts.
Assembly loadAssemblyFrom(std::wstring_view path) {
    if (path.empty()) throw ManagedException(L"System.ArgumentException", L"Empty path name is not legal.");
    const std::filesystem::path host = toHostPath(path);
    std::error_code ec;
    // With the error code overload a folder or a failed lookup also ends up here, as a file not
    // found.
    if (!std::filesystem::is_regular_file(host, ec)) throwLoad(path, L"System.IO.FileNotFoundException", L"The system cannot find the file specified.");
    std::ifstream in(host, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) throwLoad(path, L"System.IO.FileLoadException", L"The file could not be read.");
    // Does not return, because throwLoad always throws. The parsing below relies on that: after a
    // failed find it would otherwise go on with npos.
    const auto notAnAssembly = [&] {
        throwLoad(path, L"System.BadImageFormatException", L"The module was expected to contain an assembly manifest.");
    };

    Assembly assembly;
    assembly.path = std::wstring(path);
    assembly.runtimeVersion = kDefaultRuntime;
    std::wistringstream lines(fromUtf8(bytes.str()));
    std::wstring line;
    bool first = true;
    while (std::getline(lines, line)) {
        // The file is read in binary mode, so CRLF line ends leave a carriage return on the line.
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (first) {
            if (line != kHeader) notAnAssembly();
            first = false;
            continue;
        }
        if (line.empty() || line.front() == L'#') continue;
        const auto equals = line.find(L'=');
        if (equals == std::wstring::npos) notAnAssembly();
        const std::wstring key = line.substr(0, equals);
        const std::wstring value = line.substr(equals + 1);
        // An empty name or runtime value matches no branch and is rejected in the last one.
        if (key == L"name" && !value.empty()) {
            assembly.fullName = value;
        } else if (key == L"runtime" && !value.empty()) {
            assembly.runtimeVersion = value;
        } else if (key == L"type") {
            ComType type;
            // The value is full name;class id;ProgId, split at the first two semicolons. In
            // N.C;{id};N.C.1 the ProgId is N.C.1; without the third part, or with it empty, it is
            // N.C.
            const auto a = value.find(L';');
            if (a == std::wstring::npos) notAnAssembly();
            const auto b = value.find(L';', a + 1);
            type.fullName = value.substr(0, a);
            type.classId = value.substr(a + 1, b == std::wstring::npos ? std::wstring::npos : b - a - 1);
            type.progId = b == std::wstring::npos ? std::wstring() : value.substr(b + 1);
            if (type.progId.empty()) type.progId = type.fullName;
            // These texts become registry key names. A backslash in the ProgId would address a
            // nested key, and the class id names a subtree that unregisterAssembly deletes whole.
            // The check comes after the fallback, so a full name used as ProgId is tested too.
            if (type.fullName.empty() || !detail::isBracedGuid(type.classId) || type.progId.find(L'\\') != std::wstring::npos) notAnAssembly();
            assembly.types.push_back(std::move(type));
        } else {
            notAnAssembly();
        }
    }
    // The flag is still set when the file had no lines at all.
    if (first || assembly.fullName.empty()) notAnAssembly();
    return assembly;
}

// Writes the ProgId and class keys for each type in turn. The first registry failure throws and
// leaves what was already written in place. False means the assembly has no COM types, not that a
// write failed.
bool registerAssembly(const Assembly& assembly, RegistrationFlags flags) {
    for (const ComType& type : assembly.types) {
        write(type.progId, L"", type.fullName);
        write(type.progId + L"\\CLSID", L"", type.classId);
        const std::wstring classKey = L"CLSID\\" + type.classId;
        write(classKey, L"", type.fullName);
        const std::wstring server = classKey + L"\\InprocServer32";
        // COM loads mscoree.dll for such a class, and the Class, Assembly and RuntimeVersion
        // values beside it tell the runtime what to create.
        write(server, L"", L"mscoree.dll");
        write(server, L"ThreadingModel", L"Both");
        write(server, L"Class", type.fullName);
        write(server, L"Assembly", assembly.fullName);
        write(server, L"RuntimeVersion", assembly.runtimeVersion);
        if (flags == RegistrationFlags::SetCodeBase) write(server, L"CodeBase", fileUrl(assembly.path));
        write(classKey + L"\\ProgId", L"", type.progId);
        const std::wstring category = classKey + L"\\Implemented Categories\\" + kManagedCategory;
        // The category is marked by the key's presence alone, so it is created without a value.
        check(reg::createKey(reg::Hive::ClassesRoot, category), category);
    }
    return !assembly.types.empty();
}

// Works from the types listed in the assembly, not from what the registry holds. Missing keys and
// values are accepted, so a repeated call or a half-finished registration does not throw for them.
bool unregisterAssembly(const Assembly& assembly) {
    for (const ComType& type : assembly.types) {
        deleteTree(L"CLSID\\" + type.classId);
        // A ProgId is a name any component may share (another version's "CurVer", or a key such
        // as "CLSID"): only the values written here go, and a key only once it is empty.
        const std::wstring progIdClass = type.progId + L"\\CLSID";
        // The CLSID sub-key goes first, because the ProgId key cannot count as empty while it has
        // a child. If a CurVer sub-key remains, the ProgId key stays and loses only its default
        // value.
        deleteDefaultValue(progIdClass);
        deleteIfEmpty(progIdClass);
        deleteDefaultValue(type.progId);
        deleteIfEmpty(type.progId);
    }
    return !assembly.types.empty();
}

}  // namespace platform::dotnet
