// ActionContractTest.cpp — the slot order of the action contract, which libraries built apart
// from the engine call by position, and the copies the execute data hands out.
#include "sequence/ActionExecuteData.h"

#include <zavrel/core/action/IActionExecuteData.h>
#include <zavrel/core/properties/IProductContext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

// Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset
// of its slot in the table of the class it is looked up in.
template <typename Member>
std::ptrdiff_t slotOf(Member member) {
    struct Representation {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(Member) == sizeof(Representation));
    std::memcpy(&representation, &member, sizeof representation);
    EXPECT_EQ(representation.pointer % static_cast<std::ptrdiff_t>(sizeof(void*)), 1) << "not virtual";
    return (representation.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(ActionContract, OperationsSitInTheirSlots) {
    EXPECT_EQ(slotOf(&IActionContext::LogMessage), 0);
    EXPECT_EQ(slotOf(&IActionContext::GetArgument), 1);
    EXPECT_EQ(slotOf(&IActionContext::SetProperty), 2);
    EXPECT_EQ(slotOf(&IActionContext::PercentComplete), 3);
    EXPECT_EQ(slotOf(&IActionContext::IsCanceled), 4);
    EXPECT_EQ(slotOf(&IUserErrorHandler::RaiseUserError), 0);
    EXPECT_EQ(slotOf(&IActionExecuteData::GetActionId), 0);
    EXPECT_EQ(slotOf(&IActionExecuteData::GetSourceType), 1);
    EXPECT_EQ(slotOf(&IActionExecuteData::GetSourceName), 2);
    EXPECT_EQ(slotOf(&IActionExecuteData::GetEntryPoint), 3);
    EXPECT_EQ(slotOf(&IActionExecuteData::GetObjectModel), 4);
    EXPECT_EQ(slotOf(&IActionExecutor::ExecuteAction), 0);
    // The product context continues the primary table after the five action-context slots.
    EXPECT_EQ(slotOf(&IProductContext::GetInstalledProducts), 5);
    EXPECT_EQ(slotOf(&IProductContext::GetRootFeature), 6);
    EXPECT_EQ(slotOf(&IProductContext::GetDUInstalledState), 7);
    EXPECT_EQ(slotOf(&IProductContext::GetDUInstallingState), 8);
    EXPECT_EQ(slotOf(&IProductContext::GetDiskCost), 9);
    EXPECT_EQ(slotOf(&IProductContext::FormatString), 10);
    // Its third table is the property provider's: the destructor's two entries, then the reads.
    EXPECT_EQ(slotOf(&IPropertyProvider::getProperty), 2);
    EXPECT_EQ(slotOf(&IPropertyProvider::getValue), 4);
    static_assert(!std::has_virtual_destructor_v<IActionContext>);
    static_assert(!std::has_virtual_destructor_v<IUserErrorHandler>);
    static_assert(!std::has_virtual_destructor_v<IActionExecuteData>);
    static_assert(!std::has_virtual_destructor_v<IActionExecutor>);
}

TEST(ActionContract, ExecuteDataHandsOutIndependentCopies) {
    ActionExecuteData data(L"id", L"sharedlib", L"Lib.dll", L"Entry", L"32");
    auto sourceName = data.GetSourceName();
    *sourceName = L"changed";
    EXPECT_EQ(*data.GetSourceName(), L"Lib.dll");
    EXPECT_NE(data.GetActionId(), data.GetActionId());
    EXPECT_EQ(*data.GetActionId(), L"id");
    EXPECT_EQ(*data.GetSourceType(), L"sharedlib");
    EXPECT_EQ(*data.GetEntryPoint(), L"Entry");
    EXPECT_EQ(*data.GetObjectModel(), L"32");
}

}  // namespace
