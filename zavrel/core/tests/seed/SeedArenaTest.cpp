// SeedArenaTest.cpp — models read into a seed file's arena: texts keep their null-versus-empty
// meaning, outlive the document and the other elements, read as written beyond what the text
// table lists, and the arena is released with the last reference on any thread; readers
// without an arena still use the heap.
#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/model/ICondition.h>
#include <zavrel/core/model/IPropertyElement.h>
#include "seed/ProductSeedReaders.h"
#include "seed/SeedArena.h"
#include "seed/SeedParserUtil.h"
#include <zavrel/shared/XmlHelpers.h>

#include "SeedXml.h"

#include <gtest/gtest.h>

#include <thread>

using namespace seedtest;
using namespace InstallModel;

namespace {

/// The sequences of a productsequences.xml text, read as the loader reads a file (an arena
/// per document); the document is gone when this returns.
std::shared_ptr<ProductSequenceList> readSequences(const std::string& xml) {
    auto document = std::make_shared<SeedXml>(xml);
    LoadedXmlDocument loaded;
    loaded.root = document->root();
    auto sequences = std::make_shared<ProductSequenceList>();
    AddProductSequencesDocument(loaded, sequences, ProductSourceDU(), std::make_shared<DialogDeclaration2Map>(),
                                std::make_shared<ValidatorDeclarationMap>());
    return sequences;
}

std::shared_ptr<IActionRef> actionAt(const std::shared_ptr<ProductSequenceList>& sequences, std::size_t index) {
    return std::dynamic_pointer_cast<IActionRef>(sequences->at(0)->getChildElements()->at(index));
}

const char* const kTwoActions = R"(<productSequences><productSequence>
    <action id="Detect" actionText=""><arg name="folder" value="C:\data"/><arg name="mode" value="fast"/></action>
    <action id="Detect"><arg name="note" value="gr&#252;n &amp; blau"/><arg name="mode" value=""/></action>
  </productSequence></productSequences>)";

}  // namespace

TEST(SeedArenaTest, TextsKeepTheirMeaningAndOutliveDocumentAndElements) {
    auto sequences = readSequences(kTwoActions);
    const auto first = actionAt(sequences, 0);
    const auto second = actionAt(sequences, 1);
    ASSERT_TRUE(first && second);

    // Absent stays null, written empty stays an empty text; equal texts read equal.
    EXPECT_EQ(textOf(first->getActionText()), L"");
    EXPECT_EQ(second->getActionText(), nullptr);
    EXPECT_EQ(textOf(first->getId()), L"Detect");
    EXPECT_EQ(textOf(second->getId()), L"Detect");
    const auto firstArgs = first->getArgs();
    const auto secondArgs = second->getArgs();
    ASSERT_EQ(firstArgs->size(), 2u);
    ASSERT_EQ(secondArgs->size(), 2u);
    EXPECT_EQ(textOf(firstArgs->at(0)->getValue()), L"C:\\data");
    EXPECT_EQ(textOf(firstArgs->at(1)->getValue()), L"fast");
    EXPECT_EQ(textOf(secondArgs->at(0)->getValue()), L"gr\u00fcn & blau");  // outside ASCII
    EXPECT_EQ(textOf(secondArgs->at(1)->getValue()), L"");

    // One text held alone keeps its storage: everything else of the model is released here.
    const SeedText kept = secondArgs->at(0)->getValue();
    const SeedText keptName = firstArgs->at(1)->getName();
    sequences.reset();
    EXPECT_EQ(*kept, L"gr\u00fcn & blau");
    EXPECT_EQ(*keptName, L"mode");
}

TEST(SeedArenaTest, TheLastReferenceReleasesTheModelOnAnyThread) {
    auto sequences = readSequences(kTwoActions);
    SeedText text = actionAt(sequences, 0)->getArgs()->at(0)->getValue();
    std::thread([held = std::move(sequences)]() mutable { held.reset(); }).join();
    std::thread([held = std::move(text)]() mutable {
        EXPECT_EQ(*held, L"C:\\data");
        held.reset();
    }).join();
}

TEST(SeedArenaTest, ScopesNestAndReadersWithoutOneUseTheHeap) {
    SeedXml xml(R"(<property id="Mode" value=""/>)");
    EXPECT_EQ(seedreader::SeedArenaScope::current(), nullptr);
    // Outside any scope the reader's objects are independent heap objects.
    const auto alone = SeedParserUtil::getPropertyElement(xml.root(), testDU());
    EXPECT_EQ(textOf(alone->getValue()), L"");

    std::shared_ptr<IPropertyElement> outerRead;
    {
        seedreader::SeedArenaScope outer;
        {
            seedreader::SeedArenaScope inner;
            EXPECT_EQ(seedreader::SeedArenaScope::current(), &inner);
        }
        EXPECT_EQ(seedreader::SeedArenaScope::current(), &outer);
        outerRead = SeedParserUtil::getPropertyElement(xml.root(), testDU());
    }
    EXPECT_EQ(seedreader::SeedArenaScope::current(), nullptr);
    EXPECT_EQ(textOf(outerRead->getId()), L"Mode");
    EXPECT_EQ(textOf(outerRead->getValue()), L"");
    EXPECT_NE(outerRead->getValue(), nullptr);
}

TEST(SeedArenaTest, TextsBeyondWhatTheTextTableListsAreKeptAllTheSame) {
    // More different texts than one arena's table lists: the ones met after it is full are
    // kept unshared, and every text still reads as written.
    constexpr int kValues = 12000;
    std::string xml = "<productSequences><productSequence>";
    for (int i = 0; i < kValues; ++i) xml += "<property id=\"Same\" value=\"v" + std::to_string(i) + "\"/>";
    xml += "<property id=\"Late\" value=\"late\"/><property id=\"Late\" value=\"late\"/>";
    xml += "</productSequence></productSequences>";
    const auto sequences = readSequences(xml);
    const auto children = sequences->at(0)->getChildElements();
    ASSERT_EQ(children->size(), static_cast<std::size_t>(kValues + 2));
    const auto propertyAt = [&](std::size_t i) { return std::dynamic_pointer_cast<IPropertyElement>(children->at(i)); };
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(textOf(propertyAt(i)->getValue()), L"v" + std::to_wstring(i));
    // A text met while the table had room stays shared to the end of the file.
    EXPECT_EQ(propertyAt(0)->getId().get(), propertyAt(kValues - 1)->getId().get());
    EXPECT_EQ(textOf(propertyAt(kValues)->getValue()), L"late");
    EXPECT_EQ(textOf(propertyAt(kValues + 1)->getValue()), L"late");
}
