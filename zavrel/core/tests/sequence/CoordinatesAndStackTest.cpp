// CoordinatesAndStackTest.cpp — element coordinates and their text form, and the execution
// stack's chain of banks.
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/sequence/ExecutionStack.h>
#include <zavrel/core/sequence/SeedElementCoordinates.h>

#include "seed/DUSequences.h"

#include "LogCapture.h"

#include <zavrel/shared/InstallLog.h>

#include <Poco/Exception.h>

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

/// For death tests: the installer log goes to standard error, where the death test looks.
void logToStandardError() {
    // Text still buffered for the old standard output is written out first; after the descriptor
    // is replaced, that buffer would end up on standard error with the log.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);
}

// Each call makes a new object, so the tests can tell root and child apart by comparing pointers
// alone. The revisioned id is default-constructed because no check here reads it.
std::shared_ptr<InstallModel::ISeedElement> element() {
    return std::make_shared<InstallModel::RootSequence>(std::make_shared<const RevisionedID>(),
                                                        InstallModel::RootSequenceType::Install);
}

TEST(SeedElementCoordinates, WalkUpAndDownAndWriteTheirText) {
    const auto root = element();
    const auto child = element();
    const SeedElementCoordinates empty;
    const SeedElementCoordinates atRoot(root);
    EXPECT_EQ(CoordinatesToString(empty), L"");
    EXPECT_EQ(empty.GetCurrentElement(), nullptr);
    EXPECT_EQ(CoordinatesToString(atRoot), L"0");
    EXPECT_EQ(atRoot.GetCurrentElement(), root);
    // GetChild returns a separate value, one level deeper: index 2 is added to the indices and
    // `child` to the elements, so "0" becomes "0-2". The element is not looked up in its parent,
    // and `root` has no third child here.
    const auto second = atRoot.GetChild(2, child);
    EXPECT_EQ(CoordinatesToString(*second), L"0-2");
    EXPECT_EQ(second->GetElement(0), root);
    EXPECT_EQ(second->GetCurrentElement(), child);
    EXPECT_EQ(atRoot.GetDepth(), 1u);  // the value it came from is unchanged
    EXPECT_EQ(CoordinatesToString(*second->GetParent()), L"0");
    // A root's parent is the empty value of depth 0. That is the end of the way up, since asking
    // the empty value for its parent is an assertion, as the death test below shows.
    EXPECT_EQ(atRoot.GetParent()->GetDepth(), 0u);
    // At depth 2 the valid positions are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW((void)second->GetIndex(2), std::out_of_range);
    EXPECT_THROW((void)second->GetElement(5), std::out_of_range);
    // 4294967295 is the largest unsigned 32-bit number. It must come out as it stands and not as
    // -1, and the separator is the caller's choice.
    EXPECT_EQ(JoinCoordinateIndices(*second->GetChild(4294967295u, child), L", "), L"0, 2, 4294967295");
}

