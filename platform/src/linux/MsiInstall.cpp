// MsiInstall.cpp — Linux: the Windows Installer's product operations over real packages:
// tables read with libmsi, cabinets streamed through libgcab into staged files that are put in
// place once durable (MsiStaging.h), records in the machine database, the process's UI and log
// settings, and the test control.
#include <platform/MsiInstall.h>

#include <platform/Msi.h>

#include <platform/FileCopy.h>
#include <platform/HostPath.h>
#include <platform/InstalledProducts.h>
#include <platform/NamedMutex.h>
#include <platform/RegularFile.h>
#include <platform/SystemRoot.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include "MachineDatabase.h"
#include "MachineText.h"
#include "MsiLibrary.h"
#include "MsiStaging.h"

#include <libgcab.h>
#include <libmsi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;
using detail::DatabaseError;
using detail::MachineSession;
using detail::StagedFiles;
using detail::Statement;

// ---------------------------------------------------------------------------------------------
// Process settings.

struct Settings {
    std::mutex mutex;
    int uiLevel = kMsiUiLevelDefault;
    MsiExternalUiHandler handler = nullptr;
    std::uint32_t filter = 0;
    void* context = nullptr;
    std::uint32_t logMode = 0;
    std::wstring logFile;
    std::uint32_t logAttributes = 0;
    std::deque<MsiScriptedCall> script;
};

Settings& settings() {
    static Settings s;
    return s;
}

std::string folded(std::wstring_view code) { return toUtf8(detail::upperCased(code)); }

// One call's log file and UI handler.
class CallChannel {
public:
    CallChannel() {
        Settings& s = settings();
        std::lock_guard<std::mutex> lock(s.mutex);
        handler_ = s.handler;
        filter_ = s.filter;
        context_ = s.context;
        verbose_ = (s.logMode & kMsiLogModeVerbose) != 0;
        if (s.logMode != 0 && !s.logFile.empty()) {
            const fs::path file = toHostPath(s.logFile);
            const auto mode = (s.logAttributes & kMsiLogAttributeAppend) != 0 ? std::ios::app : std::ios::trunc;
            // Its folder is made only when the file cannot be opened without it.
            log_.open(file, mode);
            if (!log_.is_open()) {
                log_.clear();
                std::error_code ignored;
                fs::create_directories(file.parent_path(), ignored);
                log_.open(file, mode);
            }
        }
        line("=== Logging started: " + now() + " ===");
    }
    ~CallChannel() {
        line("=== Logging stopped: " + now() + " ===");
        if (log_.is_open()) log_.close();
    }

    bool verbose() const { return verbose_; }
    /// Lines are buffered and reach the file when the buffer fills and when the call ends, as
    /// Windows Installer's own log is written unless asked to flush each line: a verbose
    /// install writes a few lines per file, and a write per line was most of its log's cost.
    void line(const std::string& text) {
        if (log_.is_open()) log_ << text << "\r\n";
    }
    void line(std::wstring_view text) { line(toUtf8(text)); }
    void detail(std::wstring_view text) {
        if (verbose_) line(text);
    }
    /// Hands a message to the external handler when its filter lets it through; the answer,
    /// or 0 when nothing handled it.
    int message(std::uint32_t type, const std::wstring& text) {
        line(text);
        const std::uint32_t kind = type >> 24;
        if (handler_ == nullptr || kind > 31 || (filter_ & (1u << kind)) == 0) return 0;
        return handler_(context_, type, text.c_str());
    }

private:
    static std::string now() {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        char text[64];
        std::strftime(text, sizeof text, "%Y/%m/%d  %H:%M:%S", &local);
        return text;
    }

    MsiExternalUiHandler handler_ = nullptr;
    std::uint32_t filter_ = 0;
    void* context_ = nullptr;
    bool verbose_ = false;
    std::ofstream log_;
};

// ---------------------------------------------------------------------------------------------
// Command lines.

