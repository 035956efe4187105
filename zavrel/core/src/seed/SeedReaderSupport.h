// SeedReaderSupport.h — small helpers that every seed reader of this folder shares: exact
// name tests, walking element children, truth values and the not-empty checks of
// required identifiers. Private to the readers.
#pragma once

#include <zavrel/core/model/ISeedElement.h>
#include <zavrel/shared/InstallException.h>

#include "seed/SeedArena.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <string>

namespace seedreader {

using XmlNode = rapidxml::xml_node<char>;

/// True when the node's name is exactly `name` (bytes, with case).
/// The length is compared first: the readers test each element against several names, and
/// most differ in length (a parsed name holds no NUL, so this is the same test as strcmp).
inline bool nameIs(const XmlNode* node, const char* name) {
    const std::size_t size = std::strlen(name);
    return node->name_size() == size && 0 == std::memcmp(node->name(), name, size);
}

/// Calls `visit` for every element child of `parent` in document order; text, comments and
/// other node kinds are passed over.
template <typename Visit>
void forEachChildElement(const XmlNode* parent, Visit&& visit) {
    for (XmlNode* child = parent->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element) visit(child);
    }
}

/// The value of the attribute named `name` (compared byte for byte), widened from UTF-8 as
/// the XML helpers' `GetAttribute` widens it; null when absent, an empty text for name="".
/// The readers call this for every attribute of a seed, so it makes the text in one
/// allocation where it can: ASCII values are widened in place, others go through the
/// shared converter (which replaces ill-formed sequences).
InstallModel::SeedText attributeText(const XmlNode* node, const char* name);

/// A text the readers make themselves (a default, a lower-cased copy): kept in the active
/// arena like an attribute's text, or on the heap without one.
InstallModel::SeedText makeText(std::wstring text);

/// The truth-value rule of seed flags (`StringUtil::IsTrue`); an absent text is false.
bool isTrueText(const InstallModel::SeedText& text);

/// The element's name as a narrow text, for messages.
inline std::string elementName(const XmlNode* node) { return std::string(node->name(), node->name_size()); }

/// How deep the recursive readers (condition operators, features, product sequences) may
/// nest on one thread. Real seeds stay within a few levels; a seed nested deeper is broken
/// and ends the run with a report instead of exhausting the stack.
inline constexpr int kMaxSeedNesting = 256;

/// Counts one level of reader recursion for its lifetime; asserts the limit.
class NestingGuard {
public:
    explicit NestingGuard(const XmlNode* element);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace seedreader

/// Asserts that a required identifier text is present and not empty. The expression texts
/// name the variable, e.g. "id.get() != NULL" and "!id->empty()".
#define SEED_ASSERT_REQUIRED_TEXT(text)     \
    do {                                    \
        INSTALL_ASSERT(text.get() != NULL); \
        INSTALL_ASSERT(!text->empty());     \
    } while (false)
