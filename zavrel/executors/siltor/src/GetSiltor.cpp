// GetSiltor.cpp — setting up the process's Java virtual machine and the executor over it.
//
// Invariants:
//   1. The process holds at most one virtual machine (the Java runtime allows no second one).
//      Once created it is remembered here and never destroyed; a later set-up, after a failure
//      of this one at the class or method step, reuses it instead of failing for good.
//   2. The executor singleton is set only by a set-up that found the class and its method and
//      bound the context natives; until then every call starts again.
//   3. A reused virtual machine was started with the class path of an earlier call (or by
//      someone else); when the executor class is not on it, the class is loaded through a class
//      loader of its own over this call's archives.
#include "ActionContextNatives.h"
#include "JavaText.h"
#include "Siltor.h"

#include <zavrel/executors/siltor/Siltor.h>

#include <platform/HostPath.h>
#include <platform/SharedLibrary.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <array>
#include <string>
#include <vector>

namespace {

using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);
using GetCreatedJavaVMs = jint(JNICALL*)(JavaVM**, jsize, jsize*);

const wchar_t* const kRuntimeFolder = L"../dunit/tp.sun.jre.dudir.rt-1.6.0-core-64/jre/";
const wchar_t* const kVirtualMachineLibrary = L"lib/server/libjvm.so";
const std::array<const wchar_t*, 3> kArchives{L"actioncontext.jar", L"actionhelper.jar", L"siltor.jar"};

std::shared_ptr<Siltor>& singleton() {
    static std::shared_ptr<Siltor> executor;
    return executor;
}

JavaVM*& processVirtualMachine() {
    static JavaVM* vm = nullptr;
    return vm;
}

// Loads the virtual machine library and looks up a function, logging as the engine's library
// loader does. The library stays loaded for the process.
void* bindRuntimeFunction(const std::wstring& libraryPath, const char* name, bool required) {
    std::uint32_t error = 0;
    platform::SharedLibrary library = platform::SharedLibrary::load(libraryPath, error);
    if (!library.loaded()) {
        InstallLog::Error(L"Couldn't load library '" + libraryPath + L"'.  Error code: " + std::to_wstring(error));
        return nullptr;
    }
    void* function = library.findFunction(name, error);
    if (function == nullptr && required)
        InstallLog::Error(L"Couldn't get function '" + PocoWrapper::toWide(name) + L"'.  Error code: " +
                          std::to_wstring(error));
    library.keepLoaded();
    return function;
}

// Creates the virtual machine with the executor's class path and the engine folder as its
// library path. Null when it cannot be created (logged).
JavaVM* createVirtualMachine(CreateJavaVM create, const std::string& classPath, const std::string& libraryPath,
                             JNIEnv*& env) {
    // Each option in a buffer of its own, alive for the call.
    std::string classPathOption = "-Djava.class.path=" + classPath;
    std::string libraryPathOption = "-Djava.library.path=" + libraryPath;
    std::array<JavaVMOption, 2> options{};
    options[0].optionString = classPathOption.data();
    options[1].optionString = libraryPathOption.data();
    JavaVMInitArgs arguments{};
    arguments.version = JNI_VERSION_1_2;  // 65538
    arguments.nOptions = static_cast<jint>(options.size());
    arguments.options = options.data();
    arguments.ignoreUnrecognized = JNI_TRUE;
    JavaVM* vm = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &arguments) < 0) {
        InstallLog::Error("Can't create Java VM");
        return nullptr;
    }
    return vm;
}

// A virtual machine that already runs in the process: ours from an earlier call, or one the
// library reports (it allows no second one).
JavaVM* runningVirtualMachine(GetCreatedJavaVMs getCreated) {
    if (processVirtualMachine() != nullptr || getCreated == nullptr) return processVirtualMachine();
    JavaVM* vm = nullptr;
    jsize count = 0;
    if (getCreated(&vm, 1, &count) == JNI_OK && count > 0) processVirtualMachine() = vm;
    return processVirtualMachine();
}

// Loads a class (internal name, "a/b/C") through a class loader; null with a Java exception
// pending when it cannot.
jclass loadClassThrough(JNIEnv* env, jobject loader, const char* className) {
    const jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    if (!loaderClass) return nullptr;
    const jmethodID loadClass = env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    if (!loadClass) return nullptr;
    std::string binaryName = className;
    for (char& c : binaryName)
        if (c == '/') c = '.';
    const jstring name = env->NewStringUTF(binaryName.c_str());
    if (!name) return nullptr;
    const jobject found = env->CallObjectMethod(loader, loadClass, name);
    return env->ExceptionCheck() ? nullptr : static_cast<jclass>(found);
}

// Loads a class through a new java.net.URLClassLoader over the given archives; null with a
// Java exception pending when it cannot.
jclass loadThroughArchives(JNIEnv* env, const std::vector<std::wstring>& hostArchives, const char* className) {
    const jclass fileClass = env->FindClass("java/io/File");
    const jclass uriClass = env->FindClass("java/net/URI");
    const jclass urlClass = env->FindClass("java/net/URL");
    const jclass loaderClass = env->FindClass("java/net/URLClassLoader");
    if (!fileClass || !uriClass || !urlClass || !loaderClass) return nullptr;
    const jmethodID fileInit = env->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;)V");
    const jmethodID toUri = env->GetMethodID(fileClass, "toURI", "()Ljava/net/URI;");
    const jmethodID toUrl = env->GetMethodID(uriClass, "toURL", "()Ljava/net/URL;");
    const jmethodID loaderInit = env->GetMethodID(loaderClass, "<init>", "([Ljava/net/URL;)V");
    if (!fileInit || !toUri || !toUrl || !loaderInit) return nullptr;
    const jobjectArray urls = env->NewObjectArray(static_cast<jsize>(hostArchives.size()), urlClass, nullptr);
    if (!urls) return nullptr;
    for (std::size_t i = 0; i < hostArchives.size(); ++i) {
        const jstring path = siltor::makeJavaText(env, hostArchives[i]);
        if (!path) return nullptr;
        const jobject file = env->NewObject(fileClass, fileInit, path);
        if (!file) return nullptr;
        const jobject uri = env->CallObjectMethod(file, toUri);
        if (env->ExceptionCheck()) return nullptr;
        const jobject url = env->CallObjectMethod(uri, toUrl);
        if (env->ExceptionCheck()) return nullptr;
        env->SetObjectArrayElement(urls, static_cast<jsize>(i), url);
    }
    const jobject loader = env->NewObject(loaderClass, loaderInit, urls);
    return loader ? loadClassThrough(env, loader, className) : nullptr;
}