bool parseCommandLine(std::wstring_view text, std::map<std::wstring, std::wstring>& properties) {
    std::size_t at = 0;
    auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (true) {
        while (at < text.size() && isBlank(text[at])) ++at;
        if (at >= text.size()) return true;
        const std::size_t nameStart = at;
        while (at < text.size() && text[at] != L'=' && !isBlank(text[at])) ++at;
        if (at >= text.size() || text[at] != L'=' || at == nameStart) return false;
        std::wstring name(text.substr(nameStart, at - nameStart));
        ++at;
        std::wstring value;
        if (at < text.size() && text[at] == L'"') {
            ++at;
            bool closed = false;
            while (at < text.size()) {
                if (text[at] == L'"') {
                    if (at + 1 < text.size() && text[at + 1] == L'"') {
                        value += L'"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                value += text[at++];
            }
            if (!closed) return false;
        } else {
            while (at < text.size() && !isBlank(text[at])) value += text[at++];
        }
        properties[name] = value;
    }
}

std::wstring maskedCommandLine(const std::map<std::wstring, std::wstring>& properties) {
    std::wstring text;
    for (const auto& entry : properties) {
        if (!text.empty()) text += L' ';
        text += entry.first + L"=********";
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Packages.

template <typename T>
struct GObjectHolder {
    T* object = nullptr;
    GObjectHolder() = default;
    explicit GObjectHolder(T* o) : object(o) {}
    GObjectHolder(const GObjectHolder&) = delete;
    GObjectHolder& operator=(const GObjectHolder&) = delete;
    GObjectHolder(GObjectHolder&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    GObjectHolder& operator=(GObjectHolder&& other) noexcept {
        std::swap(object, other.object);
        return *this;
    }
    ~GObjectHolder() {
        if (object != nullptr) g_object_unref(object);
    }
};

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error != nullptr) g_error_free(error);
    }
};

using Row = std::vector<std::optional<std::wstring>>;

class Package {
public:
    explicit Package(const fs::path& hostPath) {
        ErrorHolder error;
        db_.object = detail::openLibmsiDatabase(hostPath, LIBMSI_DB_FLAGS_READONLY, nullptr, &error.error);
    }
    bool open() const { return db_.object != nullptr; }

    /// The rows of a query; an empty list when the table does not exist.
    std::vector<Row> rows(const char* sql, unsigned columns) const {
        std::vector<Row> result;
        ErrorHolder error;
        GObjectHolder<LibmsiQuery> query(libmsi_query_new(db_.object, sql, &error.error));
        if (query.object == nullptr || !libmsi_query_execute(query.object, nullptr, &error.error)) return result;
        while (true) {
            GObjectHolder<LibmsiRecord> record(libmsi_query_fetch(query.object, nullptr));
            if (record.object == nullptr) break;
            Row row;
            for (unsigned field = 1; field <= columns; ++field) {
                if (libmsi_record_is_null(record.object, field)) {
                    row.emplace_back();
                    continue;
                }
                gchar* text = libmsi_record_get_string(record.object, field);
                row.emplace_back(fromUtf8(text != nullptr ? text : ""));
                g_free(text);
            }
            result.push_back(std::move(row));
        }
        return result;
    }

    /// A stream of the package, to be read in place (seekable; the caller owns the reference);
    /// null when there is none.
    GInputStream* stream(const std::string& name) const {
        ErrorHolder error;
        GObjectHolder<LibmsiQuery> query(libmsi_query_new(db_.object, "SELECT `Name`, `Data` FROM `_Streams` WHERE `Name` = ?", &error.error));
        if (query.object == nullptr) return nullptr;
        GObjectHolder<LibmsiRecord> parameter(libmsi_record_new(1));
        libmsi_record_set_string(parameter.object, 1, name.c_str());
        if (!libmsi_query_execute(query.object, parameter.object, &error.error)) return nullptr;
        GObjectHolder<LibmsiRecord> record(libmsi_query_fetch(query.object, nullptr));
        if (record.object == nullptr) return nullptr;
        return libmsi_record_get_stream(record.object, 2);
    }

    std::map<std::wstring, std::wstring> properties() const {
        std::map<std::wstring, std::wstring> values;
        for (auto& row : rows("SELECT `Property`, `Value` FROM `Property`", 2))
            if (row[0]) values[*row[0]] = row[1].value_or(L"");
        return values;
    }

private:
    GObjectHolder<LibmsiDatabase> db_;
};

// The long target name of a DefaultDir or FileName text ("short|long", "target:source").
std::wstring targetName(std::wstring text) {
    if (const auto colon = text.find(L':'); colon != std::wstring::npos) text = text.substr(0, colon);
    if (const auto bar = text.find(L'|'); bar != std::wstring::npos) text = text.substr(bar + 1);
    return text;
}

// A target name is one name inside its folder: no separator, not "." or "..".
bool isSingleName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(std::wstring(L"\\/\0", 3)) == std::wstring::npos;
}

std::wstring withSeparator(std::wstring path) {
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path;
}

const std::map<std::wstring, std::wstring>& standardFolders() {
    static const std::map<std::wstring, std::wstring> folders{
        {L"ProgramFilesFolder", L"C:\\Program Files (x86)\\"},
        {L"ProgramFiles64Folder", L"C:\\Program Files\\"},
        {L"CommonFilesFolder", L"C:\\Program Files (x86)\\Common Files\\"},
        {L"CommonFiles64Folder", L"C:\\Program Files\\Common Files\\"},
        {L"WindowsFolder", L"C:\\Windows\\"},
        {L"SystemFolder", L"C:\\Windows\\SysWOW64\\"},
        {L"System64Folder", L"C:\\Windows\\System32\\"},
        {L"TempFolder", L"C:\\Windows\\Temp\\"},
        {L"CommonAppDataFolder", L"C:\\ProgramData\\"},
        {L"WindowsVolume", L"C:\\"},
    };
    return folders;
}

// Directory id -> Windows path ending with a separator. `badName` gets a target name that is
// no single name (it would lead out of the parent folder).
std::map<std::wstring, std::wstring> resolveDirectories(const Package& package,
                                                        const std::map<std::wstring, std::wstring>& properties,
                                                        std::wstring& badName) {
    struct Entry {
        std::wstring parent;
        std::wstring name;
    };
    std::map<std::wstring, Entry> table;
    for (auto& row : package.rows("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`", 3))
        if (row[0]) table[*row[0]] = {row[1].value_or(L""), targetName(row[2].value_or(L"."))};
    std::map<std::wstring, std::wstring> resolved;
    std::function<std::wstring(const std::wstring&, int)> resolve = [&](const std::wstring& id, int depth) -> std::wstring {
        if (auto found = resolved.find(id); found != resolved.end()) return found->second;
        std::wstring path;
        if (auto property = properties.find(id); property != properties.end() && !property->second.empty()) {
            path = withSeparator(property->second);
        } else if (auto standard = standardFolders().find(id); standard != standardFolders().end()) {
            path = standard->second;
        } else {
            const auto entry = table.find(id);
            if (entry == table.end() || entry->second.parent.empty() || entry->second.parent == id || depth > 64) {
                auto rootDrive = properties.find(L"ROOTDRIVE");
                path = rootDrive != properties.end() && !rootDrive->second.empty() ? withSeparator(rootDrive->second) : L"C:\\";
            } else {
                path = resolve(entry->second.parent, depth + 1);
                const std::wstring& name = entry->second.name;
                if (name != L"." && !name.empty()) {
                    if (!isSingleName(name) && badName.empty()) badName = name;
                    path = withSeparator(path + name);
                }
            }
        }
        resolved[id] = path;
        return path;
    };
    for (const auto& entry : table) resolve(entry.first, 0);
    return resolved;
}

// ---------------------------------------------------------------------------------------------
// The plan of an install: where each file of the cabinets goes.

// The host paths of the Windows folders one operation asks about, each mapped once: a missing
// folder's name is looked up in its parent's listing, which in a folder of thousands of
// product folders is the costly part. The operation holds "Global\_MSIExecute", and the
// folders it makes it makes under these very names.
class FolderMap {
public:
    const fs::path& host(std::wstring folder) {
        while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
        auto known = hosts_.find(folder);
        if (known == hosts_.end()) known = hosts_.emplace(folder, toHostPath(folder)).first;
        return known->second;
    }

private:
    std::map<std::wstring, fs::path> hosts_;
};

struct PlannedFile {
    std::wstring key;
    std::wstring path;  // Windows path
    fs::path host;
};

struct Plan {
    std::wstring productCode, name, version, upgradeCode, language, manufacturer, installLocation;
    std::vector<PlannedFile> files;
    std::vector<std::wstring> folders;  // Windows folders the components need
    std::vector<std::pair<std::wstring, std::wstring>> components;  // id, key path
    std::vector<std::wstring> cabinets;  // Media.Cabinet texts
    std::wstring badName;  // a File or Directory target name that is no single name
    std::map<std::wstring, std::wstring> packageProperties;  // the Property table as the package has it
};

Plan makePlan(const Package& package, const std::map<std::wstring, std::wstring>& commandLine, FolderMap& hostFolderOf) {
    Plan plan;
    plan.packageProperties = package.properties();
    auto properties = plan.packageProperties;
    for (const auto& entry : commandLine) properties[entry.first] = entry.second;
    plan.productCode = properties[L"ProductCode"];
    plan.name = properties[L"ProductName"];
    plan.version = properties[L"ProductVersion"];
    plan.upgradeCode = properties[L"UpgradeCode"];
    plan.language = properties[L"ProductLanguage"];
    plan.manufacturer = properties[L"Manufacturer"];
    const auto directories = resolveDirectories(package, properties, plan.badName);
    auto folderOf = [&](const std::wstring& id) {
        const auto found = directories.find(id);
        return found != directories.end() ? found->second : std::wstring(L"C:\\");
    };
    for (const wchar_t* id : {L"ARPINSTALLLOCATION", L"INSTALLDIR", L"INSTALLLOCATION", L"APPLICATIONFOLDER"}) {
        if (auto p = properties.find(id); p != properties.end() && !p->second.empty()) {
            plan.installLocation = withSeparator(p->second);
            break;
        }
        if (auto d = directories.find(id); d != directories.end()) {
            plan.installLocation = d->second;
            break;
        }
    }

    std::map<std::wstring, std::wstring> componentFolder;
    std::map<std::wstring, std::wstring> fileByKey;
    struct ComponentRow {
        std::wstring id, guid, keyPath;
        int attributes = 0;
    };
    std::vector<ComponentRow> componentRows;
    for (auto& row : package.rows("SELECT `Component`, `ComponentId`, `Directory_`, `Attributes`, `KeyPath` FROM `Component`", 5)) {
        if (!row[0]) continue;
        componentFolder[*row[0]] = folderOf(row[2].value_or(L""));
        componentRows.push_back({*row[0], row[1].value_or(L""), row[4].value_or(L""), row[3] ? std::stoi(*row[3]) : 0});
    }
    // Each folder is mapped to the host and listed once; its files are names inside it, looked
    // up in that listing when missing with their exact case.
    std::map<std::wstring, HostFolderIndex> hostFolders;
    for (auto& row : package.rows("SELECT `File`, `Component_`, `FileName` FROM `File`", 3)) {
        if (!row[0] || !row[1]) continue;
        const std::wstring& folder = componentFolder[*row[1]];
        const std::wstring name = targetName(row[2].value_or(*row[0]));
        const std::wstring path = folder + name;
        fileByKey[*row[0]] = path;
        auto host = hostFolders.find(folder);
        if (host == hostFolders.end()) host = hostFolders.emplace(folder, HostFolderIndex(hostFolderOf.host(folder))).first;
        fs::path hostFile = host->second.child(name);
        if (hostFile.empty() || !isSingleName(name)) {  // a name that is no single name
            if (plan.badName.empty()) plan.badName = name;
            hostFile = toHostPath(path);
        }
        plan.files.push_back({*row[0], path, hostFile});
    }
    std::set<std::wstring> folders;
    for (const auto& file : plan.files) folders.insert(file.path.substr(0, file.path.find_last_of(L'\\') + 1));
    for (auto& row : package.rows("SELECT `Directory_`, `Component_` FROM `CreateFolder`", 2))
        if (row[0]) folders.insert(folderOf(*row[0]));
    plan.folders.assign(folders.begin(), folders.end());
    for (const auto& c : componentRows) {
        std::wstring keyPath;
        if ((c.attributes & 4) != 0) keyPath.clear();  // a registry key path: not kept here
        else if (auto file = fileByKey.find(c.keyPath); !c.keyPath.empty() && file != fileByKey.end()) keyPath = file->second;
        else keyPath = componentFolder[c.id];
        if (!c.guid.empty()) plan.components.emplace_back(c.guid, keyPath);
    }
    for (auto& row : package.rows("SELECT `DiskId`, `Cabinet` FROM `Media`", 2))
        if (row[1] && !row[1]->empty()) plan.cabinets.push_back(*row[1]);
    return plan;
}

// ---------------------------------------------------------------------------------------------
// Extraction: every cabinet is opened and checked before anything is written; the files go to
// staged names (MsiStaging.h), read from the cabinets as streams (the package's own stream for
// an embedded cabinet, the file for one beside the package), never copied whole into memory.

struct Cabinet {
    std::wstring name;  // the Media table's text
    GObjectHolder<GCabCabinet> cabinet;
    GObjectHolder<GInputStream> stream;
};

// The host path of an external cabinet, a Windows path relative to the package's folder:
// rooted, drive or UNC names and ".." climb out of the package's media and are refused (empty).
fs::path externalCabinetPath(const fs::path& packageFolder, const std::wstring& name) {
    if (name.empty() || name.front() == L'\\' || name.front() == L'/' || name.find(L':') != std::wstring::npos) return {};
    fs::path host = packageFolder;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = name.size();
        const std::wstring part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".") continue;
        if (part == L"..") return {};
        fs::file_status seen;
        host = toHostChildPath(host, part, seen);
        if (host.empty()) return {};
    }
    return host == packageFolder ? fs::path() : host;
}

