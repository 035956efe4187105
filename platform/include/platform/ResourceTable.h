// ResourceTable.h — the layout of the table a resource module exports (ResourceModule.h).
// Self-contained, so that generated modules compile against this header alone.
#pragma once

#include <cstdint>

extern "C" {

// The exported table. Strings are sorted by id; every text is NUL-terminated UTF-16.
struct ZavrelResourceString {
    std::uint32_t id;
    std::uint32_t length;
    const char16_t* text;
};
struct ZavrelResource {
    std::uint32_t type;
    std::uint32_t id;
    std::uint32_t size;
    const unsigned char* data;
};
struct ZavrelVersionString {
    const char16_t* name;
    const char16_t* value;
};
struct ZavrelResourceTable {
    std::uint32_t magic;  // kResourceTableMagic
    std::uint16_t language;
    std::uint16_t codePage;
    std::uint32_t stringCount;
    const ZavrelResourceString* strings;
    std::uint32_t resourceCount;
    const ZavrelResource* resources;
    std::uint32_t versionCount;
    const ZavrelVersionString* versions;
};
}
