// NembraJavaBridge.cpp — the native methods of the Java class com.vormil.nembra.Nembra: which
// products a manifest file holds, the instances of a product and the DUs it holds.
//
// Contract at the boundary: nothing ends the Java runtime and no C++ exception reaches it.
// Every failure (no or unreadable file, unknown product, a failing statement, a damaged row,
// a null path) answers an empty String[] and is logged; only a null JNIEnv, which no Java
// runtime passes, is an assertion. Texts cross as UTF-16 (GetStringChars / NewString), so
// characters outside the Basic Multilingual Plane arrive intact, which the JNI's modified
// UTF-8 would not guarantee.
//
// Each call opens the manifest with OpenExisting (nothing is created) or shares the one
// already open in the process, reads whole tables and releases it at its end.
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <jni.h>

#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

/// UTF-16 code units to a wide string (one code point per element); a lone surrogate becomes
/// U+FFFD.
std::wstring fromUtf16(const jchar* units, jsize count) {
    std::wstring text;
    text.reserve(static_cast<std::size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            const char32_t low = units[++i];
            text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text.push_back(static_cast<wchar_t>(0xFFFD));
        } else {
            text.push_back(static_cast<wchar_t>(unit));
        }
    }
    return text;
}

std::vector<jchar> toUtf16(const std::wstring& text) {
    std::vector<jchar> units;
    units.reserve(text.size());
    for (const wchar_t c : text) {
        const auto point = static_cast<char32_t>(c);
        if (point >= 0x10000 && point <= 0x10FFFF) {
            units.push_back(static_cast<jchar>(0xD800 + ((point - 0x10000) >> 10)));
            units.push_back(static_cast<jchar>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            units.push_back(0xFFFD);
        } else {
            units.push_back(static_cast<jchar>(point));
        }
    }
    return units;
}

/// The Java string's text; null when the runtime yields no characters (or `text` is null).
std::shared_ptr<std::wstring> JStringToWide(JNIEnv* env, jstring text) {
    if (text == nullptr) return nullptr;
    const jchar* units = env->GetStringChars(text, nullptr);
    if (units == nullptr) return nullptr;
    auto result = std::make_shared<std::wstring>(fromUtf16(units, env->GetStringLength(text)));
    env->ReleaseStringChars(text, units);
    return result;
}

jstring NewJavaString(JNIEnv* env, const std::wstring& text) {
    const auto units = toUtf16(text);
    return env->NewString(units.data(), static_cast<jsize>(units.size()));
}

/// A String[] holding `texts`; null (with the runtime's exception pending) when the runtime
/// cannot make it.
jobjectArray NewStringArray(JNIEnv* env, const std::vector<std::wstring>& texts) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (stringClass == nullptr) return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(texts.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (array == nullptr) return nullptr;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        jstring element = NewJavaString(env, texts[i]);
        if (element == nullptr) return nullptr;
        env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
        env->DeleteLocalRef(element);
    }
    return array;
}

jobjectArray NewEmptyStringArray(JNIEnv* env) { return NewStringArray(env, {}); }