enum class ExtractOutcome { Done, Cancelled, Failed };

// Opens and loads every cabinet of the plan. An external one is read only when it is a regular
// file inside the machine (opened without waiting, its type checked on the open descriptor), so
// a device, a FIFO or a host file never stands for a cabinet.
ExtractOutcome openCabinets(const Package& package, const fs::path& packageHost, const Plan& plan, const fs::path& realRoot,
                            std::vector<Cabinet>& cabinets, CallChannel& channel) {
    for (const auto& name : plan.cabinets) {
        Cabinet cabinet;
        cabinet.name = name;
        if (name[0] == L'#') {
            cabinet.stream.object = package.stream(toUtf8(name.substr(1)));
        } else if (const fs::path host = externalCabinetPath(packageHost.parent_path(), name); !host.empty()) {
            OpenRegularFile file;
            std::error_code error;
            if (file.open(host) == kErrorSuccess) {
                const fs::path real = fs::canonical(file.stablePath(), error).lexically_relative(realRoot);
                if (!error && !real.empty() && *real.begin() != "..") {
                    GObjectHolder<GFile> opened(g_file_new_for_path(file.stablePath().c_str()));
                    cabinet.stream.object = G_INPUT_STREAM(g_file_read(opened.object, nullptr, nullptr));
                }
            }
        }
        if (cabinet.stream.object == nullptr) {
            channel.message(kMsiMessageError, L"Error 1311. Source file not found(cabinet): " + name + L".");
            return ExtractOutcome::Failed;
        }
        cabinet.cabinet.object = gcab_cabinet_new();
        ErrorHolder error;
        if (!gcab_cabinet_load(cabinet.cabinet.object, cabinet.stream.object, nullptr, &error.error)) {
            channel.message(kMsiMessageError, L"Error 1335. The cabinet file " + name + L" is corrupt.");
            return ExtractOutcome::Failed;
        }
        cabinets.push_back(std::move(cabinet));
    }
    return ExtractOutcome::Done;
}

