// SeedXml.h — test support for the seed readers: parses a seed fragment held in the test,
// finds its elements, and turns literal assertion texts into death-test patterns.
#pragma once

#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/seed/SeedExceptions.h>
#include <zavrel/shared/StringConversion.h>

#include <LogCapture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace seedtest {

using XmlNode = rapidxml::xml_node<char>;

/// A parsed XML fragment. RapidXml parses in place, so the object keeps the buffer with the
/// document; the flags are those the installer's loader uses (closing tags checked).
class SeedXml {
public:
    explicit SeedXml(const std::string& text) : buffer_(text.begin(), text.end()) {
        buffer_.push_back('\0');
        document_.parse<rapidxml::parse_validate_closing_tags>(buffer_.data());
    }
    SeedXml(const SeedXml&) = delete;
    SeedXml& operator=(const SeedXml&) = delete;

    /// The first top-level element.
    XmlNode* root() const { return document_.first_node(); }

private:
    std::vector<char> buffer_;
    rapidxml::xml_document<char> document_;
};

/// A seed fragment that breaks a structural rule, and a literal text of the report it ends
/// the run with.
struct BreachCase {
    const char* name;
    const char* xml;
    const char* expected;
};

/// A DU id to pass as source DU.
inline std::shared_ptr<const RevisionedID> testDU() {
    return std::make_shared<const RevisionedID>(L"test.du-4.0-core-nu,1");
}

/// The text of a seed text, or "<null>" for an absent one, so expectations read plainly.
inline std::wstring textOf(const std::shared_ptr<const std::wstring>& text) { return text ? *text : L"<null>"; }

/// How many of `lines` contain `needle`.
inline int countLines(const std::vector<std::string>& lines, const std::string& needle) {
    int n = 0;
    for (const auto& line : lines) n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

/// A death-test pattern that matches `literal` exactly (regex characters escaped).
inline std::string literal(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

/// What a reader refused a seed with: "<reason> @ <file>:<line>" (the file part only once the
/// reader of a whole file has named it), or "<not refused>" when `read` returned.
template <typename Read>
std::string refusalOf(Read&& read) {
    try {
        read();
    } catch (const DamagedSeedException& e) {
        std::string text = PocoWrapper::toNarrow(e.reason());
        if (!e.file().empty()) text += " @ " + PocoWrapper::toNarrow(e.file()) + ":" + std::to_string(e.line());
        return text;
    }
    return "<not refused>";
}

}  // namespace seedtest

/// Expects the reader `statement` to refuse the seed as damaged, with a report that contains
/// `expected`.
#define EXPECT_SEED_REFUSED(statement, expected) \
    EXPECT_THAT(::seedtest::refusalOf([&] { statement; }), ::testing::HasSubstr(expected))

/// A death test whose pattern is matched against the installer log: the assertion report is
/// a log line, so the dying statement first sends the log to standard error.
#define EXPECT_SEED_DEATH(statement, pattern) \
    EXPECT_DEATH(                             \
        {                                     \
            testsupport::LogToStderr();       \
            statement;                        \
        },                                    \
        pattern)
