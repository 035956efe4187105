// InProcActionRunner.cpp — the library folder on "Path", the library by full path, the call.
#include "InProcActionRunner.h"

#include <platform/HostPath.h>
#include <platform/Environment.h>
#include <platform/SharedLibrary.h>
#include <platform/Utf8.h>

#include <cstring>
#include <cwctype>
#include <exception>
#include <optional>

namespace {

// Windows compares variable names without case; the host spells this one in capitals.
const std::wstring kPathVariable = L"PATH";

std::wstring text(const std::shared_ptr<std::wstring>& value) { return value ? *value : std::wstring(); }

std::wstring argument(IActionContext& context, const std::wstring& name) { return text(context.GetArgument(name)); }

std::wstring withTrailingBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

// A drive path ("C:\...") or a network path ("\\server\..."): a library path that can never be
// completed from a search order or the current folder.
bool isAbsoluteWindowsPath(const std::wstring& path) {
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    return path.size() >= 3 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
           path[2] != L'\\' && path[2] != L'/';
}

// An exported name must turn into exactly the same byte name (no NUL, no surrogate half).
bool convertsInFull(const std::wstring& name) { return platform::isEncodable(name); }

// Puts "Path" back however the run is left. The log names the folder as the system knows it
// (Windows form); the host variable gets its host form, so the programs the action starts find
// programs through every entry, the library folder's and the old ones alike.
class ScopedPathUpdate {
public:
    ScopedPathUpdate(IActionContext& context, const std::wstring& folder) : context_(context) {
        context_.LogMessage(Severity::Info, L"Kelvash: temporarily updating path. Adding to path: " + folder);
        updateEnvironmentVariable(kPathVariable, platform::toHostPath(folder).wstring(), true, context_, saved_);
    }
    ~ScopedPathUpdate() {
        try {
            context_.LogMessage(Severity::Info, L"Kelvash: restoring path.");
        } catch (...) {
            // The line cannot reach the log (a broken agent connection); the restore must still happen.
        }
        NullLogger quiet;
        ILogger& log = std::uncaught_exceptions() > 0 ? static_cast<ILogger&>(quiet) : context_;
        try {
            (void)restoreEnvironmentVariable(kPathVariable, saved_, log);
        } catch (...) {
            (void)restoreEnvironmentVariable(kPathVariable, saved_, quiet);
        }
    }
    ScopedPathUpdate(const ScopedPathUpdate&) = delete;
    ScopedPathUpdate& operator=(const ScopedPathUpdate&) = delete;

private:
    struct NullLogger final : ILogger {
        void LogMessage(Severity, const std::wstring&) override {}
    };
    IActionContext& context_;
    SavedEnvironmentValue saved_;
};

}  // namespace

void updateEnvironmentVariable(const std::wstring& name, const std::wstring& value, bool prepend, ILogger& log,
                               SavedEnvironmentValue& saved) {
    const auto current = platform::getEnvironmentVariable(name);
    saved = {};
    if (!current) {
        log.LogMessage(Severity::Info, L"Environment variable '" + name + L"' does not exist. Error 203");
    } else if (current->size() > kMaxEnvironmentValue) {
        log.LogMessage(Severity::Error, L"Environment variable too large for buffer.  GetEnvironmentVariable failed (122). "
                                        L"Buffer size needed " + std::to_wstring(current->size() + 1) + L". \n");
    } else {
        saved = {*current, true};
    }
    log.LogMessage(Severity::Info, L"Set environment variable '" + name + L"': '" + value + L"'.");
    std::wstring newValue = value;
    if (saved.existed && prepend) {
        newValue = value + platform::kPathListSeparator + saved.value;
        log.LogMessage(Severity::Info, L"Prepend to environment variable '" + name + L"': '" + newValue + L"'.");
    }
    if (newValue.size() > kMaxEnvironmentValue) {
        // Written past the limit the value would be cut off on Windows; leave the variable as it
        // was, and make the restore a no-op by restoring what is there.
        log.LogMessage(Severity::Error, L"SetEnvironmentVariable failed (206)\n");
        return;
    }
    if (const int error = platform::setEnvironmentVariable(name, newValue); error != 0) {
        log.LogMessage(Severity::Error, L"SetEnvironmentVariable failed (" + std::to_wstring(error) + L")\n");
        saved.value.clear();
        return;
    }
    if (!saved.existed) saved.value.clear();
}