// The real path of an absolute host path whose last names may not exist yet, as
// fs::weakly_canonical gives it: the nearest entry on the way that exists (links followed) is
// resolved, the missing rest appended as written. The host resolves that entry in one call on an
// open descriptor of it, instead of one link look-up per name on the way.
fs::path realPath(const fs::path& path, std::error_code& error) {
    error.clear();
    fs::path existing = path.lexically_normal();
    std::vector<fs::path> missing;  // innermost first
    struct stat facts {};
    while (::stat(existing.c_str(), &facts) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || !existing.has_relative_path() || existing.parent_path() == existing)
            return fs::weakly_canonical(path, error);
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    const int handle = ::open(existing.c_str(), O_PATH | O_CLOEXEC);
    if (handle < 0) return fs::weakly_canonical(path, error);
    char text[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(handle)).c_str(), text, sizeof text);
    ::close(handle);
    // No /proc, a name too long, or an entry removed meanwhile (" (deleted)"): the library's walk.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof text) || text[0] != '/') return fs::weakly_canonical(path, error);
    fs::path real(std::string(text, static_cast<std::size_t>(length)));
    struct stat again {};
    if (::stat(real.c_str(), &again) != 0 || again.st_dev != facts.st_dev || again.st_ino != facts.st_ino)
        return fs::weakly_canonical(path, error);
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) real /= *name;
    return real;
}

// True when every folder of the files really lies in the machine: a folder on the way may be a
// link already there, and where it leads must stay inside the system root too (a link at a file
// itself is replaced, never followed).
bool foldersInside(const std::vector<PlannedFile>& files, const fs::path& root, const fs::path& realRoot) {
    std::set<fs::path> checked;
    for (const auto& file : files) {
        const fs::path relative = file.host.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..") return false;
        const fs::path folder = file.host.parent_path();
        if (!checked.insert(folder).second) continue;
        std::error_code error;
        const fs::path realRelative = realPath(folder, error).lexically_relative(realRoot);
        if (error || realRelative.empty() || *realRelative.begin() == "..") return false;
    }
    return true;
}

// Written files go to the disk in batches of at least this many bytes: a batch's writeback
// starts once it is complete, while the cabinet goes on with the next files. A few small files
// (a DU of ten 4 KB files) never fill one and go with the publish's flush as one batch, as
// before, instead of costing a writeback of their own each.
constexpr std::uint64_t kWritebackBatchBytes = 1024 * 1024;

struct Extraction {
    std::map<std::string, std::pair<const PlannedFile*, std::string>> byKey;  // key -> file, staged name from the root
    fs::path root;
    CallChannel* channel = nullptr;
    std::set<std::string> written;
    bool cancelled = false;
    // The staged file the cabinet is writing (closed once the next file is asked for or the
    // cabinet is done) and its size, then the closed files whose writeback has not started yet:
    // once they make a batch, their bytes are sent to the disk while the next files inflate, so
    // the publish's flush waits only for the last ones instead of for the whole payload.
    fs::path beingWritten;
    std::uint64_t beingWrittenBytes = 0;
    std::vector<fs::path> unsent;
    std::uint64_t unsentBytes = 0;

    void lastFileClosed() {
        if (beingWritten.empty()) return;
        unsent.push_back(std::move(beingWritten));
        unsentBytes += beingWrittenBytes;
        beingWritten.clear();
        if (unsentBytes < kWritebackBatchBytes) return;
        for (const auto& file : unsent) startWriteback(file);
        unsent.clear();
        unsentBytes = 0;
    }
};

gboolean onCabinetFile(GCabFile* file, gpointer data) {
    auto& x = *static_cast<Extraction*>(data);
    x.lastFileClosed();
    if (x.cancelled) return FALSE;
    const auto found = x.byKey.find(gcab_file_get_name(file));
    if (found == x.byKey.end()) return FALSE;
    const PlannedFile& planned = *found->second.first;
    x.channel->detail(L"File: " + planned.path);
    if (x.channel->message(kMsiMessageProgress, L"Installing file: " + planned.path) == 2) {
        x.cancelled = true;
        return FALSE;
    }
    gcab_file_set_extract_name(file, found->second.second.c_str());
    x.written.insert(found->first);
    x.beingWritten = x.root / found->second.second;
    x.beingWrittenBytes = gcab_file_get_size(file);
    return TRUE;
}

// Extracts the files to their staged names (nothing under a target's name changes here).
ExtractOutcome extractFiles(std::vector<Cabinet>& cabinets, const std::vector<PlannedFile>& files, StagedFiles& staging,
                            CallChannel& channel) {
    Extraction x;
    x.root = systemRoot();
    x.channel = &channel;
    for (const auto& f : files) {
        std::string error;
        const fs::path staged = staging.stage(f.host, error);
        if (staged.empty()) {
            channel.message(kMsiMessageError, L"Error 1310. Error writing to file: " + f.path + L": " + fromUtf8(error));
            return ExtractOutcome::Failed;
        }
        x.byKey[toUtf8(f.key)] = {&f, staged.lexically_relative(x.root).string()};
    }
    GObjectHolder<GFile> root(g_file_new_for_path(x.root.c_str()));
    for (auto& cabinet : cabinets) {
        ErrorHolder error;
        const bool ok = gcab_cabinet_extract_simple(cabinet.cabinet.object, root.object, onCabinetFile, &x, nullptr, &error.error);
        if (x.cancelled) return ExtractOutcome::Cancelled;
        if (!ok) {
            channel.message(kMsiMessageError, L"Error 1310. Error writing to file: " +
                                                  fromUtf8(error.error != nullptr ? error.error->message : "unknown failure"));
            return ExtractOutcome::Failed;
        }
        x.lastFileClosed();
    }
    for (const auto& f : files) {
        if (x.written.count(toUtf8(f.key)) == 0) {
            channel.message(kMsiMessageError, L"Error 1308. Source file not found: " + f.path);
            return ExtractOutcome::Failed;
        }
    }
    return ExtractOutcome::Done;
}

// ---------------------------------------------------------------------------------------------
// Records.

struct InstalledRecord {
    std::wstring localPackage;
    std::vector<PlannedFile> files;
    std::vector<std::wstring> folders;  // folders the install made, deepest last
};

