// Drevan.cpp — the Perl executor: its factory, the interpreter pool and one action's run.
//
// Invariants:
//   1. One executor per process, made by the first GetDrevan under the singleton's lock.
//   2. The pool only grows; a slot is taken (busy) and freed under the pool's lock, which is
//      never held while a script runs, so a slot runs one action at a time.
//   3. A slot whose interpreter is not usable is never added: it is dropped (its interpreter
//      freed) outside the lock, and the next action tries again with a new slot.
//   4. The context handle is valid for the callbacks only while ExecutePerlAction runs
//      (RunningScript), and the answer buffer is cleared before the run and read within its size.
#include "Drevan.h"

#include "ProductActionContextAdapter.h"
#include "ScriptCallbacks.h"

#include <zavrel/executors/drevan/Drevan.h>
#include <zavrel/executors/jastro/Jastro.h>

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cwctype>
#include <optional>
#include <utility>

namespace drevan {

namespace {

const std::wstring kPerlSourceType = L"perl";

std::wstring textOf(const std::shared_ptr<std::wstring>& text) { return text ? *text : std::wstring(); }

// The text parsed as a path and printed back (normalised, not made absolute); the text itself
// when it does not parse.
std::wstring printedPath(const std::wstring& text) {
    PocoWrapper::Path path;
    return path.tryParse(text) ? path.toString() : text;
}

std::wstring lowerCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// The answer words, letter case counting.
std::optional<std::int32_t> resultOf(const std::wstring& word) {
    static const std::array<std::pair<const wchar_t*, std::int32_t>, 4> words{{
        {L"success", ActionResult::Success},
        {L"failed", ActionResult::Failed},
        {L"rollback", ActionResult::Rollback},
        {L"unsupportedtype", ActionResult::UnsupportedType},
    }};
    for (const auto& [text, result] : words)
        if (word == text) return result;
    return std::nullopt;
}

bool endsWithSeparator(const std::wstring& text) {
    return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

}  // namespace

std::unique_ptr<Impl> Impl::create(const std::wstring& engineFolder) {
    auto slot = std::make_unique<Impl>();
    std::wstring root = printedPath(engineFolder + L"\\" + L".." + L"\\");
    InstallLog::Info(L"Initializing Drevan with installerRootDir: " + root);
    if (root.empty()) root = PocoWrapper::Path::current();
    // Joined in the root's own Windows form, one backslash between the parts, so the logged
    // paths read as one path and map to the host like any other.
    const std::wstring libraries = root + (endsWithSeparator(root) ? L"" : L"\\") + L"zavrel\\setuplibs";
    const std::wstring module = libraries + L"\\Drevan.pm";
    InstallLog::Info(L"Adding to Perl @INC : " + module);
    InstallLog::Info(L"Adding to Perl @INC : " + libraries);
    if (!PocoWrapper::File(module).isFile()) InstallLog::Error(L"Drevan.pm not found at " + module);
    if (!PocoWrapper::File(libraries).isDirectory())
        InstallLog::Error(L"zavrel/setuplibs directory not found at " + libraries);

    // Perl opens the module and searches the folder itself, so it gets their host paths.
    const std::string hostModule = platform::toHostPath(module).string();
    const std::string includeOption = "-I" + platform::toHostPath(libraries).string();
    slot->previous_ = GetCurrentPerlInterpreter();
    slot->interpreter_ = GetPerlInterpreter(hostModule.c_str(), includeOption.c_str(), &slot->status_);
    // The bridge leaves the new interpreter current; a run makes it current only while it runs, so
    // an action that ends before (a wrong source type) leaves no interpreter of the pool behind.
    SetCurrentPerlInterpreter(slot->previous_);
    return slot;
}

Impl::~Impl() { DestroyPerlInterpreter(interpreter_); }

std::string Impl::hostScript(const std::wstring& scriptPath) {
    if (const auto known = hostScripts_.find(scriptPath); known != hostScripts_.end()) return known->second;
    std::filesystem::file_status found;
    std::string host = platform::toHostPath(scriptPath, found).string();
    if (std::filesystem::is_regular_file(found)) hostScripts_.emplace(scriptPath, host);
    return host;
}

std::int32_t Impl::run(const std::shared_ptr<IActionContext>& context, const std::shared_ptr<IActionExecuteData>& data) {
    const std::wstring type = textOf(data->GetSourceType());
    if (type != kPerlSourceType) {
        context->LogMessage(Severity::Error, L"Drevan: expecting source type perl, got: " + type);
        return ActionResult::Failed;
    }
    const std::wstring sourceName = textOf(data->GetSourceName());
    const std::wstring entryPoint = textOf(data->GetEntryPoint());

    PocoWrapper::Path source;
    std::wstring sourceFolder;
    std::wstring fileName = sourceName;
    if (source.tryParse(sourceName)) {
        sourceFolder = source.parent().toString();
        fileName = source.getFileName();
    }
    if (sourceFolder.empty()) {
        const std::wstring actionsFolder = textOf(context->GetArgument(L"$du.actionsdir"));
        sourceFolder = !actionsFolder.empty() ? actionsFolder : textOf(context->GetArgument(L"$du.dir")) + L"actions";
        fileName = sourceName;
        context->LogMessage(Severity::Info, L"sourceDir is set to: " + sourceFolder);
        context->LogMessage(Severity::Info, L"sourceFileName is set to: " + fileName);
    }
    std::wstring scriptPath = sourceFolder;
    if (!scriptPath.empty() && !endsWithSeparator(scriptPath)) scriptPath += L'\\';
    scriptPath += fileName;

    // Cleared, so a script that answers nothing reads as the empty word.
    std::array<char, kPerlAnswerBufferSize> answer{};
    SetCurrentPerlInterpreter(interpreter_);
    // The interpreter current when the slot was made is current again when the run ends, also
    // when a context call below throws.
    struct RestorePrevious {
        void* previous;
        ~RestorePrevious() { SetCurrentPerlInterpreter(previous); }
    } restore{previous_};

    std::shared_ptr<IActionContext> scriptContext = context;
    if (lowerCase(textOf(context->GetArgument(L"$internal.contextType"))) == L"productcontext") {
        // A context that calls itself a product context but is none gets no product commands.
        if (auto product = std::dynamic_pointer_cast<IProductContext>(context))
            scriptContext = std::make_shared<ProductActionContextAdapter>(std::move(product));
    }
    const std::string hostScript = this->hostScript(scriptPath);
    const std::string entry = PocoWrapper::toNarrow(entryPoint);
    bool contextFailed = false;
    {
        RunningScript running(scriptContext);
        std::int32_t unused = 0;
        ExecutePerlAction(interpreter_, hostScript.c_str(), entry.c_str(), running.handle(), answer.data(), &unused,
                          &status_);
        contextFailed = running.contextFailed();
    }

    // Read within the buffer, whatever the bridge left in it.
    const auto end = std::find(answer.begin(), answer.end() - 1, '\0');
    const std::wstring word = PocoWrapper::toWide(std::string(answer.begin(), end));
    if (contextFailed) return ActionResult::Failed;  // logged by the callback that caught it
    if (const auto result = resultOf(word)) return *result;
    context->LogMessage(Severity::Error, L"Unknown return type from perl: " + word);
    return ActionResult::Failed;
}

}  // namespace drevan

std::int32_t Drevan::ImplProvider::run(const std::shared_ptr<IActionContext>& context,
                                       const std::shared_ptr<IActionExecuteData>& data) {
    std::shared_ptr<drevan::Impl> slot;
    {
        std::unique_lock guard(lock_);
        for (const auto& candidate : slots_)
            if (!candidate->busy) {
                slot = candidate;
                break;
            }
        if (!slot) {
            std::shared_ptr<drevan::Impl> made = drevan::Impl::create(engineFolder_);
            if (made->status() != 0) {
                guard.unlock();
                return ActionResult::Failed;  // `made` frees its interpreter here, outside the lock
            }
            slots_.push_back(made);
            slot = std::move(made);
        }
        slot->busy = true;
    }
    // Frees the slot when the run ends, also by an exception.
    struct Release {
        std::mutex& lock;
        drevan::Impl& slot;
        ~Release() {
            std::lock_guard guard(lock);
            slot.busy = false;
        }
    } release{lock_, *slot};
    return slot->run(context, data);
}

std::size_t Drevan::ImplProvider::size() const {
    std::lock_guard guard(lock_);
    return slots_.size();
}

namespace {

struct ExecutorSingleton {
    std::mutex lock;
    std::shared_ptr<Drevan> executor;
};

ExecutorSingleton& executorSingleton() {
    static ExecutorSingleton singleton;
    return singleton;
}

}  // namespace

std::shared_ptr<IActionExecutor> GetDrevan(const std::wstring& engineFolder) {
    auto& singleton = executorSingleton();
    std::lock_guard guard(singleton.lock);
    if (!singleton.executor) {
        const std::wstring folder = drevan::printedPath(engineFolder);
        InstallLog::Info(L"Drevan absolute path to zavrel folder : " + folder);
        singleton.executor = std::make_shared<Drevan>(folder);
    }
    return singleton.executor;
}
