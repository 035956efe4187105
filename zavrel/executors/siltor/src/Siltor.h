// Siltor.h — the Java action executor class and what it keeps of the virtual machine.
#pragma once

#include "ActionClassPath.h"

#include <zavrel/core/action/IActionExecuteData.h>

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>

namespace siltor {

/// The name of the Java class whose static method runs each action.
inline constexpr const char* kExecutorClassName = "com/quenex/setup/actionexecutor/Siltor";
/// The name of the Java class that carries the context natives.
inline constexpr const char* kWrapperClassName = "com/quenex/setup/actionexecutor/ActionContextWrapper";
/// The method and its signature: (handle, class path, entry point) -> answer.
inline constexpr const char* kExecuteMethodName = "executeAction";
inline constexpr const char* kExecuteMethodSignature = "(JLjava/lang/String;Ljava/lang/String;)Ljava/lang/String;";

/// The JNI environment of the calling thread, attaching the thread (as a daemon, so it never
/// holds the virtual machine open) on its first call; null when it cannot be attached.
JNIEnv* environmentOfThisThread(JavaVM* vm);

/// Pops every local reference made since its construction: actions run from native frames the
/// virtual machine never unwinds, so their references would otherwise pile up for good.
class LocalFrame {
public:
    LocalFrame(JNIEnv* env, jint capacity) : env_(env), pushed_(env->PushLocalFrame(capacity) == JNI_OK) {}
    ~LocalFrame() {
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
    explicit operator bool() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

}  // namespace siltor

/// Runs actions of source type "java" on the process's virtual machine.
class Siltor final : public IActionExecutor {
public:
    /// What the executor keeps of the virtual machine. The class reference is global, so any
    /// attached thread may use it; the virtual machine is never destroyed.
    struct Impl {
        JavaVM* vm = nullptr;
        jclass executorClass = nullptr;
        jmethodID executeAction = nullptr;
        /// The class paths of the actions run so far.
        siltor::ClassPathResolver classPaths;
        /// Describes a Java exception still pending on the calling thread.
        ~Impl();
    };

    /// Logs "Siltor - create. ".
    explicit Siltor(std::shared_ptr<Impl> impl);

    /// 0 success, 1 failed, 2 rollback, 3 unsupported type; every failure is logged through the
    /// context, but a Java exception, which the virtual machine describes on standard error.
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override;

    /// The virtual machine's parts, for code that calls the Java method itself.
    const Impl& impl() const { return *impl_; }

private:
    std::shared_ptr<Impl> impl_;
};