// The product's record; nothing with `error` 1605 when the product is not recorded, or 1610 when
// the records cannot be read (which says nothing about whether the product is installed).
std::optional<InstalledRecord> readRecord(std::wstring_view productCode, std::uint32_t& error) {
    error = kErrorSuccess;
    try {
        MachineSession session(false);
        Statement product(session, "SELECT local_package FROM msi_products WHERE code = ?1");
        product.bind(1, folded(productCode));
        if (!product.step()) {
            error = kMsiErrorUnknownProduct;
            return std::nullopt;
        }
        InstalledRecord record;
        record.localPackage = fromUtf8(product.columnText(0));
        Statement files(session, "SELECT file_key, path FROM msi_files WHERE product = ?1");
        files.bind(1, folded(productCode));
        while (files.step()) {
            const std::wstring path = fromUtf8(files.columnText(1));
            record.files.push_back({fromUtf8(files.columnText(0)), path, toHostPath(path)});
        }
        Statement folders(session, "SELECT path FROM msi_folders WHERE product = ?1 ORDER BY rowid");
        folders.bind(1, folded(productCode));
        while (folders.step()) record.folders.push_back(fromUtf8(folders.columnText(0)));
        return record;
    } catch (const DatabaseError&) {
        error = kMsiErrorBadConfiguration;
        return std::nullopt;
    }
}

void deleteRecordRows(MachineSession& session, const std::string& code) {
    for (const char* sql : {"DELETE FROM msi_products WHERE code = ?1", "DELETE FROM msi_components WHERE product = ?1",
                            "DELETE FROM msi_files WHERE product = ?1", "DELETE FROM msi_folders WHERE product = ?1",
                            "DELETE FROM installed_products WHERE code = ?1"}) {
        Statement statement(session, sql);
        statement.bind(1, code);
        statement.step();
    }
}

