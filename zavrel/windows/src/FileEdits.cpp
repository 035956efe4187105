// FileEdits.cpp — ReplaceFileVariables, FindStringInFile and DeleteAllFilesAndDirectories.
//
// ReplaceFileVariables never leaves a half-written file: the new text goes to "<file>.tmp",
// which is renamed over the file only after every line is written and the file is closed; on
// any failure the temporary file is deleted and the file keeps its old content. Values and
// names that a pair's attributes hide are hidden in every line logged, whatever the caller's
// show-hidden switch says, so a debug run logs no secret either.
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/StringHelpers.h>
#include <zavrel/windows/TextFile.h>

#include "EscapedText.h"
#include "FileText.h"

#include <platform/HostPath.h>
#include <platform/MachineFacts.h>
#include <platform/Utf8.h>

#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::wstring_view kHidden = L"********";
constexpr DWORD kHideValue = 0x10;
constexpr DWORD kHideName = 0x20;

CString formatted(const wchar_t* format, std::initializer_list<std::wstring> arguments) {
    std::wstring out;
    auto argument = arguments.begin();
    for (const wchar_t* c = format; *c != L'\0'; ++c) {
        if (c[0] == L'%' && (c[1] == L's' || c[1] == L'i' || c[1] == L'd') && argument != arguments.end()) {
            out += *argument++;
            ++c;
        } else {
            out += *c;
        }
    }
    return CString(std::move(out));
}

struct Pair {
    CString name;
    CString value;
};

// Position of the name's equals sign; with unescaping, one preceded by an odd number of
// backslashes belongs to the name.
std::size_t findEquals(const std::wstring& text, bool unescape) {
    return unescape ? tivolt::findUnescaped(text, L"=") : text.find(L'=');
}

std::vector<long> parseAttributes(const std::wstring& text) {
    std::vector<long> entries;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto comma = text.find(L',', begin);
        const std::wstring piece = text.substr(begin, comma == std::wstring::npos ? std::wstring::npos : comma - begin);
        entries.push_back(std::wcstol(piece.c_str(), nullptr, 10));
        if (comma == std::wstring::npos) break;
        begin = comma + 1;
    }
    return entries;
}

bool hidesAnything(const std::vector<long>& attributes) {
    for (const long entry : attributes)
        if ((entry & (kHideValue | kHideName)) != 0) return true;
    return false;
}

// Parses the pair list; false (after logging why) when it is malformed beyond use.
bool parsePairs(const std::shared_ptr<ILogger>& log, std::wstring rest, bool unescape, bool hideRest,
                std::vector<Pair>& pairs) {
    const auto shown = [&](const std::wstring& text) { return hideRest ? std::wstring(kHidden) : text; };
    while (!rest.empty()) {
        const std::size_t equals = findEquals(rest, unescape);
        if (equals == std::wstring::npos) {
            LogMessage(log, formatted(L"ReplaceFileVariables: Incorrect formatting of string; need '=' have '%s'", {shown(rest)}));
            return false;
        }
        Pair pair;
        pair.name = CString(rest.substr(0, equals));
        if (unescape) pair.name = UnEscapeNonAlpha(pair.name);
        const std::size_t valueBegin = std::min(equals + 2, rest.size());
        const auto quote = rest.find(L"\",");
        if (quote != std::wstring::npos) {
            pair.value = CString(rest.substr(valueBegin, quote > valueBegin ? quote - valueBegin : 0));
            rest.erase(0, quote + 2);
        } else {
            // The last pair: its value runs to the closing quote, or to the end when that is
            // missing (the value then keeps its last character).
            std::wstring value = rest.substr(valueBegin);
            if (!value.empty() && value.back() == L'"') value.pop_back();
            else LogMessage(log, formatted(L"ReplaceFileVariables: expected ending '\",' rest of string is: '%s'", {shown(rest)}));
            pair.value = CString(std::move(value));
            rest.clear();
        }
        if (unescape) pair.value = UnEscapeNonAlpha(pair.value);
        pairs.push_back(std::move(pair));
    }
    return true;
}