// The context wrapper as the executor class's own loader sees it.
jclass wrapperClassBeside(JNIEnv* env, jclass executorClass) {
    const jclass classClass = env->FindClass("java/lang/Class");
    if (!classClass) return nullptr;
    const jmethodID getLoader = env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    if (!getLoader) return nullptr;
    const jobject loader = env->CallObjectMethod(executorClass, getLoader);
    if (env->ExceptionCheck()) return nullptr;
    return loader ? loadClassThrough(env, loader, siltor::kWrapperClassName) : env->FindClass(siltor::kWrapperClassName);
}

void describeAndClear(JNIEnv* env) {
    if (!env->ExceptionCheck()) return;
    env->ExceptionDescribe();
    env->ExceptionClear();
}

std::shared_ptr<IActionExecutor> setUp(const std::wstring& engineFolder) {
    const std::wstring archiveFolder = engineFolder + L"java" + L"\\";
    std::vector<std::wstring> hostArchives;
    std::string classPath;
    for (const wchar_t* archive : kArchives) {
        hostArchives.push_back(PocoWrapper::toWide(platform::toHostPath(archiveFolder + archive).string()));
        if (!classPath.empty()) classPath += ':';
        classPath += PocoWrapper::toNarrow(hostArchives.back());
    }
    const std::string libraryPath = platform::toHostPath(engineFolder).string();

    const std::wstring runtimeFolder = engineFolder + kRuntimeFolder;
    InstallLog::Info(L"jvmlib root is:" + runtimeFolder);

    JNIEnv* env = nullptr;
    bool created = false;
    JavaVM* vm = processVirtualMachine();
    if (vm == nullptr) {
        const std::wstring library = runtimeFolder + kVirtualMachineLibrary;
        const auto create = reinterpret_cast<CreateJavaVM>(bindRuntimeFunction(library, "JNI_CreateJavaVM", true));
        if (create == nullptr) return nullptr;
        vm = runningVirtualMachine(
            reinterpret_cast<GetCreatedJavaVMs>(bindRuntimeFunction(library, "JNI_GetCreatedJavaVMs", false)));
        if (vm == nullptr) {
            vm = createVirtualMachine(create, classPath, libraryPath, env);
            if (vm == nullptr) return nullptr;
            processVirtualMachine() = vm;
            created = true;
        }
    }
    if (!created) env = siltor::environmentOfThisThread(vm);
    if (env == nullptr) {
        InstallLog::Error("Can't create Java VM");
        return nullptr;
    }

    siltor::LocalFrame frame(env, 32);
    if (!frame) {
        describeAndClear(env);
        return nullptr;
    }
    jclass executorClass = env->FindClass(siltor::kExecutorClassName);
    if (executorClass == nullptr && !created) {
        env->ExceptionClear();  // not on the running machine's class path: try this call's archives
        executorClass = loadThroughArchives(env, hostArchives, siltor::kExecutorClassName);
    }
    if (executorClass == nullptr) {
        describeAndClear(env);
        InstallLog::Error(std::string("Could not find class: ") + siltor::kExecutorClassName);
        return nullptr;
    }
    const jmethodID method =
        env->GetStaticMethodID(executorClass, siltor::kExecuteMethodName, siltor::kExecuteMethodSignature);
    if (method == nullptr) {
        env->ExceptionClear();
        InstallLog::Error(std::string("Could not find method: ") + siltor::kExecuteMethodName);
        return nullptr;
    }
    const jclass wrapperClass = wrapperClassBeside(env, executorClass);
    if (wrapperClass == nullptr || !siltor::registerActionContextNatives(env, wrapperClass)) {
        describeAndClear(env);
        InstallLog::Error(std::string("Could not bind the native methods of class: ") + siltor::kWrapperClassName);
        return nullptr;
    }
    auto impl = std::make_shared<Siltor::Impl>();
    impl->vm = vm;
    impl->executorClass = static_cast<jclass>(env->NewGlobalRef(executorClass));
    impl->executeAction = method;
    if (impl->executorClass == nullptr) {
        describeAndClear(env);
        InstallLog::Error(std::string("Could not find class: ") + siltor::kExecutorClassName);
        return nullptr;
    }
    singleton() = std::make_shared<Siltor>(std::move(impl));
    return singleton();
}

}  // namespace

std::shared_ptr<IActionExecutor> GetSiltor(const std::wstring& engineFolder) {
    if (singleton()) return singleton();
    try {
        return setUp(engineFolder);
    } catch (const Poco::Exception& e) {
        InstallLog::Error("Siltor: setting up the Java VM failed: " + e.displayText());
    } catch (const std::exception& e) {
        InstallLog::Error(std::string("Siltor: setting up the Java VM failed: ") + e.what());
    } catch (...) {
        InstallLog::Error("Siltor: setting up the Java VM failed");
    }
    return nullptr;
}
