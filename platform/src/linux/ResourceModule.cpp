// ResourceModule.cpp — Linux: resource tables exported by shared objects, found with dlsym.
#include <platform/ResourceModule.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <system_error>

namespace platform::resources {
namespace {

// Finds strings, resources and version data in a table that a loaded module exports as a symbol,
// and maps between modules, their files and addresses inside them. Lookups by module go through
// resourceTable, which checks the table before the others read it; a null module stands for the
// running program. Results of the string and resource lookups point into the table itself, so they
// hold only while the module stays loaded, whereas loadString and versionString copy.
void* programHandle() {
    static void* const self = dlopen(nullptr, RTLD_NOW);
    return self;
}

}  // namespace

const ZavrelResourceTable* resourceTable(const void* module) {
    void* handle = module == nullptr ? programHandle() : const_cast<void*>(module);
    if (handle == nullptr) return nullptr;
    // A module answers for itself only: a symbol reached through its dependencies is not its own.
    void* address = dlsym(handle, kResourceTableSymbol);
    if (address == nullptr) return nullptr;
    if (module != nullptr) {
        Dl_info info{};
        link_map* map = nullptr;
        // dlsym also searches the dependencies of the handle, so the file that holds the address
        // is compared with the file the handle stands for.
        if (dladdr(address, &info) == 0 || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
        if (std::strcmp(info.dli_fname, map->l_name) != 0) return nullptr;
    }
    const auto* table = static_cast<const ZavrelResourceTable*>(address);
    // A symbol of the right name whose content does not begin as expected counts as no table.
    return table->magic == kResourceTableMagic ? table : nullptr;
}

std::optional<std::u16string_view> findString(const void* module, std::uint32_t id) {
    return findString(resourceTable(module), id);
}

// The strings must be sorted by ascending id, as this is a binary search. With ids 10, 20 and 30,
// a search for 25 stops at 30, whose id differs, and gives nothing.
std::optional<std::u16string_view> findString(const ZavrelResourceTable* table, std::uint32_t id) {
    if (table == nullptr || table->stringCount == 0) return std::nullopt;
    const ZavrelResourceString* end = table->strings + table->stringCount;
    const ZavrelResourceString* it = std::lower_bound(
        table->strings, end, id, [](const ZavrelResourceString& s, std::uint32_t key) { return s.id < key; });
    if (it == end || it->id != id) return std::nullopt;
    return std::u16string_view(it->text, it->length);
}

// Returns the units copied, without the terminator. A text of 5 units and a buffer of 4 give 3
// units, the terminator and the result 3.
int loadString(const void* module, std::uint32_t id, char16_t* buffer, int bufferUnits) {
    if (buffer == nullptr || bufferUnits <= 0) return 0;
    // Terminated before the lookup, so a missing string leaves an empty text in the buffer.
    buffer[0] = u'\0';
    const auto text = findString(module, id);
    if (!text) return 0;
    const std::size_t n = std::min<std::size_t>(text->size(), static_cast<std::size_t>(bufferUnits - 1));
    std::copy_n(text->data(), n, buffer);
    buffer[n] = u'\0';
    return static_cast<int>(n);
}

const ZavrelResource* findResource(const void* module, std::uint32_t id, std::uint32_t type) {
    const ZavrelResourceTable* table = resourceTable(module);
    if (table == nullptr) return nullptr;
    for (std::uint32_t i = 0; i < table->resourceCount; ++i)
        if (table->resources[i].type == type && table->resources[i].id == id) return &table->resources[i];
    return nullptr;
}

std::uint32_t sizeofResource(const ZavrelResource* resource) { return resource == nullptr ? 0 : resource->size; }

std::optional<Translation> versionTranslation(const void* module) {
    const ZavrelResourceTable* table = resourceTable(module);
    if (table == nullptr || table->versionCount == 0) return std::nullopt;
    return Translation{table->language, table->codePage};
}

std::optional<std::u16string> versionString(const void* module, std::u16string_view block, std::u16string_view name) {
    const ZavrelResourceTable* table = resourceTable(module);
    if (table == nullptr || table->versionCount == 0) return std::nullopt;
    char expected[16];
    // A language of 0x0409 with code page 0x04b0 gives "040904b0", the form a block name must
    // have.
    std::snprintf(expected, sizeof expected, "%04x%04x", table->language, table->codePage);
    if (block.size() != 8) return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i) {
        char16_t c = block[i];
        // The expected digits are lower case, so "040904B0" matches as well.
        if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(expected[i])) return std::nullopt;
    }
    for (std::uint32_t i = 0; i < table->versionCount; ++i)
        if (name == std::u16string_view(table->versions[i].name)) return std::u16string(table->versions[i].value);
    return std::nullopt;
}

std::filesystem::path moduleFile(const void* module) {
    if (module == nullptr) {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/self/exe", ec);
    }
    link_map* map = nullptr;
    if (dlinfo(const_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        map->l_name[0] == '\0')
        return {};
    return std::filesystem::path(map->l_name);
}

const void* moduleHandleOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    // dlopen gives the same handle for the same loaded object, so equality identifies the program,
    // which callers know as null.
    const bool program = handle == programHandle();
    dlclose(handle);  // RTLD_NOLOAD added a reference; the library stays loaded by its owner
    return program ? nullptr : handle;
}

}  // namespace platform::resources