/// Runs `read` on the manifest at `dbpath` and returns its texts as a String[]; every failure
/// is logged and answers the empty array.
template <class Read>
jobjectArray answer(JNIEnv* env, jstring dbpath, const char* method, Read read) noexcept {
    if (env == nullptr) AssertionFailed("env", __FILE__, __LINE__, L"");
    try {
        const auto path = JStringToWide(env, dbpath);
        if (!path) {
            InstallLog::Error(std::string("Nembra.") + method + ": no manifest path given");
            return NewEmptyStringArray(env);
        }
        const auto manifest =
            SqliteManifest::GetSqliteManifest(*path, SqliteManifest::ManifestOpenType::OpenExisting, L"");
        if (!manifest) return NewEmptyStringArray(env);
        return NewStringArray(env, read(*manifest));
    } catch (const ManifestAccessException& e) {
        InstallLog::Error(std::string("Nembra.") + method + ": a manifest statement failed");
        InstallLog::Error(L"  Statement: " + e.getStatement());
        InstallLog::Error(L"  Error:     " + e.getErrorMessage());
    } catch (const InstallException& e) {
        InstallLog::Error(std::string("Nembra.") + method + ": the manifest was refused (code " +
                          std::to_string(e.code()) + ")");
    } catch (const std::exception& e) {
        InstallLog::Error(std::string("Nembra.") + method + " failed: " + e.what());
    } catch (...) {
        InstallLog::Error(std::string("Nembra.") + method + " failed");
    }
    try {
        return NewEmptyStringArray(env);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_vormil_nembra_Nembra_NativeGetInstalledProductIDs(JNIEnv* env, jobject,
                                                                                         jstring dbpath) {
    return answer(env, dbpath, "NativeGetInstalledProductIDs", [](const IManifestDB& manifest) {
        std::vector<std::wstring> ids;
        const auto entries = manifest.GetAllInstallEntries();
        for (const auto& entry : *entries) ids.push_back(entry.id);
        return ids;
    });
}

JNIEXPORT jobjectArray JNICALL Java_com_vormil_nembra_Nembra_NativeGetProductInstanceIDs(JNIEnv* env, jobject,
                                                                                        jstring dbpath,
                                                                                        jstring productId) {
    return answer(env, dbpath, "NativeGetProductInstanceIDs", [&](const IManifestDB& manifest) {
        const auto product = JStringToWide(env, productId);
        const auto instances = manifest.GetInstances();
        // One element per instance row; the matching names first, the rest stay empty.
        std::vector<std::wstring> names(instances->size());
        if (!product) return names;
        std::size_t next = 0;
        for (const auto& instance : *instances) {
            const auto separator = instance.id.find(L'@');
            if (separator == std::wstring::npos) {
                InstallLog::Warn(L"Instance id without \"@\" skipped: " + instance.id);
                continue;
            }
            if (instance.id.compare(separator + 1, std::wstring::npos, *product) == 0)
                names[next++] = instance.id.substr(0, separator);
        }
        return names;
    });
}

JNIEXPORT jobjectArray JNICALL Java_com_vormil_nembra_Nembra_NativeGetProductDUIDs(JNIEnv* env, jobject,
                                                                                  jstring dbpath, jstring productId) {
    return answer(env, dbpath, "NativeGetProductDUIDs", [&](const IManifestDB& manifest) {
        std::vector<std::wstring> duIds;
        const auto product = JStringToWide(env, productId);
        if (!product) return duIds;
        const auto entries = manifest.GetAllInstallEntries();
        int entryKey = -1;
        for (const auto& entry : *entries) {
            if (entry.id == *product) {
                entryKey = entry.pk;
                break;
            }
        }
        if (entryKey == -1) return duIds;  // no such product: nothing it holds
        const auto refs = manifest.GetInstallEntryDUHaveInfos();
        std::unordered_set<int> heldKeys;
        for (const auto& ref : *refs)
            if (ref.iepk == entryKey) heldKeys.insert(ref.dupk);
        const auto dus = manifest.GetDUs();
        for (const auto& du : *dus)
            if (heldKeys.count(du.pk) != 0) duIds.push_back(ResolvedID(du.id, du.version, du.locale, du.objmodel).w_str());
        return duIds;
    });
}

/// NativeGetProductFeatureIDs and NativeRunSqlQuery: always an empty array.
JNIEXPORT jobjectArray JNICALL Java_com_vormil_nembra_Nembra_NativeGetProductFeatureIDs(JNIEnv* env, jobject, jstring,
                                                                                       jstring) {
    if (env == nullptr) AssertionFailed("env", __FILE__, __LINE__, L"");
    try {
        return NewEmptyStringArray(env);
    } catch (...) {
        return nullptr;
    }
}

JNIEXPORT jobjectArray JNICALL Java_com_vormil_nembra_Nembra_NativeRunSqlQuery(JNIEnv* env, jobject object, jstring a,
                                                                              jstring b) {
    return Java_com_vormil_nembra_Nembra_NativeGetProductFeatureIDs(env, object, a, b);
}

}  // extern "C"