bool writeRecord(const Plan& plan, const std::wstring& localPackage, const std::wstring& packageName,
                 const std::vector<std::wstring>& madeFolders) {
    try {
        MachineSession session(true);
        const std::string code = folded(plan.productCode);
        // A product installed again keeps the folders its first install made. A product's rows
        // are written and removed together, so one not recorded has none to replace.
        bool recorded = false;
        {
            Statement known(session, "SELECT 1 FROM msi_products WHERE code = ?1");
            known.bind(1, code);
            recorded = known.step();
        }
        std::vector<std::string> kept;
        if (recorded) {
            Statement old(session, "SELECT path FROM msi_folders WHERE product = ?1 ORDER BY rowid");
            old.bind(1, code);
            while (old.step()) kept.push_back(old.columnText(0));
            deleteRecordRows(session, code);
        }
        Statement product(session,
                          "INSERT INTO msi_products(code, name, version, upgrade_code, language, manufacturer, "
                          "install_location, local_package, package_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        product.bind(1, code).bind(2, toUtf8(plan.name)).bind(3, toUtf8(plan.version)).bind(4, folded(plan.upgradeCode));
        product.bind(5, toUtf8(plan.language)).bind(6, toUtf8(plan.manufacturer)).bind(7, toUtf8(plan.installLocation));
        product.bind(8, toUtf8(localPackage)).bind(9, toUtf8(packageName));
        product.step();
        Statement component(session, "INSERT OR REPLACE INTO msi_components(product, component, key_path) VALUES (?1, ?2, ?3)");
        for (const auto& [id, keyPath] : plan.components) {
            component.reset();
            component.bind(1, code).bind(2, folded(id)).bind(3, toUtf8(keyPath));
            component.step();
        }
        Statement file(session, "INSERT OR REPLACE INTO msi_files(product, file_key, path) VALUES (?1, ?2, ?3)");
        for (const auto& planned : plan.files) {
            file.reset();
            file.bind(1, code).bind(2, toUtf8(planned.key)).bind(3, toUtf8(planned.path));
            file.step();
        }
        Statement folder(session, "INSERT INTO msi_folders(product, path) VALUES (?1, ?2)");
        for (const auto& path : kept) {
            folder.reset();
            folder.bind(1, code).bind(2, path);
            folder.step();
        }
        for (const auto& path : madeFolders) {
            folder.reset();
            folder.bind(1, code).bind(2, toUtf8(path));
            folder.step();
        }
        Statement state(session,
                        "INSERT INTO installed_products(code, state) VALUES (?1, ?2) "
                        "ON CONFLICT(code) DO UPDATE SET state = excluded.state");
        state.bind(1, code).bind(2, static_cast<std::int64_t>(kProductStateDefault));
        state.step();
        session.commit();
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

// The folders (Windows paths) of `needed` that do not exist yet, outermost first.
std::vector<std::wstring> missingFolders(const std::vector<std::wstring>& needed, FolderMap& hostFolderOf) {
    std::vector<std::wstring> missing;
    std::set<std::wstring> seen;
    for (const auto& folder : needed) {
        std::vector<std::wstring> chain;
        std::wstring path = folder;
        while (path.size() > 3) {
            if (!path.empty() && path.back() == L'\\') path.pop_back();
            std::error_code ignored;
            if (fs::is_directory(hostFolderOf.host(path), ignored)) break;
            chain.push_back(path);
            path = path.substr(0, path.find_last_of(L'\\') + 1);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (seen.insert(*it).second) missing.push_back(*it);
    }
    return missing;
}

void removeFiles(const std::vector<PlannedFile>& files, const std::vector<std::wstring>& folders) {
    std::error_code ignored;
    for (const auto& file : files) fs::remove(toHostPath(file.path), ignored);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) fs::remove(toHostPath(*it), ignored);  // only when empty
}

// ---------------------------------------------------------------------------------------------
// Operations.

std::wstring cachedPackagePath(const std::wstring& productCode) {
    return L"C:\\Windows\\Installer\\" + detail::upperCased(productCode) + L".msi";
}

// Writes `files` from the package's cabinets and puts them in place in the order MsiStaging.h
// gives: cabinets opened and checked, files staged, `stageMore` staging what else the operation
// puts in place, `folders` (Windows paths, outermost first) made, renames, and the flushes the
// publish needs. Done: the files are in place and durable; the caller commits or rolls back `staging`.
// Otherwise nothing outside the staging folders has changed.
ExtractOutcome placeFiles(const Package& package, const fs::path& packageHost, const Plan& plan,
                          const std::vector<PlannedFile>& files, const std::vector<std::wstring>& folders, FolderMap& hostFolderOf,
                          StagedFiles& staging, CallChannel& channel, const std::function<bool(std::string&)>& stageMore) {
    const fs::path root = systemRoot();
    std::error_code rootError;
    const fs::path realRoot = realPath(root, rootError);
    if (!foldersInside(files, root, realRoot)) {
        channel.message(kMsiMessageError, L"Error 1310. Error writing to file: outside the machine");
        return ExtractOutcome::Failed;
    }
    std::vector<Cabinet> cabinets;
    if (openCabinets(package, packageHost, plan, realRoot, cabinets, channel) != ExtractOutcome::Done) return ExtractOutcome::Failed;
    if (channel.message(kMsiMessageActionStart, L"Action start: InstallFiles.") == 2) return ExtractOutcome::Cancelled;
    if (const ExtractOutcome extracted = extractFiles(cabinets, files, staging, channel); extracted != ExtractOutcome::Done)
        return extracted;
    std::string error;
    if (!stageMore(error)) {
        channel.message(kMsiMessageError, L"Error 1310. Error writing to file: " + fromUtf8(error));
        return ExtractOutcome::Failed;
    }
    std::vector<fs::path> hostFolders;
    for (const auto& folder : folders) hostFolders.push_back(hostFolderOf.host(folder));
    if (!staging.publish(hostFolders, error)) {
        channel.message(kMsiMessageError, L"Error 1310. Error writing to file: " + fromUtf8(error));
        return ExtractOutcome::Failed;
    }
    return ExtractOutcome::Done;
}

std::uint32_t uninstallRecorded(const std::wstring& productCode, CallChannel& channel) {
    std::uint32_t unread = kErrorSuccess;
    const auto record = readRecord(productCode, unread);
    if (!record) return unread;
    if (channel.message(kMsiMessageActionStart, L"Action start: RemoveFiles.") == 2) return kMsiErrorInstallUserExit;
    // A file another installed product has recorded too stays for that product.
    std::vector<PlannedFile> own;
    try {
        MachineSession session(false);
        Statement shared(session, "SELECT 1 FROM msi_files WHERE product <> ?1 AND upper(path) = upper(?2) LIMIT 1");
        for (const auto& file : record->files) {
            shared.reset();
            shared.bind(1, folded(productCode)).bind(2, toUtf8(file.path));
            if (!shared.step()) own.push_back(file);
        }
    } catch (const DatabaseError&) {
        return kMsiErrorInstallFailure;
    }
    for (const auto& file : own) channel.detail(L"Removing file: " + file.path);
    removeFiles(own, record->folders);
    channel.message(kMsiMessageActionStart, L"Action start: UnpublishProduct.");
    try {
        MachineSession session(true);
        deleteRecordRows(session, folded(productCode));
        session.commit();
    } catch (const DatabaseError&) {
        return kMsiErrorInstallFailure;
    }
    // Only this name of the package goes: where it shares its bytes with the install cache's
    // copy (one file under two names), that copy stays whole.
    std::error_code ignored;
    fs::remove(toHostPath(record->localPackage), ignored);
    channel.line(L"Product: " + productCode + L" -- Removal completed successfully.");
    return kErrorSuccess;
}

std::uint32_t repairRecorded(const std::wstring& productCode, CallChannel& channel) {
    std::uint32_t unread = kErrorSuccess;
    const auto record = readRecord(productCode, unread);
    if (!record) return unread;
    const fs::path packageHost = toHostPath(record->localPackage);
    Package package(packageHost);
    if (!package.open()) return kMsiErrorInstallPackageOpenFailed;
    FolderMap hostFolderOf;
    Plan plan = makePlan(package, {}, hostFolderOf);
    std::vector<std::wstring> folders;
    for (const auto& file : record->files) folders.push_back(file.path.substr(0, file.path.find_last_of(L'\\') + 1));
    StagedFiles staging(systemRoot());
    switch (placeFiles(package, packageHost, plan, record->files, missingFolders(folders, hostFolderOf), hostFolderOf, staging, channel,
                       [](std::string&) { return true; })) {
    case ExtractOutcome::Done: break;
    case ExtractOutcome::Cancelled: return kMsiErrorInstallUserExit;
    case ExtractOutcome::Failed: return kMsiErrorInstallFailure;
    }
    staging.commit();
    channel.line(L"Product: " + productCode + L" -- Repair completed successfully.");
    return kErrorSuccess;
}

std::uint32_t installPackage(std::wstring_view packagePath, const std::map<std::wstring, std::wstring>& commandLine,
                             CallChannel& channel) {
    const fs::path packageHost = toHostPath(packagePath);
    std::error_code ignored;
    if (!fs::is_regular_file(packageHost, ignored)) {
        channel.message(kMsiMessageError, L"Error 1619. This installation package could not be opened: " + std::wstring(packagePath));
        return kMsiErrorInstallPackageOpenFailed;
    }
    Package package(packageHost);
    if (!package.open()) {
        channel.message(kMsiMessageError, L"Error 1620. This installation package could not be opened: " + std::wstring(packagePath));
        return kMsiErrorInstallPackageOpenFailed;
    }
    FolderMap hostFolderOf;
    Plan plan = makePlan(package, commandLine, hostFolderOf);
    if (plan.productCode.empty()) return kMsiErrorInstallPackageInvalid;
    if (auto remove = commandLine.find(L"REMOVE"); remove != commandLine.end() && detail::upperCased(remove->second) == L"ALL")
        return uninstallRecorded(plan.productCode, channel);
    if (!plan.badName.empty()) {
        channel.message(kMsiMessageError, L"Error 1603. The package names a file or folder outside its target folder: " + plan.badName);
        return kMsiErrorInstallFailure;
    }

    if (channel.verbose())
        for (const auto& p : plan.packageProperties) channel.line(L"Property(S): " + p.first + L" = " + p.second);
    if (channel.message(kMsiMessageActionStart, L"Action start: InstallValidate.") == 2) return kMsiErrorInstallUserExit;
    const auto made = missingFolders(plan.folders, hostFolderOf);  // recorded: removal takes them away again
    // The package is kept for removal and repair: a second name of its bytes where the source
    // lies on the same volume (an install from the install cache shares the cache's copy), a
    // copy elsewhere. An install from that very file keeps it as it is.
    const std::wstring localPackage = cachedPackagePath(plan.productCode);
    const fs::path localPackageHost = toHostPath(localPackage);
    auto folders = made;
    for (const auto& folder : missingFolders({L"C:\\Windows\\Installer\\"}, hostFolderOf))
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    StagedFiles staging(systemRoot());
    const auto stagePackage = [&](std::string& error) {
        std::error_code different;
        return fs::equivalent(packageHost, localPackageHost, different) || staging.stageLinkOrCopy(packageHost, localPackageHost, error);
    };
    switch (placeFiles(package, packageHost, plan, plan.files, folders, hostFolderOf, staging, channel, stagePackage)) {
    case ExtractOutcome::Done: break;
    case ExtractOutcome::Cancelled: return kMsiErrorInstallUserExit;
    case ExtractOutcome::Failed: return kMsiErrorInstallFailure;
    }
    // Recorded only now that the files are in place and durable: a record never claims a file
    // a power failure could still take away.
    channel.message(kMsiMessageActionStart, L"Action start: PublishProduct.");
    if (!writeRecord(plan, localPackage, packageHost.filename().wstring(), made)) {
        channel.message(kMsiMessageError, L"Error 1402. Could not record the product " + plan.productCode);
        staging.rollback();
        return kMsiErrorInstallFailure;
    }
    staging.commit();
    channel.line(L"Product: " + plan.name + L" -- Installation completed successfully.");
    return kErrorSuccess;
}

// Runs one product operation under "Global\_MSIExecute", or the scripted answer.
template <typename Work>
std::uint32_t runOperation(const std::wstring& what, std::wstring_view commandLine, Work&& work) {
    NamedMutex mutex("Global\\_MSIExecute");
    bool locked = false;
    if (mutex.tryLock(locked) != kErrorSuccess || !locked) return kMsiErrorInstallAlreadyRunning;
    CallChannel channel;
    channel.line(L"Operation: " + what);
    std::optional<MsiScriptedCall> scripted;
    {
        Settings& s = settings();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.script.empty()) {
            scripted = std::move(s.script.front());
            s.script.pop_front();
        }
    }
    if (scripted) {
        for (const auto& [type, text] : scripted->messages) channel.message(type, text);
        channel.line("Scripted result " + std::to_string(scripted->result));
        return scripted->result;
    }
    // What an operation killed halfway left in its staging folder goes before the next one.
    StagedFiles::removeAbandoned(systemRoot());
    std::map<std::wstring, std::wstring> properties;
    if (!parseCommandLine(commandLine, properties)) {
        channel.line(L"Invalid command line.");
        return kMsiErrorInvalidCommandLine;
    }
    channel.detail(L"Command line: " + maskedCommandLine(properties));
    std::uint32_t result = kMsiErrorInstallFailure;
    try {
        result = work(properties, channel);
    } catch (const std::exception& e) {
        channel.line("Internal failure: " + std::string(e.what()));
    }
    channel.line("MainEngineThread is returning " + std::to_string(result));
    return result;
}

bool copyOut(const std::wstring& value, wchar_t* buffer, std::uint32_t* size, std::uint32_t& result) {
    const auto length = static_cast<std::uint32_t>(value.size());
    if (buffer == nullptr) {
        *size = length;
        result = kErrorSuccess;
        return true;
    }
    if (*size <= length) {
        if (*size > 0) {
            std::copy_n(value.begin(), *size - 1, buffer);
            buffer[*size - 1] = L'\0';
        }
        *size = length;
        result = kMsiErrorMoreData;
        return false;
    }
    std::copy(value.begin(), value.end(), buffer);
    buffer[length] = L'\0';
    *size = length;
    result = kErrorSuccess;
    return true;
}

// The file version of a version resource (VS_VERSION_INFO with its fixed part), found by its
// key in the file's bytes: the file is read, never loaded or run.
std::optional<std::wstring> versionResource(const std::string& bytes) {
    static const std::string key = [] {
        std::string k;
        for (const char c : std::string("VS_VERSION_INFO")) {
            k += c;
            k += '\0';
        }
        return k + std::string(2, '\0');
    }();
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    auto dword = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        if (at < 6) continue;
        const std::size_t block = at - 6;  // wLength, wValueLength, wType, then the key
        std::size_t value = at + key.size();
        value += (4 - (value - block) % 4) % 4;
        if (value + 16 > bytes.size() || dword(value) != 0xFEEF04BDu || word(block + 2) < 16) continue;
        const std::uint32_t ms = dword(value + 8), ls = dword(value + 12);
        return std::to_wstring(ms >> 16) + L"." + std::to_wstring(ms & 0xFFFF) + L"." + std::to_wstring(ls >> 16) + L"." +
               std::to_wstring(ls & 0xFFFF);
    }
    return std::nullopt;
}

}  // namespace

