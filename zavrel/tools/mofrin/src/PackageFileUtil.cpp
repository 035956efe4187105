// PackageFileUtil.cpp — package folders, DU folders, setup.ini and line files.
//
// Files that the tool rewrites (setup.ini, line files) are replaced whole: the new content goes
// to a temporary file beside the target, which is then renamed over it. A failed write thus
// leaves the old file as it was, and a reader never sees a half-written file.
#include <zavrel/tools/mofrin/PackageFileUtil.h>

#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/SetupPathUtil.h>

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>

#include <Poco/Exception.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

constexpr unsigned kSetupIniAttempts = 5;
constexpr unsigned kDefaultSetupIniRetryWaitMs = 30000;
constexpr wchar_t kSetupIniRetryVariable[] = L"ZAVREL_SETUP_INI_RETRY_MS";
constexpr wchar_t kSetupIniName[] = L"setup.ini";
constexpr char kProductKey[] = "PRODUCT";

// Writes the bytes to a new temporary file beside the target and renames it over the target.
// The temporary file is created exclusively (a planted name is never followed) and takes the
// target's permissions. False with `problem` set when anything fails; the target is untouched.
bool replaceFileContents(const std::wstring& path, const std::string& bytes, std::wstring& problem) {
    static std::atomic<unsigned> counter{0};
    const std::wstring tempPath = path + L".tmp-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++counter);
    const std::filesystem::path hostTemp = platform::toHostPath(tempPath);
    const std::filesystem::path hostTarget = platform::toHostPath(path);

    std::FILE* out = std::fopen(hostTemp.c_str(), "wbx");
    if (out == nullptr) {
        problem = L"Unable to open the file : " + path;
        return false;
    }
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    written = std::fflush(out) == 0 && written;
    written = ::fsync(::fileno(out)) == 0 && written;
    const int writeError = errno;
    written = std::fclose(out) == 0 && written;
    std::error_code ignored;
    if (!written) {
        problem = L"writeLinesToFile: Exception caught: " + PocoWrapper::toWide(std::strerror(writeError));
        std::filesystem::remove(hostTemp, ignored);
        return false;
    }
    std::error_code status;
    const auto targetStatus = std::filesystem::status(hostTarget, status);
    if (!status && std::filesystem::exists(targetStatus))
        std::filesystem::permissions(hostTemp, targetStatus.permissions(), ignored);
    try {
        PocoWrapper::File(tempPath).renameTo(path);
    } catch (const Poco::Exception& e) {
        problem = L"writeLinesToFile: Exception caught: " + PocoWrapper::toWide(e.displayText());
        std::filesystem::remove(hostTemp, ignored);
        return false;
    }
    return true;
}

// Replaces the file's content; a read-only file is made writeable for it and read-only again
// afterwards, whether the write succeeded or not.
bool writeFileKeepingReadOnly(const std::wstring& path, const std::string& bytes) {
    PocoWrapper::File file(path);
    bool madeWriteable = false;
    try {
        if (file.exists() && !file.canWrite()) {
            logInfo(L"Attempting to make file writeable, so the " + PocoWrapper::toWide(kProductKey) +
                    L" value can be updated");
            file.setWriteable(true);
            madeWriteable = true;
        }
    } catch (const Poco::Exception& e) {
        logError(L"Unable to open the file : " + path + L" (" + PocoWrapper::toWide(e.displayText()) + L")");
        return false;
    }
    std::wstring problem;
    const bool written = replaceFileContents(path, bytes, problem);
    if (!written) logError(problem);
    if (madeWriteable) {
        logTrace(L"Restore file to read only.");
        try {
            PocoWrapper::File(path).setWriteable(false);
        } catch (const Poco::Exception& e) {
            logError(L"Unable to restore read only : " + path + L" (" + PocoWrapper::toWide(e.displayText()) + L")");
            return false;
        }
    }
    return written;
}

std::string readBytes(const std::wstring& path, bool& opened) {
    std::ifstream in(platform::toHostPath(path), std::ios::binary);
    opened = static_cast<bool>(in);
    std::ostringstream content;
    if (opened) content << in.rdbuf();
    return content.str();
}

bool isProductKey(std::string_view key) {
    const auto first = key.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    key = key.substr(first, key.find_last_not_of(" \t") - first + 1);
    if (key.size() != std::strlen(kProductKey)) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != kProductKey[i]) return false;
    }
    return true;
}

