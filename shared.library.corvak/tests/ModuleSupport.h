// ModuleSupport.h — language modules installed into a temporary system root: copies of the
// generated modules in C:\bin, with "BINDIR" of the company key's "Shared" area naming it.
#pragma once

#include "TempSystemRoot.h"

#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace corvaktest {

inline const wchar_t* const kSharedKey = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Shared";

class ModuleRoot {
public:
    ModuleRoot() { std::filesystem::create_directories(bin()); }
    std::filesystem::path bin() const { return root.path() / "drives" / "c" / "bin"; }

    // Copies lib<name>.so from the folder of generated modules.
    void install(const std::filesystem::path& from, std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            const std::string file = std::string("lib") + name + ".so";
            std::filesystem::copy_file(from / file, bin() / file, std::filesystem::copy_options::overwrite_existing);
        }
    }
    static void setShared(const std::wstring& name, const std::wstring& value,
                          platform::registry::Hive hive = platform::registry::Hive::LocalMachine) {
        platform::registry::Value v;
        v.type = platform::registry::ValueType::String;
        v.text = value;
        ASSERT_EQ(platform::registry::writeValue(hive, kSharedKey, name, v), 0u);
    }
    void useBinDir() const { setShared(L"BINDIR", L"C:\\bin"); }

    testsupport::TempSystemRoot root;
};

} // namespace corvaktest
