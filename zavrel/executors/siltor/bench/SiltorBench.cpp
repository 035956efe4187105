// SiltorBench.cpp — one Java action on the warm virtual machine through the executor, beside a
// bare CallStaticObjectMethod of the same executeAction with the same arguments.
//
// Both sides run the same Java work (the test action "noop" through executeAction, its answer
// read back and checked); the difference is the executor's own share: the source type check,
// the "$du.dir" lookup, the class path resolution and host mapping, the context handle's
// registration and the local frame.
#include "ActionContextNatives.h"
#include "JavaText.h"
#include "Siltor.h"
#include "SiltorTestSupport.h"

#include <zavrel/executors/siltor/Siltor.h>

#include <benchmark/benchmark.h>

namespace {

using namespace siltortest;

std::shared_ptr<IActionExecutor> warmExecutor() {
    JavaMachine::instance();
    static const auto executor = [] {
        auto made = GetSiltor(kEngineFolder);
        // Warm the virtual machine's compiler on the path both sides share before either is timed.
        if (made)
            for (int i = 0; i < 20000; ++i) (void)made->ExecuteAction(duContext(), testAction(L"noop"));
        return made;
    }();
    return executor;
}

void BM_BareCallStaticObjectMethod(benchmark::State& state) {
    const auto executor = std::dynamic_pointer_cast<Siltor>(warmExecutor());
    if (!executor) return state.SkipWithError("the executor could not be set up");
    const Siltor::Impl& impl = executor->impl();
    JNIEnv* env = siltor::environmentOfThisThread(impl.vm);
    const std::wstring classPath =
        PocoWrapper::toWide(platform::toHostPath(kDuFolder + L"actions\\testactions.jar").string());
    const std::wstring entryPoint = L"com.quenex.siltortest.TestActions.noop";
    for (auto _ : state) {
        const jstring javaClassPath = siltor::makeJavaText(env, classPath);
        const jstring javaEntryPoint = siltor::makeJavaText(env, entryPoint);
        const auto answer = static_cast<jstring>(
            env->CallStaticObjectMethod(impl.executorClass, impl.executeAction, jlong{0}, javaClassPath, javaEntryPoint));
        if (env->ExceptionCheck() || answer == nullptr) return state.SkipWithError("executeAction failed");
        const auto text = siltor::readJavaText(env, answer);
        if (!text || *text != L"Success") return state.SkipWithError("unexpected answer");
        env->DeleteLocalRef(answer);
        env->DeleteLocalRef(javaEntryPoint);
        env->DeleteLocalRef(javaClassPath);
    }
}
BENCHMARK(BM_BareCallStaticObjectMethod);

void BM_SiltorExecuteAction(benchmark::State& state) {
    const auto executor = warmExecutor();
    if (!executor) return state.SkipWithError("the executor could not be set up");
    const auto context = duContext();
    const auto data = testAction(L"noop");
    for (auto _ : state) {
        if (executor->ExecuteAction(context, data) != 0) return state.SkipWithError("the action failed");
    }
}
BENCHMARK(BM_SiltorExecuteAction);

}  // namespace