// Tree copies never follow a link below their source: followed, a link in a package would copy
// what lies outside the package into the output (or loop on a link to an ancestor). A link is
// copied as a link.
constexpr auto kTreeCopy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing |
                           std::filesystem::copy_options::copy_symlinks;

// The folder a tree copy reads: the source itself, or where it leads when the source folder is
// a link (the copy of its content would otherwise be a link too).
std::filesystem::path treeSource(const std::filesystem::path& hostSource) {
    if (!std::filesystem::is_symlink(hostSource)) return hostSource;
    return std::filesystem::canonical(hostSource);
}

// A name listed from a package folder joins a Windows path: a host name holding a separator
// would be read as a path and name a place outside the output. Such a package is damaged or
// hostile and the copy stops.
void requireSingleName(const std::wstring& folder, const std::wstring& name) {
    if (name.find_first_of(L"\\/") != std::wstring::npos || name == L"." || name == L"..")
        throw Poco::FileException("a name in the package is no single file name",
                                  PocoWrapper::toNarrow(joinPath(folder, name)));
}

// Source and target of a folder copy are compared without their trailing backslash.
void mergeFolder(const std::wstring& source, const std::wstring& target) {
    std::vector<std::wstring> names;
    if (!PocoWrapper::File(source).list(names)) throw Poco::FileException(PocoWrapper::toNarrow(source));
    for (const auto& name : names) {
        requireSingleName(source, name);
        const std::wstring from = joinPath(source, name);
        const std::wstring to = joinPath(target, name);
        const PocoWrapper::File toFile(to);
        const bool sourceIsFolder = PocoWrapper::File(from).isDirectory();
        if (toFile.isDirectory()) {
            if (!sourceIsFolder)
                throw Poco::FileExistsException("a folder stands where a file is copied", PocoWrapper::toNarrow(to));
            mergeFolder(from, to);
        } else if (sourceIsFolder && toFile.exists()) {
            throw Poco::FileExistsException("a file stands where a folder is copied", PocoWrapper::toNarrow(to));
        } else {
            copyPath(from, to);
        }
    }
}

}  // namespace

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    if (folder.back() == L'\\') return folder + name;
    return folder + L'\\' + name;
}

std::wstring removeTrailingBackslash(const std::wstring& path) {
    if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
    return path;
}

bool coreDUFolderExists(const std::wstring& coreDUFolderPath) {
    return PocoWrapper::File(coreDUFolderPath).isDirectory();
}

// The file service's rules (into an existing folder under the source's own name, otherwise the
// target becomes the copy; missing parents created), copied by the host's file copy, which
// moves the bytes inside the kernel where it can and does not sync each file on its way.
void copyPath(const std::wstring& source, const std::wstring& target) {
    const std::filesystem::path hostSource = platform::toHostPath(removeTrailingBackslash(source));
    std::filesystem::path hostTarget = platform::toHostPath(removeTrailingBackslash(target));
    if (!std::filesystem::exists(hostSource))
        throw Poco::FileNotFoundException(PocoWrapper::toNarrow(source));
    if (std::filesystem::is_directory(hostTarget)) hostTarget /= hostSource.filename();
    std::filesystem::create_directories(hostTarget.parent_path());
    if (std::filesystem::is_symlink(hostSource)) {  // a link is copied as a link, never followed
        if (std::filesystem::is_symlink(hostTarget) || std::filesystem::is_regular_file(hostTarget))
            std::filesystem::remove(hostTarget);
        std::filesystem::copy_symlink(hostSource, hostTarget);
        return;
    }
    if (std::filesystem::is_directory(hostSource)) {
        std::filesystem::create_directory(hostTarget, hostSource);
        std::filesystem::copy(treeSource(hostSource), hostTarget, kTreeCopy);
    } else {
        std::filesystem::copy_file(hostSource, hostTarget, std::filesystem::copy_options::overwrite_existing);
    }
}