TEST(SeedElementCoordinates, TextReadsBackToTheIndices) {
    struct Case {
        std::wstring text;
        // Empty pieces between dashes are dropped: "-0--5-" splits into nothing, 0, nothing, 5,
        // nothing and gives {0, 5}, while "---" leaves no index at all.
        std::vector<std::int32_t> indices;
    } cases[] = {{L"0-12-3", {0, 12, 3}}, {L"-0--5-", {0, 5}}, {L"", {}}, {L"---", {}}, {L"7", {7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(StringToCoordinates(c.text), c.indices);
    }
    // The text is made from the indices, so the chain needs no real elements, but it must have
    // three entries to match the three indices.
    const SeedElementCoordinates written({0, 3, 1}, SeedElementCoordinates::ElementChain(3));
    EXPECT_EQ(CoordinatesToString(written), L"0-3-1");
    EXPECT_EQ(StringToCoordinates(CoordinatesToString(written)), (std::vector<std::int32_t>{0, 3, 1}));
    // These fail for different reasons: a letter, a decimal point, a number above the signed
    // 32-bit limit of 2147483647, and a blank where no dash stands.
    for (const wchar_t* bad : {L"0-x", L"1.5", L"0-99999999999", L"0 1"}) {
        SCOPED_TRACE(std::string(bad, bad + std::wcslen(bad)));
        EXPECT_THROW((void)StringToCoordinates(bad), Poco::SyntaxException);
    }
}

TEST(SeedElementCoordinatesDeathTest, BrokenInvariantsAreAssertions) {
    // The whole comma expression runs in the child process of the death test, so redirecting
    // standard output there leaves the test run itself untouched. Two indices against one element
    // break the rule that both lists have the same length.
    EXPECT_DEATH((logToStandardError(), (void)SeedElementCoordinates({0, 1}, SeedElementCoordinates::ElementChain(1))),
                 "indices.size \\(\\) == elementChain.size\\(\\)");
    EXPECT_DEATH((logToStandardError(), (void)SeedElementCoordinates().GetParent()), "indices.size \\(\\) > 0");
}

// An empty id gives a bank without any value, which stands for a frame that has written nothing.
std::shared_ptr<IPropertyBank> bankWith(const std::wstring& id, const std::wstring& value) {
    auto bank = std::make_shared<BasicPropertyBank>();
    if (!id.empty()) bank->setValue(id, value);
    return bank;
}

// The coordinates are the same empty value for all frames, because what is tested is how the banks
// are chained. The banks stay in the test's hands as well, so it can look into one directly and
// see where a write went.
TEST(ExecutionStack, TheChainReadsNewestWritesFirstAndSkipsEmptyFrames) {
    ExecutionStack stack;
    const auto coordinates = std::make_shared<const SeedElementCoordinates>();
    const auto first = bankWith(L"a", L"first");
    const auto second = bankWith(L"", L"");
    const auto top = bankWith(L"a", L"top");
    stack.Push(coordinates, first);
    stack.Push(coordinates, second);  // over a frame that wrote: it joins the bottom
    stack.Push(coordinates, top);     // over an empty frame: the bottom is unchanged
    auto chain = stack.GetChainedPropertyBank(nullptr);
    EXPECT_EQ(chain->getValue(L"a"), L"top");
    // The chain writes to the top frame's bank. The next two checks look into the banks
    // themselves, as reading through the chain would not show which one took the value.
    chain->setValue(L"b", L"written");
    EXPECT_EQ(top->getValue(L"b"), L"written");
    EXPECT_EQ(first->getValue(L"b"), L"");

    auto extra = std::make_shared<BasicPropertyBank>();
    extra->setValue(L"a", L"extra");
    extra->setValue(L"c", L"extra");
    // An empty text that has been set still counts as a value. If the chain took it for missing,
    // "a" would be read from a bank further down, as "first" or "extra".
    top->setValue(L"a", L"");
    chain = stack.GetChainedPropertyBank(extra);
    EXPECT_EQ(chain->getValue(L"a"), L"");  // the top's own (empty) value comes first
    EXPECT_EQ(chain->getValue(L"c"), L"extra");
    // Pop hands back the frame it removes, so the three pops must return the banks in the reverse
    // order of the pushes.
    EXPECT_EQ(stack.Pop()->propertyBank, top);
    EXPECT_EQ(stack.GetChainedPropertyBank(nullptr)->getValue(L"a"), L"first");  // second is the top again
    EXPECT_EQ(stack.Pop()->propertyBank, second);
    EXPECT_EQ(stack.Top()->propertyBank, first);
    EXPECT_EQ(stack.Pop()->propertyBank, first);
    EXPECT_TRUE(stack.IsEmpty());
    // Empty: the extra bank alone (as the write bank), or a new empty bank.
    EXPECT_EQ(stack.GetChainedPropertyBank(extra)->getValue(L"c"), L"extra");
    const auto fresh = stack.GetChainedPropertyBank(nullptr);
    EXPECT_TRUE(fresh->getPropertyIds()->empty());
}

TEST(ExecutionStack, AFrameThatWroteLeavesTheBottomWhenItIsTopAgain) {
    ExecutionStack stack;
    const auto coordinates = std::make_shared<const SeedElementCoordinates>();
    const auto first = bankWith(L"x", L"1");
    stack.Push(coordinates, first);
    stack.Push(coordinates, bankWith(L"", L""));
    (void)stack.Pop();
    // Had `first` stayed in the bottom list, the chain would hold it twice and a push over an
    // empty stack would assert.
    (void)stack.Pop();
    // This push lands on an empty stack, so the chain may hold nothing but the new bank: "x" from
    // the first round must read as empty.
    stack.Push(coordinates, bankWith(L"y", L"2"));
    EXPECT_EQ(stack.GetChainedPropertyBank(nullptr)->getValue(L"x"), L"");
    EXPECT_EQ(stack.GetSize(), 1u);
}

}  // namespace