void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

bool ReplaceFileVariables(std::shared_ptr<IActionContext> context, const CString& filePath, CString pairList,
                          CString attributeList, bool unescape, bool showHidden) {
    const std::shared_ptr<ILogger> log = context;
    const CString tempPath = filePath + L".tmp";
    const std::vector<long> attributes = parseAttributes(attributeList.str());
    std::vector<Pair> pairs;
    if (!parsePairs(log, pairList.str(), unescape, hidesAnything(attributes), pairs)) return false;

    const fs::path source = platform::toHostPath(filePath.str());
    const fs::path temporary = platform::toHostPath(tempPath.str());
    const auto fail = [&] {
        LogMessage(log, formatted(L"ReplaceFileVariables: error reading from '%s' writing to '%s', aborting..",
                                  {tempPath.str(), filePath.str()}));
        removeQuietly(temporary);
        return false;
    };
    try {
        tivolt::LineReader reader(source);
        if (!reader.opened()) return fail();
        LogMessage(log, CString(L"Output File will be UTF-8 Encoded"));
        CTextFile output(tempPath.GetString(), kModeCreate | kModeWrite, 1);
        std::wstring text;
        while (reader.next(text)) {
            CString line(std::move(text));
            for (std::size_t k = 0; k < pairs.size(); ++k) {
                const int count = line.Replace(pairs[k].name.str(), pairs[k].value.str());
                if (count == 0) continue;
                const long attribute = attributes.at(k);  // a replacement needs its pair's entry
                // Hidden stays hidden: the show-hidden switch reveals nothing in the log.
                const std::wstring name = (attribute & kHideName) != 0 ? std::wstring(kHidden) : pairs[k].name.str();
                const std::wstring value = (attribute & kHideValue) != 0 ? std::wstring(kHidden) : pairs[k].value.str();
                LogMessage(log, formatted(L"ReplaceFileVariables: Replaced %i instances of '%s' with '%s' in '%s'",
                                          {std::to_wstring(count), name, value, filePath.str()}));
            }
            if (!output.WriteLine(std::wstring_view(line.str()))) return fail();
            text = std::move(line.str());
        }
        if (!output.Close()) return fail();
        // The new file takes the old one's permissions before it takes its place.
        struct stat old {};
        if (::stat(source.c_str(), &old) == 0) ::chmod(temporary.c_str(), old.st_mode & 07777);
        std::error_code renamed;
        fs::rename(temporary, source, renamed);
        if (renamed) return fail();
        return true;
    } catch (const std::exception&) {
        return fail();
    }
}

int FindStringInFile(std::shared_ptr<IActionContext> context, const CString& filePath, CString& search, int flags) {
    const std::shared_ptr<ILogger> log = context;
    const bool ignoreCase = (flags & 0x1) != 0;
    const bool firstOnly = (flags & 0x2) != 0;
    if (ignoreCase) search.MakeLower();
    try {
        tivolt::LineReader reader(platform::toHostPath(filePath.str()));
        if (!reader.opened()) throw std::runtime_error("open failed");
        int count = 0;
        if (search.IsEmpty()) return 0;  // an empty text occurs nowhere
        std::wstring line;
        while (reader.next(line)) {
            if (ignoreCase)
                for (auto& c : line) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
            for (auto at = line.find(search.str()); at != std::wstring::npos; at = line.find(search.str(), at + search.str().size())) {
                LogMessage(log, formatted(L"FindStringInFile: found string \"%s\" in file \"%s\"", {search.str(), filePath.str()}));
                ++count;
                if (firstOnly) return 1;
            }
        }
        return count;
    } catch (const std::exception&) {
        LogMessage(log, formatted(L"FindStringInFile: error reading from '%s'", {filePath.str()}));
        return -1;
    }
}