void copyDUFolder(const std::wstring& sourceDUFolder, const std::wstring& targetDUFolder, bool copy) {
    const std::wstring source = removeTrailingBackslash(sourceDUFolder);
    if (!PocoWrapper::File(source).exists()) {
        logError(L"copyDU: path not found : " + sourceDUFolder);
        return;
    }
    if (!copy) {
        logTrace(L"Pseudo Copying DU " + sourceDUFolder + L" to " + targetDUFolder);
        return;
    }
    logTrace(L"Copying DU " + sourceDUFolder + L" to " + targetDUFolder);
    // The target is mapped once: a path that does not exist yet costs the platform a listing of
    // its parent (a name may exist in another case), and a package's "dunit" folder grows with
    // every DU copied into it.
    const std::filesystem::path hostTarget = platform::toHostPath(removeTrailingBackslash(targetDUFolder));
    if (std::filesystem::is_directory(hostTarget)) {
        // Copying onto an existing folder would put the DU inside it (dunit\X\X); merge instead.
        mergeFolder(source, targetDUFolder);
        return;
    }
    const std::filesystem::path hostSource = platform::toHostPath(source);
    std::filesystem::create_directories(hostTarget.parent_path());
    std::filesystem::create_directory(hostTarget, hostSource);
    std::filesystem::copy(treeSource(hostSource), hostTarget, kTreeCopy);
}

struct DUFolderCopier::TargetFolder {
    std::filesystem::path host;
    std::set<std::wstring> foldedNames;
};

void DUFolderCopier::copy(const std::wstring& sourceDUFolder, const std::wstring& targetDUFolder) {
    const std::wstring source = removeTrailingBackslash(sourceDUFolder);
    const std::filesystem::path hostSource = platform::toHostPath(source);
    if (!std::filesystem::is_directory(hostSource)) {
        logError(L"copyDU: path not found : " + sourceDUFolder);
        return;
    }
    logTrace(L"Copying DU " + sourceDUFolder + L" to " + targetDUFolder);
    const std::size_t split = targetDUFolder.find_last_of(L'\\');
    const std::wstring parent = split == std::wstring::npos ? std::wstring() : targetDUFolder.substr(0, split);
    const std::wstring name = targetDUFolder.substr(split == std::wstring::npos ? 0 : split + 1);
    auto& folder = folders_[parent];
    if (!folder) {
        if (!PocoWrapper::File(parent).createDirectories())
            throw Poco::CreateFileException(PocoWrapper::toNarrow(parent));
        folder = std::make_shared<TargetFolder>();
        folder->host = platform::toHostPath(parent);
        for (const auto& entry : std::filesystem::directory_iterator(folder->host))
            folder->foldedNames.insert(PocoWrapper::toLower(PocoWrapper::toWide(entry.path().filename().string())));
    }
    if (!folder->foldedNames.insert(PocoWrapper::toLower(name)).second) {
        // Copying onto an existing folder would put the DU inside it (dunit\X\X); merge instead.
        mergeFolder(source, targetDUFolder);
        return;
    }
    const std::filesystem::path hostTarget = folder->host / std::filesystem::path(PocoWrapper::toNarrow(name));
    std::filesystem::create_directory(hostTarget, hostSource);
    std::filesystem::copy(treeSource(hostSource), hostTarget, kTreeCopy);
}

void renameDUFolder(const std::wstring& source, const std::wstring& target, const std::wstring& oldIdText,
                    const std::wstring& newIdText) {
    if (!PocoWrapper::File(source).exists()) {
        logError(L"Source path for renaming not found: " + source);
        return;
    }
    logTrace(L"Rename DU " + oldIdText + L" to " + newIdText);
    PocoWrapper::File(removeTrailingBackslash(source)).renameTo(removeTrailingBackslash(target));
}

void copyPackageContents(const std::wstring& sourceRoot, const std::wstring& targetRoot, bool copy) {
    std::vector<std::wstring> names;
    if (!PocoWrapper::File(sourceRoot).list(names)) return;  // logged by the file service
    for (const auto& name : names) {
        requireSingleName(sourceRoot, name);
        const std::wstring source = joinPath(sourceRoot, name);
        if (name == L"dunit" || name == L"langs") {
            logTrace(L"Skip Recursive Copying of : " + source);
            continue;
        }
        const std::wstring target = joinPath(targetRoot, name);
        if (copy) {
            logTrace(L"Recursively Copying " + source + L" to " + target);
            copyPath(source, target);
        } else {
            logTrace(L"Pseudo Copying " + source + L" to " + target);
        }
    }
}

