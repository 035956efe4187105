// SeedReaderSupport.h — small helpers that every seed reader of this folder shares: exact
// name tests, walking element children, truth values, the refusal of a seed that breaks the
// format (with the checks of required identifiers) and the report of unrecognized elements.
// Private to the readers.
//
// A seed is input: what it breaks is refused with DamagedSeedException (SeedExceptions.h),
// never with an assertion. The assertions left in the readers guard the readers' own
// contracts (an element handed to the reader of another element, a missing source DU).
#pragma once

#include <zavrel/core/model/ISeedElement.h>
#include <zavrel/core/seed/SeedExceptions.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

#include "seed/SeedArena.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

/// How many element children `parent` has (only those named `name`, when it is given): a
/// list read from them is made at its full size at once instead of growing child by child.
inline std::size_t countChildElements(const XmlNode* parent, const char* name = nullptr) {
    std::size_t count = 0;
    forEachChildElement(parent, [&](const XmlNode* child) { count += (name == nullptr || nameIs(child, name)) ? 1 : 0; });
    return count;
}

/// The value of the attribute named `name` (compared byte for byte), widened from UTF-8 as
/// the XML helpers' `GetAttribute` widens it; null when absent, an empty text for name="".
/// The readers call this for every attribute of a seed, so it makes the text in one
/// allocation where it can: ASCII values are widened in place, others go through the
/// shared converter (which replaces ill-formed sequences).
/// The name is a view, so that the length of a constant name is known where it is written.
InstallModel::SeedText attributeText(const XmlNode* node, std::string_view name);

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

/// Counts one level of reader recursion for its lifetime; a level beyond the limit refuses
/// the seed.
class NestingGuard {
public:
    explicit NestingGuard(const XmlNode* element);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

/// Refuses the seed: throws DamagedSeedException with `reason` at `element` (null when the
/// place is not known).
[[noreturn]] void refuseSeed(const XmlNode* element, std::wstring reason);

/// Refuses the seed unless the required attribute `attribute` of `element`, read as `text`,
/// is present and not empty ("element 'x' has no 'id' attribute" or "... an empty ...").
void requireText(const InstallModel::SeedText& text, const XmlNode* element, const char* attribute);

/// Runs `read` over the parsed `document` of the seed file at `path`: a refusal from it gets
/// the file and the line of its element (DamagedSeedException::locate) on its way out.
template <typename Read>
decltype(auto) readLocated(const std::wstring& path, const LoadedXmlDocument& document, Read&& read) {
    try {
        return read();
    } catch (DamagedSeedException& damaged) {
        damaged.locate(path, document.file);
        throw;
    }
}

/// Logs an "unrecognized element" line of a reader. Within the reading of one seed file
/// (while a SeedFileContext lives) a line logged already is counted instead of logged again,
/// and after the first 100 different lines further ones are only counted; the counts are
/// logged once when the file's reading ends. Without a SeedFileContext the line is logged.
void reportUnrecognized(const std::string& line);

/// The counting of reportUnrecognized for one seed file, from construction to destruction
/// (which logs the counts). Tallies nest; the innermost one counts.
class UnrecognizedElementTally {
public:
    UnrecognizedElementTally();
    ~UnrecognizedElementTally();
    UnrecognizedElementTally(const UnrecognizedElementTally&) = delete;
    UnrecognizedElementTally& operator=(const UnrecognizedElementTally&) = delete;

    /// Logs `line` the first time, counts it afterwards (see reportUnrecognized).
    void report(const std::string& line);

private:
    struct Line {
        std::string text;
        std::size_t repeats = 0;
    };
    std::vector<Line> lines_;
    std::size_t unlisted_ = 0;
    UnrecognizedElementTally* outer_;
};

}  // namespace seedreader

/// Refuses the seed at `element` with `reason` unless `condition` holds; the reason is only
/// built on a refusal.
#define SEED_REQUIRE(condition, element, reason)                                 \
    do {                                                                         \
        if (!(condition)) ::seedreader::refuseSeed((element), (reason));         \
    } while (false)