namespace {

constexpr const wchar_t* kRemovePrefix = L"[RemoveFolderStructure: DeleteAllFilesAndDirectories]: ";

// Folders whose removal would wreck the machine or a user's data: the drive roots, the system
// folders and the profile folders, compared as canonical host paths.
bool isProtectedFolder(const fs::path& hostFolder) {
    std::error_code error;
    const fs::path target = fs::weakly_canonical(hostFolder, error);
    if (error) return true;
    std::vector<std::wstring> protectedFolders = platform::driveRoots();
    for (const wchar_t* folder : {L"C:\\Windows", L"C:\\Windows\\System32", L"C:\\Windows\\SysWOW64", L"C:\\Users",
                                  L"C:\\Users\\Public", L"C:\\Program Files", L"C:\\Program Files (x86)",
                                  L"C:\\ProgramData"})
        protectedFolders.emplace_back(folder);
    protectedFolders.push_back(platform::userProfileFolder());
    protectedFolders.push_back(platform::homeFolder());
    for (const auto& folder : protectedFolders) {
        const fs::path candidate = fs::weakly_canonical(platform::toHostPath(folder), error);
        if (!error && candidate == target) return true;
    }
    // The emulated machine's own folders (the system root and the drives folder) as well.
    const fs::path driveC = fs::weakly_canonical(platform::toHostPath(std::wstring_view(L"C:\\")), error);
    return !error && (target == driveC.parent_path() || target == driveC.parent_path().parent_path());
}

void removeTree(const std::shared_ptr<ILogger>& log, const fs::path& hostFolder, const std::wstring& folder) {
    std::error_code error;
    fs::directory_iterator entries(hostFolder, error);
    if (error) {
        LogMessage(log, formatted(L"%sERROR Invalid handle value of %s.", {kRemovePrefix, folder + L"\\*.*"}));
        return;
    }
    for (const auto& entry : entries) {
        const fs::path hostPath = entry.path();
        const std::wstring path = folder + L"\\" + platform::fromUtf8(hostPath.filename().string());
        const fs::file_status status = fs::symlink_status(hostPath, error);
        if (error) continue;
        if (fs::is_directory(status)) {
            removeTree(log, hostPath, path);
            continue;
        }
        // A link (to a file or a folder) is removed itself, never followed.
        if (!fs::is_symlink(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
            fs::permissions(hostPath, fs::perms::owner_write, fs::perm_options::add, error);
        if (::unlink(hostPath.c_str()) != 0)
            LogMessage(log, formatted(L"%sERROR Delete File (error %d) %s.",
                                      {kRemovePrefix, std::to_wstring(tivolt::windowsErrorOf(errno)), path}));
    }
    if (::rmdir(hostFolder.c_str()) != 0)
        LogMessage(log, formatted(L"%sERROR RemoveDirectory [error %d] %s.",
                                  {kRemovePrefix, std::to_wstring(tivolt::windowsErrorOf(errno)), folder}));
}

}  // namespace

void DeleteAllFilesAndDirectories(std::shared_ptr<ILogger> logger, const wchar_t* folder) {
    if (folder == nullptr || *folder == L'\0') return;
    const std::wstring windowsFolder(folder);
    const fs::path hostFolder = platform::toHostPath(windowsFolder);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(hostFolder, error);
    if (fs::is_symlink(status)) {
        // A link to a folder goes; the folder it points to stays.
        if (::unlink(hostFolder.c_str()) != 0)
            LogMessage(logger, formatted(L"%sERROR RemoveDirectory [error %d] %s.",
                                         {kRemovePrefix, std::to_wstring(tivolt::windowsErrorOf(errno)), windowsFolder}));
        return;
    }
    if (fs::exists(status) && isProtectedFolder(hostFolder)) {
        LogMessage(logger, formatted(L"%sERROR Refusing to remove the protected folder %s.", {kRemovePrefix, windowsFolder}));
        return;
    }
    removeTree(logger, hostFolder, windowsFolder);
}
