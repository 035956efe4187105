// DURenameUtil.cpp — DU renames, seed transforms and the MSI re-GUID.
#include <zavrel/tools/mofrin/DURenameUtil.h>

#include "GuidSource.h"

#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/ReguidTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>
#include <zavrel/tools/oemparser/TransformDriver.h>

#include <zavrel/shared/File.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>

using platform::MsiHandle;
using platform::MsiHandleHolder;

namespace {

// Capacity in wide characters, terminator included, of the buffer each Attributes value is read
// into. A read that does not succeed with this size ends the component walk with that call's code.
constexpr std::uint32_t kAttributesBufferSize = 1024;
// Bits of the Attributes column in the Component table, 4 and 32 in decimal. They are tested as
// bits, not as whole values, since a component can carry further flags beside them.
constexpr long kRegistryKeyPath = 0x04;
constexpr long kOdbcDataSourceKeyPath = 0x20;

// Shared by the whole process and unguarded, so a source has to be set before other threads ask
// for GUIDs. Null selects the platform generator.
GuidSource currentGuidSource = nullptr;

// The file name is appended without a separator, so the folder path from getDUFolderPath has to
// end with one.
std::wstring seedPathOf(const std::wstring& root, const ResolvedID& id, bool languageAware) {
    return getDUFolderPath(root, id, languageAware) + L"seed.xml";
}

// False, after the error line, when the DU has no seed.
bool seedExists(const std::wstring& seed) {
    if (PocoWrapper::File(seed).exists()) return true;
    logError(seed + L" not found. Skipping rename...");
    return false;
}

// Opens and runs a view on the query; 0 or the failing call's code, reported.
std::uint32_t openAndExecute(MsiHandle database, const std::wstring& query, MsiHandleHolder& view) {
    // The holder belongs to the caller because fetching and modifying go on through the opened
    // view after this function has returned.
    std::uint32_t result = platform::msiDatabaseOpenView(database, query, view.receive());
    if (result != platform::kMsiErrorSuccess) {
        logError(L"Failed to open view for query" + query);
        return result;
    }
    // The 0 stands for no parameter record; the queries run here are complete texts without
    // placeholders.
    result = platform::msiViewExecute(view.get(), 0);
    if (result != platform::kMsiErrorSuccess) logError(L"Failed to execute view for query" + query);
    return result;
}

// Writes the text to field 2 of the record and the record back to its row.
std::uint32_t replaceField2(MsiHandle view, MsiHandle record, const std::wstring& value, const std::wstring& query) {
    // With SELECT *, field 2 is the second column of the table: Value in Property, ComponentId in
    // Component. Setting it changes just the record in memory, and the row follows with the modify
    // call below.
    std::uint32_t result = platform::msiRecordSetString(record, 2, value);
    if (result != platform::kMsiErrorSuccess) {
        logError(L"Failed to set record value : " + value);
        return result;
    }
    // The record must come from this same view. Field 1, the primary key in both tables, is left
    // alone, so the replace lands on the row that was fetched.
    result = platform::msiViewModify(view, platform::kMsiModifyReplace, record);
    if (result != platform::kMsiErrorSuccess) logError(L"Failed to replace record view for query : " + query);
    return result;
}

// Accepts a text only when the whole of it is a number: "260" gives 260, while "4x" stops at the x
// and fails, and an empty text fails before the conversion. The output may have been written even
// when the answer is false, so callers must test the result first.
bool parseDecimal(const std::wstring& text, long& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but does not clear it on success, so a leftover value from an
    // earlier call would make a good number look bad.
    errno = 0;
    value = std::wcstol(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == L'\0';
}

}  // namespace

// Hands back the replaced source so that a caller can restore it afterwards.
GuidSource setGuidSource(GuidSource source) {
    const GuidSource previous = currentGuidSource;
    currentGuidSource = source;
    return previous;
}

// Gives the braced, upper-case form that Windows Installer expects for product and component
// codes. An empty string is the failure signal, and callers must check for it before writing the
// text anywhere.
std::wstring newGuidString() {
    platform::Guid guid;
    const bool made = currentGuidSource != nullptr ? currentGuidSource(guid) : platform::createGuid(guid);
    if (!made) {
        logError(L"Failed to generate new guid.");
        return L"";
    }
    // The text takes 38 characters: 32 hex digits, 4 hyphens and 2 braces. With the terminator
    // that is 39, so 40 is enough.
    wchar_t text[40];
    std::swprintf(text, 40, L"{%08lX-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.data1), guid.data2, guid.data3, guid.data4[0], guid.data4[1],
                  guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

// Property names are unique, so one fetch is enough. A missing ProductCode row shows up as "no
// more items" and is returned as an error here, whereas updateComponentGuids takes the same code
// as its normal end. The change stays uncommitted; reguidMsi commits it.
std::uint32_t updateProductCode(MsiHandle database, const std::wstring& productCode) {
    const std::wstring query = L"SELECT * FROM `Property` WHERE `Property` = 'ProductCode'";
    MsiHandleHolder view;
    std::uint32_t result = openAndExecute(database, query, view);
    if (result != platform::kMsiErrorSuccess) return result;
    MsiHandleHolder record;
    result = platform::msiViewFetch(view.get(), record.receive());
    if (result != platform::kMsiErrorSuccess) {
        logError(L"Failed to fetch view for query" + query);
        return result;
    }
    result = replaceField2(view.get(), record.get(), productCode, query);
    if (result != platform::kMsiErrorSuccess) return result;
    logInfo(L"Updated ProductCode to : " + productCode);
    return platform::kMsiErrorSuccess;
}

// Walks the rows one by one and writes a fresh GUID back through the view being read. Any failure
// returns at once with some rows possibly changed, which is harmless to the file as long as the
// caller does not commit after a non-success code.
std::uint32_t updateComponentGuids(MsiHandle database) {
    const std::wstring query = L"SELECT * FROM `Component`";
    MsiHandleHolder view;
    std::uint32_t result = openAndExecute(database, query, view);
    if (result != platform::kMsiErrorSuccess) return result;
    MsiHandleHolder record;
    for (;;) {
        result = platform::msiViewFetch(view.get(), record.receive());
        if (result == platform::kMsiErrorNoMoreItems) return platform::kMsiErrorSuccess;
        if (result != platform::kMsiErrorSuccess) {
            // Only the end of the rows ends the walk well; a table read halfway is not committed.
            logError(L"Failed to fetch view for query" + query);
            return result;
        }
        wchar_t buffer[kAttributesBufferSize];
        // The call takes the capacity in this variable and puts the text length back into it, so
        // it is set again for each row.
        std::uint32_t size = kAttributesBufferSize;
        // Field 4 is Attributes in the Component table's column order, which SELECT * follows.
        result = platform::msiRecordGetString(record.get(), 4, buffer, &size);
        if (result != platform::kMsiErrorSuccess) {
            logError(L"Failed to get Attributes from record value : ");
            return result;
        }
        long attributes = 0;
        if (!parseDecimal(buffer, attributes)) {
            logError(L"Can't parser Attributes value as a valid integer.");
            return platform::kMsiErrorInvalidParameter;
        }
        // Example: 260 is 256 + 4; masking with 0xFF leaves 4, the registry bit is set and the
        // component keeps its GUID. A value of 256 masks to 0, passes both tests and gets a new
        // one.
        if ((attributes & 0xFF & kRegistryKeyPath) != 0) {
            logInfo(L"Skip reguiding of registry entries");
        } else if ((attributes & 0xFF & kOdbcDataSourceKeyPath) != 0) {
            logInfo(L"Skip reguiding of odbc data source entries");
        } else {
            const std::wstring guid = newGuidString();
            if (guid.empty()) return platform::kMsiErrorFunctionFailed;
            result = replaceField2(view.get(), record.get(), guid, query);
            if (result != platform::kMsiErrorSuccess) return result;
            logInfo(L"Component guid updated to : " + guid);
        }
    }
}

ReguidMsiResult reguidMsi(const std::wstring& root, const ResolvedID& duId, const std::wstring& productCode,
                          bool languageAware) {
    const std::wstring path = getDUFolderPath(root, duId, languageAware) + L"content.msi";
    logTrace(L"ReGUID msi file: " + path);
    if (!PocoWrapper::File(path).exists()) {
        logWarning(L"MSI file not found at: " + path + L", please ignore this if it is for OEM patch.");
        return ReguidMsiResult::NoMsi;
    }
    // Tested after the file check, so a DU without an MSI answers NoMsi even when the product code
    // is empty.
    if (productCode.empty()) {
        logError(L"Failed to update ProductCode property to new guid. ");
        return ReguidMsiResult::Failed;
    }
    MsiHandleHolder database;
    // In transact mode the edits reach the file at the commit below. Each earlier return therefore
    // leaves the MSI on disk as it was.
    if (platform::msiOpenDatabase(path, platform::kMsiDbOpenTransact, database.receive()) != platform::kMsiErrorSuccess) {
        logError(L"Failed to open msi : " + path);
        return ReguidMsiResult::Failed;
    }
    if (updateProductCode(database.get(), productCode) != platform::kMsiErrorSuccess) {
        logError(L"Failed to update ProductCode property to new guid. ");
        return ReguidMsiResult::Failed;
    }
    if (updateComponentGuids(database.get()) != platform::kMsiErrorSuccess) {
        logError(L"Failed to update guids for Component table : ");
        return ReguidMsiResult::Failed;
    }
    if (platform::msiDatabaseCommit(database.get()) != platform::kMsiErrorSuccess) {
        logError(L"Failed to commit database changes to : " + path);
        return ReguidMsiResult::Failed;
    }
    return ReguidMsiResult::Committed;
}

// Both GUIDs are made before anything is touched. The same product code goes into the MSI and the
// seed, which have to agree. The MSI comes first, so when it fails the seed is not given a code
// the MSI lacks; a DU with no MSI still gets its seed updated.
bool reguidDU(const std::wstring& root, const ResolvedID& duId, const std::wstring& seedFile, bool languageAware) {
    const std::wstring productCode = newGuidString();
    const std::wstring arpGuid = newGuidString();
    if (productCode.empty() || arpGuid.empty()) {
        logError(L"Reguid of du : " + duId.w_str() + L" stopped: no new guid could be made.");
        return false;
    }
    logTrace(L"Reguid msi for du : " + duId.w_str() + L" with new guid : " + productCode);
    if (reguidMsi(root, duId, productCode, languageAware) == ReguidMsiResult::Failed) return false;
    auto transform = std::make_shared<OemParser::ReguidTransform>(productCode, arpGuid);
    logTrace(L"Update seed.xml for du : " + duId.w_str() + L" with msi guid : " + productCode +
             L" and ARP entry guid : " + arpGuid);
    return OemParser::applyTransforms(std::static_pointer_cast<OemParser::ISeedTransform>(transform), seedFile, seedFile);
}

// The folder is renamed last because the seed and MSI paths are built from the old id. A failure
// on the way returns false with the folder still under its old name, though the seed may already
// have been transformed.
bool renameDUAndUpdateSeed(const std::shared_ptr<OemParser::ISeedTransform>& transform, const std::wstring& root,
                           const ResolvedID& oldId, const ResolvedID& newId, bool reguid, bool languageAware) {
    const std::wstring seed = seedPathOf(root, oldId, languageAware);
    if (!seedExists(seed)) return false;
    if (!OemParser::applyTransforms(transform, seed, seed)) return false;
    if (reguid && !reguidDU(root, oldId, seed, languageAware)) return false;
    renameDU(root, oldId, newId, languageAware);
    return true;
}

// The ids are stored in the transform before it runs, and calling again with the same object
// overwrites them. This path passes true for reguid, so the MSI and ARP GUIDs are replaced as
// well.
bool renameDUAndUpdateARP(const std::shared_ptr<OemParser::RenameDUAndUpdateARPTransform>& transform,
                          const std::wstring& root, const ResolvedID& oldId, const ResolvedID& newId,
                          bool languageAware) {
    transform->setTargetId(newId.GetRefID());
    transform->setSourceId(oldId.GetRefID());
    transform->setDUResolvedId(oldId);
    return renameDUAndUpdateSeed(std::static_pointer_cast<OemParser::Transformer>(transform), root, oldId, newId,
                                 true, languageAware);
}

// The transforms run in list order on one seed, each reading what the one before it saved. The
// first failure stops the work before the folder is renamed. With a null or empty list the seed is
// not even looked for and the rename happens alone. No GUIDs change on this path.
bool renameDUAndUpdateShortcuts(const OemParser::SharedList<OemParser::RenameDUAndUpdateShortcutTransform>& transforms,
                                const std::wstring& root, const ResolvedID& oldId, const ResolvedID& newId,
                                bool languageAware) {
    const std::wstring seed = seedPathOf(root, oldId, languageAware);
    if (transforms) {
        for (const auto& transform : *transforms) {
            if (!seedExists(seed)) return false;
            transform->setTargetId(newId.GetRefID());
            transform->setSourceId(oldId.GetRefID());
            if (!OemParser::applyTransforms(std::static_pointer_cast<OemParser::Transformer>(transform), seed, seed))
                return false;
        }
    }
    renameDU(root, oldId, newId, languageAware);
    return true;
}