int msiSetInternalUI(int level, void*) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int previous = s.uiLevel;
    if (level != kMsiUiLevelNoChange) s.uiLevel = level;
    return previous;
}

MsiExternalUiHandler msiSetExternalUI(MsiExternalUiHandler handler, std::uint32_t filter, void* context) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    const MsiExternalUiHandler previous = s.handler;
    s.handler = handler;
    s.filter = filter;
    s.context = context;
    return previous;
}

std::uint32_t msiEnableLog(std::uint32_t mode, std::wstring_view logFile, std::uint32_t attributes) {
    if (mode != 0 && logFile.empty()) return kMsiErrorInvalidParameter;
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.logMode = mode;
    s.logFile = logFile;
    s.logAttributes = attributes;
    return kErrorSuccess;
}

MsiLogSetting msiLogSetting() {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    return MsiLogSetting{s.logMode, s.logFile, s.logAttributes};
}

std::uint32_t msiInstallProduct(std::wstring_view packagePath, std::wstring_view commandLine) {
    if (packagePath.empty()) return kMsiErrorInvalidParameter;
    return runOperation(L"install " + std::wstring(packagePath), commandLine,
                        [&](const std::map<std::wstring, std::wstring>& properties, CallChannel& channel) {
                            return installPackage(packagePath, properties, channel);
                        });
}

std::uint32_t msiConfigureProductEx(std::wstring_view productCode, int, int installState, std::wstring_view commandLine) {
    if (productCode.empty()) return kMsiErrorInvalidParameter;
    if (installState != kMsiInstallStateAbsent && installState != kMsiInstallStateDefault && installState != kMsiInstallStateLocal)
        return kMsiErrorInvalidParameter;
    const std::wstring code(productCode);
    return runOperation(L"configure " + code, commandLine,
                        [&](const std::map<std::wstring, std::wstring>&, CallChannel& channel) {
                            return installState == kMsiInstallStateAbsent ? uninstallRecorded(code, channel)
                                                                          : repairRecorded(code, channel);
                        });
}

int msiQueryProductState(std::wstring_view productCode) { return productState(productCode); }

namespace {

// The first (part 0) or second (part 1) number of a dotted version text, in decimal; "" without one.
std::wstring versionPart(const std::wstring& version, int part) {
    std::size_t start = 0;
    for (int i = 0; i < part; ++i) {
        start = version.find(L'.', start);
        if (start == std::wstring::npos) return std::wstring();
        ++start;
    }
    const std::size_t end = version.find(L'.', start);
    const std::wstring digits = version.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return std::wstring();
    return std::to_wstring(std::stoul(digits));
}

}  // namespace