bool restoreEnvironmentVariable(const std::wstring& name, const SavedEnvironmentValue& saved, ILogger& log) {
    if (!saved.existed) {
        (void)platform::removeEnvironmentVariable(name);
        return true;
    }
    if (const int error = platform::setEnvironmentVariable(name, saved.value); error != 0) {
        log.LogMessage(Severity::Error,
                       L"restoreEnvironmentVariable:SetEnvironmentVariable failed (" + std::to_wstring(error) + L")\n");
        return false;
    }
    return true;
}

std::int32_t callActionEntryPoint(std::shared_ptr<IActionContext> context, const std::wstring& libraryPath,
                                  const std::wstring& entryPoint) {
    void* address = nullptr;
    std::uint32_t error = 0;
    platform::SharedLibrary library = platform::SharedLibrary::load(libraryPath, error);
    if (!library.loaded()) {
        context->LogMessage(Severity::Error, L"Couldn't load library '" + libraryPath + L"'.  Error code: " + std::to_wstring(error));
    } else if (!convertsInFull(entryPoint)) {
        context->LogMessage(Severity::Error,
                            L"Couldn't convert function name '" + entryPoint + L"' from a wide to a multibyte string.");
    } else {
        address = library.findFunction(platform::toUtf8(entryPoint), error);
        if (address == nullptr)
            context->LogMessage(Severity::Error, L"Couldn't get function '" + entryPoint + L"'.  Error code: " + std::to_wstring(error));
    }
    if (address == nullptr) {
        context->LogMessage(Severity::Error, L"Unable to find function '" + entryPoint + L"' in library '" + libraryPath + L"'.\n");
        return 1;
    }
    // A library loaded for an action stays loaded until the process ends.
    library.keepLoaded();
    ActionEntryPoint function;
    std::memcpy(&function, &address, sizeof function);
    return function(context);
}

ActionFolderArguments readActionFolderArguments(IActionContext& context) {
    ActionFolderArguments folders;
    folders.duFolder = argument(context, L"$du.dir");
    folders.engineFolder = argument(context, L"$zavrel$folder");
    folders.actionsFolder = argument(context, L"$du.actionsdir");
    return folders;
}

InProcActionRunner::InProcActionRunner(std::shared_ptr<IActionExecuteData> data) : data_(std::move(data)) {}

std::int32_t InProcActionRunner::runActionInProc(std::shared_ptr<IActionContext> context) {
    const ActionFolderArguments folders = readActionFolderArguments(*context);
    return runActionInProc(std::move(context), folders);
}

std::int32_t InProcActionRunner::runActionInProc(std::shared_ptr<IActionContext> context, const ActionFolderArguments& folders,
                                                const EntryPointHooks& hooks) {
    const std::wstring sourceName = text(data_->GetSourceName());
    const std::wstring entryPoint = text(data_->GetEntryPoint());
    const std::wstring& duFolder = folders.duFolder;
    const std::wstring& engineFolder = folders.engineFolder;
    const std::wstring& actionsFolder = folders.actionsFolder;

    context->LogMessage(Severity::Info, L"Current working dir: " + platform::currentFolder());

    const auto separator = sourceName.find_last_of(L"\\/");
    std::wstring libraryFolder = separator == std::wstring::npos ? std::wstring() : sourceName.substr(0, separator + 1);
    const std::wstring libraryFile = separator == std::wstring::npos ? sourceName : sourceName.substr(separator + 1);
    if (libraryFolder.empty()) {
        if (!actionsFolder.empty()) libraryFolder = withTrailingBackslash(actionsFolder);
        else if (!duFolder.empty()) libraryFolder = duFolder + L"actions\\";
        else libraryFolder = withTrailingBackslash(engineFolder);
    }

    std::int32_t result = 1;
    {
        std::optional<ScopedPathUpdate> pathUpdate;
        if (!libraryFolder.empty()) pathUpdate.emplace(*context, libraryFolder);
        context->LogMessage(Severity::Info, L"Kelvash: calling action entry point.");
        const std::wstring libraryPath = libraryFolder + libraryFile;
        if (!isAbsoluteWindowsPath(libraryPath)) {
            context->LogMessage(Severity::Error, L"Refusing to load action library '" + libraryPath +
                                                     L"': its folder is not an absolute path, and a library is never "
                                                     L"looked for along a search order.");
        } else {
            if (hooks.beforeLoad) hooks.beforeLoad();
            result = callActionEntryPoint(context, libraryPath, entryPoint);
            if (hooks.afterReturn) hooks.afterReturn();
        }
    }
    context->LogMessage(Severity::Info, L"Kelvash: entry point returned successfully.");
    return result;
}
