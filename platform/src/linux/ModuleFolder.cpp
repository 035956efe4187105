// ModuleFolder.cpp — the folder of a loaded library, from the dynamic loader's records.
#include <platform/ModuleFolder.h>

#include <dlfcn.h>

#include <system_error>

namespace platform {

std::filesystem::path moduleFolderOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return {};
    std::error_code ec;
    // The loader records the name the file was opened under; a relative name is made absolute
    // against the current folder, which is what the loader itself used.
    std::filesystem::path file = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return {};
    return file.parent_path();
}

}  // namespace platform
