// JavaBench.cpp — a Java trace through the natives beside a native call that does nothing.
//
//   BM_JavaTrace: a Java loop of 1000 traces (one record each into a plain log file, flushed),
//     per iteration; BM_JavaNoopNative: a Java loop of 1000 calls of an empty native. Both run in
//     a JVM made in this process (Debian's OpenJDK 17). The records in the file are counted.
#include "TempSystemRoot.h"

#include <benchmark/benchmark.h>
#include <jni.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

extern "C" void JNICALL bench_noop(JNIEnv*, jclass) {}

struct Jvm {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jclass bench = nullptr;
    jmethodID traces = nullptr;
    jmethodID noops = nullptr;
    testsupport::TempSystemRoot root;
    std::string error;

    Jvm() {
        fs::create_directories(root.path() / "drives" / "c");
        std::string classPath = std::string("-Djava.class.path=") + TRALVO_BENCH_JAVA_CLASSES;
        JavaVMOption options[1];
        options[0].optionString = classPath.data();
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_10;
        args.nOptions = 1;
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
            error = "no JVM";
            return;
        }
        bench = env->FindClass("com/quenex/tralvo/BenchJava");
        if (bench == nullptr) {
            error = "no BenchJava";
            return;
        }
        JNINativeMethod noop{const_cast<char*>("noop"), const_cast<char*>("()V"), reinterpret_cast<void*>(&bench_noop)};
        env->RegisterNatives(bench, &noop, 1);
        jmethodID setup = env->GetStaticMethodID(bench, "setup", "(Ljava/lang/String;Ljava/lang/String;)V");
        traces = env->GetStaticMethodID(bench, "traces", "(I)V");
        noops = env->GetStaticMethodID(bench, "noops", "(I)V");
        env->CallStaticVoidMethod(bench, setup, env->NewStringUTF(TRALVO_BENCH_LIBRARY),
                                  env->NewStringUTF("C:\\javabench"));
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            error = "setup failed";
        }
    }
};

Jvm& jvm() {
    static Jvm* j = new Jvm;  // a JVM cannot be made twice in a process; it lives on
    return *j;
}

constexpr int kLoop = 1000;

void BM_JavaTrace(benchmark::State& state) {
    Jvm& j = jvm();
    if (!j.error.empty()) {
        state.SkipWithError(j.error.c_str());
        return;
    }
    const fs::path folder = j.root.path() / "drives" / "c" / "javabench";
    for (auto _ : state) j.env->CallStaticVoidMethod(j.bench, j.traces, kLoop);
    std::size_t lines = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        lines += static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    if (lines < static_cast<std::size_t>(state.iterations()) * kLoop) state.SkipWithError("records lost");
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_JavaNoopNative(benchmark::State& state) {
    Jvm& j = jvm();
    if (!j.error.empty()) {
        state.SkipWithError(j.error.c_str());
        return;
    }
    for (auto _ : state) j.env->CallStaticVoidMethod(j.bench, j.noops, kLoop);
    state.SetItemsProcessed(state.iterations() * kLoop);
}

}  // namespace

BENCHMARK(BM_JavaTrace)->UseRealTime();
BENCHMARK(BM_JavaNoopNative)->UseRealTime();
