// Siltor.cpp — running one Java action: the class path, the call and the answer.
//
// The context handle handed to Java is made valid for the natives only for the time of the
// call (LiveContextHandle), and every local reference of the call is dropped with its frame.
#include "Siltor.h"

#include "ActionClassPath.h"
#include "ActionContextNatives.h"
#include "JavaText.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/shared/InstallLog.h>

#include <array>
#include <optional>
#include <utility>

namespace siltor {

JNIEnv* environmentOfThisThread(JavaVM* vm) {
    JNIEnv* env = nullptr;
    const jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2);
    if (status == JNI_OK) return env;
    if (status != JNI_EDETACHED) return nullptr;
    return vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) == JNI_OK ? env : nullptr;
}

namespace {

const std::wstring kJavaSourceType = L"java";

std::wstring textOf(const std::shared_ptr<std::wstring>& text) { return text ? *text : std::wstring(); }

// The answers of executeAction, case counting.
std::optional<std::int32_t> resultOf(const std::wstring& answer) {
    static const std::array<std::pair<const wchar_t*, std::int32_t>, 4> answers{{
        {L"Success", ActionResult::Success},
        {L"Failed", ActionResult::Failed},
        {L"Rollback", ActionResult::Rollback},
        {L"UnsupportedType", ActionResult::UnsupportedType},
    }};
    for (const auto& [word, result] : answers)
        if (answer == word) return result;
    return std::nullopt;
}

}  // namespace

}  // namespace siltor

Siltor::Impl::~Impl() {
    JNIEnv* env = nullptr;
    if (vm != nullptr && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) == JNI_OK && env->ExceptionCheck())
        env->ExceptionDescribe();
}

Siltor::Siltor(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) { InstallLog::Info("Siltor - create. "); }

std::int32_t Siltor::ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) {
    using namespace siltor;
    const std::wstring type = textOf(data->GetSourceType());
    if (type != kJavaSourceType) {
        context->LogMessage(Severity::Error, L"Siltor: expecting source type java, got: " + type);
        return ActionResult::Failed;
    }
    const std::wstring sourceName = textOf(data->GetSourceName());
    const std::wstring entryPoint = textOf(data->GetEntryPoint());

    // Relative pieces of the source name lie in the DU's "actions" folder; a context without
    // that folder can still run an action named by absolute paths only.
    std::wstring baseFolder;
    if (impl_->classPaths.needsBaseFolder(sourceName)) {
        const auto duFolder = context->GetArgument(L"$du.dir");
        if (!duFolder) {
            context->LogMessage(Severity::Error,
                                L"Siltor: no value for \"$du.dir\" to resolve the class path: " + sourceName);
            return ActionResult::Failed;
        }
        baseFolder = *duFolder + L"actions" + L"\\";
    }
    // Java opens the archives itself, so it is handed their host paths.
    const auto classPath = impl_->classPaths.resolve(sourceName, baseFolder);

    JNIEnv* env = environmentOfThisThread(impl_->vm);
    if (env == nullptr) {
        context->LogMessage(Severity::Error, L"Siltor: this thread cannot be attached to the Java VM");
        return ActionResult::Failed;
    }
    LocalFrame frame(env, 8);
    if (!frame) {
        env->ExceptionClear();
        context->LogMessage(Severity::Error, L"Siltor: no room for the call's Java references");
        return ActionResult::Failed;
    }
    const jstring javaClassPath = makeJavaText(env, classPath->host);
    if (javaClassPath == nullptr) {
        env->ExceptionClear();
        context->LogMessage(Severity::Error, L"Could not create string: " + classPath->windows);
        return ActionResult::Failed;
    }
    const jstring javaEntryPoint = makeJavaText(env, entryPoint);
    if (javaEntryPoint == nullptr) {
        env->ExceptionClear();
        context->LogMessage(Severity::Error, L"Could not create string: " + entryPoint);
        return ActionResult::Failed;
    }

    jobject answer = nullptr;
    {
        LiveContextHandle handle(context);
        answer = env->CallStaticObjectMethod(impl_->executorClass, impl_->executeAction, handle.value(), javaClassPath,
                                             javaEntryPoint);
    }
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        return ActionResult::Failed;
    }
    if (answer == nullptr) {
        context->LogMessage(Severity::Error, L"Siltor: the Java action answered no value: " + entryPoint);
        return ActionResult::Failed;
    }
    const auto text = readJavaText(env, static_cast<jstring>(answer));
    if (!text) {
        env->ExceptionClear();
        context->LogMessage(Severity::Error, L"Siltor: the Java action's answer cannot be read: " + entryPoint);
        return ActionResult::Failed;
    }
    if (const auto result = resultOf(*text)) return *result;
    context->LogMessage(Severity::Error, L"Unknown return value: " + *text);
    return ActionResult::Failed;
}