unsigned setupIniRetryWaitMs() {
    const auto value = platform::getEnvironmentVariable(kSetupIniRetryVariable);
    if (!value || value->empty() || value->size() > 9) return kDefaultSetupIniRetryWaitMs;
    unsigned ms = 0;
    for (const wchar_t c : *value) {
        if (c < L'0' || c > L'9') return kDefaultSetupIniRetryWaitMs;
        ms = ms * 10 + static_cast<unsigned>(c - L'0');
    }
    return ms;
}

std::wstring getProductIdFromSetupIni(const std::wstring& root) {
    const std::wstring iniPath = GetSetupIniPath(PathUtil::AddTrailingBackslash(root));
    const unsigned waitMs = setupIniRetryWaitMs();
    std::shared_ptr<IPropertyBank> bank;
    for (unsigned attempt = 1; attempt <= kSetupIniAttempts && !bank; ++attempt) {
        if (attempt > 1) {
            logInfo(L"Retry attempt " + std::to_wstring(attempt) + L" of " + std::to_wstring(kSetupIniAttempts) +
                    L" for parsing of setup.ini. Going to sleep for " + std::to_wstring(waitMs) + L" ms");
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
        try {
            if (PocoWrapper::File(iniPath).exists()) {
                ResponseFilePropertyParser parser(iniPath);
                parser.Parse();
                bank = parser.GetPropertyBank();
            } else {
                logError(L"File \"setup.ini\" doesn't exist at : " + iniPath);
            }
        } catch (const std::exception&) {
            logError(L"Exception caught in getProductIdFromSetupIni() when trying to parse setup.ini");
        }
    }
    return bank ? bank->getValue(PocoWrapper::toWide(kProductKey)) : std::wstring();
}

bool updateProductIdInSetupIni(const std::wstring& root, const std::wstring& newProductId) {
    const std::wstring iniPath = joinPath(root, kSetupIniName);
    const PocoWrapper::File file(iniPath);
    if (!file.isFile()) {
        logError(std::wstring(kSetupIniName) + L" not found at : " + root);
        return false;
    }
    bool readable = false;
    try {
        readable = file.canRead();
    } catch (const Poco::Exception&) {
        readable = false;
    }
    bool opened = false;
    const std::string content = readable ? readBytes(iniPath, opened) : std::string();
    if (!opened) {
        logError(std::wstring(kSetupIniName) + L" is not readable. Located at " + root + L".");
        return false;
    }
    if (content.empty()) {
        logError(L"No lines found in : " + iniPath);
        return false;
    }
    // Line by line, keeping every terminator as it was; only PRODUCT lines get a new value.
    const std::string newValue = PocoWrapper::toNarrow(newProductId);
    std::string rewritten;
    rewritten.reserve(content.size() + newValue.size());
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        const std::string_view line(content.data() + start, end - start);
        std::size_t bodyLength = line.size();
        if (bodyLength > 0 && line[bodyLength - 1] == '\n') --bodyLength;
        if (bodyLength > 0 && line[bodyLength - 1] == '\r') --bodyLength;
        const auto equals = line.substr(0, bodyLength).find('=');
        if (equals != std::string_view::npos && isProductKey(line.substr(0, equals))) {
            rewritten.append(line.substr(0, equals + 1)).append(newValue).append(line.substr(bodyLength));
        } else {
            rewritten.append(line);
        }
        start = end;
    }
    return writeFileKeepingReadOnly(iniPath, rewritten);
}

LineList readLinesFromFile(const std::wstring& path) {
    auto lines = std::make_shared<std::vector<std::wstring>>();
    std::ifstream in(platform::toHostPath(path), std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(PocoWrapper::toWide(line));
    }
    return lines;
}

bool writeLinesToFile(const LineList& lines, const std::wstring& path) {
    std::string bytes;
    if (lines) {
        for (const auto& line : *lines) bytes.append(PocoWrapper::toNarrow(line)).push_back('\n');
    }
    return writeFileKeepingReadOnly(path, bytes);
}

std::wstring getProductShortNameFromFolder(const std::wstring& folder, IInstallModelManager& modelManager) {
    std::shared_ptr<InstallModel::IProduct> product;
    try {
        product = modelManager.GetProductModel(folder);
    } catch (const std::exception&) {
        product = nullptr;  // reported below, as a folder without a readable seed
    }
    if (!product) {
        logError(L"Could not get product model from folder: " + folder);
        return std::wstring();
    }
    return product->getProductShortName();
}
