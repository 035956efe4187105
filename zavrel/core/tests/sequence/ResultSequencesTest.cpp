// ResultSequencesTest.cpp — the qualified ids an unqualified DU reference may denote, and the
// elements of computed sequence trees.
#include "sequence/ResultSequences.h"
#include "seed/DUSequences.h"
#include "model/impl/ActionDeclaration.h"
#include "model/impl/ActionRef.h"

#include <zavrel/core/model/ObjectModel.h>

#include <zavrel/shared/InstallLog.h>

#include "LogCapture.h"

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using namespace InstallModel;

// Checks which qualified ids a DU reference without an object model suffix may stand for, and how
// the elements of a computed sequence tree hold their children and sources. Id lists are turned
// into text so that their order, which is the order of the attempts, can be compared. Tree
// elements are built by hand from revisioned ids and compared as shared pointers, that is by
// identity. The death tests at the end cover constructors given a null part.
std::vector<std::wstring> texts(const std::vector<ResolvedID>& ids) {
    std::vector<std::wstring> result;
    for (const auto& id : ids) result.push_back(id.w_str());
    return result;
}

TEST(GetPossibleQualifiedDUIds, EachObjectModelTriesItsOwnThenNeutral) {
    const RefID ref(L"reports.server-4.0-core");
    EXPECT_EQ(texts(GetPossibleQualifiedDUIds(ref, ObjectModel::_64)),
              (std::vector<std::wstring>{L"reports.server-4.0-core-64", L"reports.server-4.0-core-nu"}));
    EXPECT_EQ(texts(GetPossibleQualifiedDUIds(ref, ObjectModel::_32)),
              (std::vector<std::wstring>{L"reports.server-4.0-core-32", L"reports.server-4.0-core-nu"}));
    // A neutral reference may stand for either bitness, so 64 is tried before 32 and the neutral
    // id comes last.
    EXPECT_EQ(texts(GetPossibleQualifiedDUIds(ref, ObjectModel::nu)),
              (std::vector<std::wstring>{L"reports.server-4.0-core-64", L"reports.server-4.0-core-32",
                                         L"reports.server-4.0-core-nu"}));
    testsupport::LogCapture log;
    // The value 5 is no object model: it is logged as an error and only the neutral id remains.
    EXPECT_EQ(texts(GetPossibleQualifiedDUIds(ref, static_cast<ObjectModel::Value>(5))),
              (std::vector<std::wstring>{L"reports.server-4.0-core-nu"}));
    EXPECT_TRUE(log.contains("Error: GetPossibleQualifiedDUIds. Invalid object model with enum of 5"));
}

TEST(RootSequenceType, TextOfEveryValue) {
    EXPECT_EQ(RootSequenceTypeToString(RootSequenceType::Install), L"Install");
    EXPECT_EQ(RootSequenceTypeToString(RootSequenceType::Uninstall), L"Uninstall");
    // A value outside the enum gets the Uninstall text; there is no third answer and no error.
    EXPECT_EQ(RootSequenceTypeToString(static_cast<RootSequenceType>(7)), L"Uninstall");
}

// Makes a separate element on each call, so two results are never equal as pointers even for the
// same id.
std::shared_ptr<IDUSeedElement> rootOf(const wchar_t* du) {
    return std::make_shared<RootSequence>(std::make_shared<const RevisionedID>(du), RootSequenceType::Install);
}