std::uint32_t msiGetProductInfo(std::wstring_view productCode, std::wstring_view property, wchar_t* buffer, std::uint32_t* size) {
    if (productCode.empty() || property.empty() || size == nullptr) return kMsiErrorInvalidParameter;
    // The version's first two numbers, as the installer keeps them beside the version text.
    if (property == L"VersionMajor" || property == L"VersionMinor") {
        // The version text's length first, then the text, however long it is.
        std::uint32_t length = 0;
        std::uint32_t found = msiGetProductInfo(productCode, L"VersionString", nullptr, &length);
        if (found != kErrorSuccess) return found;
        std::vector<wchar_t> version(std::size_t{length} + 1);
        length = static_cast<std::uint32_t>(version.size());
        found = msiGetProductInfo(productCode, L"VersionString", version.data(), &length);
        if (found != kErrorSuccess) return found;
        std::uint32_t result = kErrorSuccess;
        copyOut(versionPart(std::wstring(version.data(), length), property == L"VersionMajor" ? 0 : 1), buffer, size, result);
        return result;
    }
    static const std::map<std::wstring, const char*> columns{
        {L"ProductName", "name"},         {L"VersionString", "version"},        {L"InstallLocation", "install_location"},
        {L"LocalPackage", "local_package"}, {L"PackageName", "package_name"},   {L"Language", "language"},
        {L"Publisher", "manufacturer"},   {L"UpgradeCode", "upgrade_code"}};
    const auto column = columns.find(std::wstring(property));
    std::wstring value;
    try {
        MachineSession session(false);
        Statement query(session, "SELECT name, version, install_location, local_package, package_name, language, "
                                 "manufacturer, upgrade_code FROM msi_products WHERE code = ?1");
        query.bind(1, folded(productCode));
        if (!query.step()) return kMsiErrorUnknownProduct;
        if (column == columns.end()) return kMsiErrorUnknownProperty;
        static const std::vector<std::string> order{"name", "version", "install_location", "local_package",
                                                    "package_name", "language", "manufacturer", "upgrade_code"};
        const int index = static_cast<int>(std::find(order.begin(), order.end(), column->second) - order.begin());
        value = fromUtf8(query.columnText(index));
    } catch (const DatabaseError&) {
        return kMsiErrorUnknownProduct;
    }
    std::uint32_t result = kErrorSuccess;
    copyOut(value, buffer, size, result);
    return result;
}

std::uint32_t msiEnumRelatedProducts(std::wstring_view upgradeCode, std::uint32_t index, std::wstring& productCode) {
    productCode.clear();
    if (!detail::isBracedGuid(upgradeCode)) return kMsiErrorInvalidParameter;
    try {
        MachineSession session(false);
        Statement query(session, "SELECT code FROM msi_products WHERE upgrade_code = ?1 ORDER BY code LIMIT 1 OFFSET ?2");
        query.bind(1, folded(upgradeCode)).bind(2, static_cast<std::int64_t>(index));
        if (!query.step()) return kMsiErrorNoMoreItems;
        productCode = fromUtf8(query.columnText(0));
        return kErrorSuccess;
    } catch (const DatabaseError&) {
        // The record cannot be read: no answer, which is not the end of the list.
        return kMsiErrorBadConfiguration;
    }
}

int msiGetComponentPath(std::wstring_view productCode, std::wstring_view componentId, std::wstring& path) {
    path.clear();
    try {
        MachineSession session(false);
        Statement query(session, "SELECT key_path FROM msi_components WHERE product = ?1 AND component = ?2");
        query.bind(1, folded(productCode)).bind(2, folded(componentId));
        if (!query.step()) return kMsiInstallStateUnknown;
        path = fromUtf8(query.columnText(0));
        std::error_code ignored;
        return path.empty() || fs::exists(toHostPath(path), ignored) ? kMsiInstallStateLocal : kMsiInstallStateAbsent;
    } catch (const DatabaseError&) {
        return kMsiInstallStateUnknown;
    }
}

std::uint32_t msiGetFileVersion(std::wstring_view filePath, wchar_t* version, std::uint32_t* size) {
    if (version == nullptr || size == nullptr || filePath.empty()) return kMsiErrorInvalidParameter;
    const fs::path host = toHostPath(filePath);
    std::error_code error;
    const auto status = fs::status(host, error);
    if (!fs::exists(status)) return kMsiErrorFileNotFound;
    if (fs::is_directory(status)) return kMsiErrorAccessDenied;
    std::string bytes;
    {
        std::ifstream probe(host, std::ios::binary);
        if (!probe) return kMsiErrorAccessDenied;
        bytes.assign(std::istreambuf_iterator<char>(probe), std::istreambuf_iterator<char>());
    }
    if (const auto resource = versionResource(bytes)) {
        std::uint32_t result = kErrorSuccess;
        copyOut(*resource, version, size, result);
        return result;
    }
    std::ifstream sidecar(host.string() + ".version");
    std::string line;
    if (!sidecar || !std::getline(sidecar, line)) {
        if (*size > 0) version[0] = L'\0';
        *size = 0;
        return kMsiErrorFileInvalid;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) return kMsiErrorFileInvalid;
    std::uint32_t result = kErrorSuccess;
    copyOut(fromUtf8(line), version, size, result);
    return result;
}

void msiScriptCalls(std::vector<MsiScriptedCall> calls) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script.clear();
    for (auto& call : calls) s.script.push_back(std::move(call));
}

}  // namespace platform

namespace platform::detail {

void setUpMsiProductTables(MachineSession& session) {
    session.execute(
        "CREATE TABLE IF NOT EXISTS msi_products(code TEXT PRIMARY KEY, name TEXT, version TEXT, upgrade_code TEXT, "
        "language TEXT, manufacturer TEXT, install_location TEXT, local_package TEXT, package_name TEXT);"
        "CREATE TABLE IF NOT EXISTS msi_components(product TEXT NOT NULL, component TEXT NOT NULL, key_path TEXT, "
        "PRIMARY KEY(product, component));"
        "CREATE TABLE IF NOT EXISTS msi_files(product TEXT NOT NULL, file_key TEXT NOT NULL, path TEXT NOT NULL, "
        "PRIMARY KEY(product, file_key));"
        "CREATE TABLE IF NOT EXISTS msi_folders(product TEXT NOT NULL, path TEXT NOT NULL);"
        // Each operation reads and replaces one product's rows, and a removal asks for every
        // file whether another product has it too: indexed, so that neither costs a pass over
        // the rows of every product installed.
        "CREATE INDEX IF NOT EXISTS msi_folders_product ON msi_folders(product);"
        "CREATE INDEX IF NOT EXISTS msi_files_path ON msi_files(upper(path));");
}

}  // namespace platform::detail