TEST(ResultSequences, ChildrenAreBeforeThenOwnThenAfterInANewList) {
    const auto du = std::make_shared<const RevisionedID>(L"a-4.0-core-nu,1");
    MutableResultSequence sequence(du, std::make_shared<const std::wstring>(L"InstallFiles"));
    EXPECT_EQ(sequence.GetType(), SeedElementType::ResultSequence);
    EXPECT_EQ(*sequence.GetId(), L"InstallFiles");
    EXPECT_TRUE(sequence.GetChildElements()->empty());
    const auto before = rootOf(L"b-4.0-core-nu,1"), own = rootOf(L"o-4.0-core-nu,1"), after = rootOf(L"f-4.0-core-nu,1");
    // The lists are filled in reverse, so the expected order can't come from the order of
    // insertion.
    sequence.GetAfterElements()->push_back(after);
    sequence.GetOwnElements()->push_back(own);
    sequence.GetBeforeElements()->push_back(before);
    const auto children = sequence.GetChildElements();
    EXPECT_EQ(*children, (DUSeedElementList{before, own, after}));
    sequence.GetOwnElements()->push_back(own);
    EXPECT_EQ(children->size(), 3u);  // a list handed out earlier does not change
    // The same element was added twice and is counted twice: one before, two own and one after
    // make 4.
    EXPECT_EQ(sequence.GetChildElements()->size(), 4u);
}

TEST(ResultSequences, ARootSequenceIsFilledThroughItsSharedList) {
    RootSequence root(std::make_shared<const RevisionedID>(L"a-4.0-core-nu,1"), RootSequenceType::Uninstall);
    EXPECT_EQ(root.GetType(), SeedElementType::RootSequence);
    EXPECT_EQ(root.getRootSequenceType(), RootSequenceType::Uninstall);
    // Unlike the sequence above, the root hands out its live list, so pushing into it changes the
    // element itself.
    root.GetChildElements()->push_back(rootOf(L"c-4.0-core-nu,1"));
    EXPECT_EQ(root.getChildElements()->size(), 1u);
}

TEST(ResultSequences, AResultActionComesFromItsReferencesDU) {
    // The reference and the declaration name different DUs on purpose, so the source DU checked
    // below can come from only one of them.
    const auto refDU = std::make_shared<const RevisionedID>(L"user-4.0-core-64,2");
    const auto text = [](const wchar_t* t) { return std::make_shared<const std::wstring>(t); };
    auto declaration = std::make_shared<ActionDeclaration>(ActionDeclaration::Fields{
        .sourceDU = std::make_shared<const RevisionedID>(L"setup.core-4.0-core-nu,1"),
        .id = text(L"A"),
        .sourceName = text(L"L.dll"),
        .sourceType = text(L"sharedlib"),
        .paramDataList = std::make_shared<ParamDataList>()});
    auto reference = std::make_shared<ActionRef>(refDU, text(L"A"), nullptr, std::make_shared<ArgDataList>(), nullptr);
    ResultAction action(declaration, reference);
    EXPECT_EQ(action.GetType(), SeedElementType::ResultAction);
    EXPECT_EQ(action.getSourceDU()->w_str(), L"user-4.0-core-64,2");
    EXPECT_EQ(action.GetActionDeclaration(), declaration);
    EXPECT_EQ(action.GetActionRef(), reference);
}

// EXPECT_DEATH matches its pattern against the standard error of the dying process, so standard
// output is pointed there before the console log target is added.
void logToStandardError() {
    // Text still buffered for the old standard output has to leave before the descriptor is
    // switched, or it would end up in standard error.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);
}

TEST(ResultSequencesDeathTest, MissingPartsAreAssertions) {
    const auto du = std::make_shared<const RevisionedID>(L"a-4.0-core-nu,1");
    auto reference = std::make_shared<ActionRef>(du, std::make_shared<const std::wstring>(L"A"), nullptr,
                                                 std::make_shared<ArgDataList>(), nullptr);
    // The comma operator runs the redirection first and inside the child process, so the test
    // process keeps its own standard output. The pattern is a regular expression, hence the
    // escaped parentheses.
    EXPECT_DEATH((logToStandardError(), ResultAction(nullptr, reference)), "actionDeclarationPtr.get\\(\\) != NULL");
    EXPECT_DEATH((logToStandardError(), MutableResultSequence(du, nullptr)), "id.get\\(\\) != NULL");
    EXPECT_DEATH((logToStandardError(), RootSequence(nullptr, RootSequenceType::Install)), "sourceDU.get\\(\\) != NULL");
}

}  // namespace
