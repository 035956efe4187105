// PrerequisiteEngineTest.cpp — the prerequisite rows over what the engine computes: the
// sample product's prerequisites, evaluated by the engine's prerequisite bank and read
// through the product context as a page reads them.
#include "../src/PrerequisiteResults.h"

#include "PageProductMachine.h"

namespace {

using namespace PrerequisiteResults;

class PrerequisiteEngineTest : public pagemachine::PageProductMachine {
protected:
    Table Rows(bool blockingOnly) {
        const auto context = Context();
        const auto read = [&](const std::wstring& name) { return *context->GetArgument(name); };
        const auto lookUp = [&](const std::wstring& key) { return context->FormatString(L"#" + key + L"#", L""); };
        return Fill(read(kIdsProperty), blockingOnly, read, lookUp);
    }
};

// The sample product's "os.64bit" (critical) and a warning added beside it.
const char* kMemory = R"(  <prerequisite id="memory" type="warn" description="#prereq.memory#" reason="Add memory">
    <condition property="$os.memory" value="enough"/>
  </prerequisite>
)";

TEST_F(PrerequisiteEngineTest, EngineResultsGiveRowsAndANewPassAfterRetry) {
    Load(kMemory, {{"prereq.memory", "Enough memory"}, {"Column_Type_Critical", "Critical"},
                   {"Column_Type_Optional", "Optional"}, {"Column_Status_Missing", "Missing"},
                   {"Column_Status_Succeeded", "Succeeded"}});
    bank->setValue(L"$os.is64bit", L"false");
    bank->setValue(L"$os.memory", L"low");

    // The engine lists the ids in its key order: "memory", then "os.64bit".
    Table table = Rows(false);
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].description, L"Enough memory");
    EXPECT_EQ(table.rows[0].type, L"Optional");
    EXPECT_EQ(table.rows[0].reason, L"Add memory");
    EXPECT_EQ(table.rows[0].icon, StatusIcon::Warning);
    EXPECT_EQ(table.rows[1].type, L"Critical");
    EXPECT_EQ(table.rows[1].status, L"Missing");
    EXPECT_EQ(table.rows[1].reason, L"Quenex Reports needs a 64-bit operating system.");
    EXPECT_EQ(table.rows[1].icon, StatusIcon::Error);
    EXPECT_EQ(table.firstFailure, 0);
    EXPECT_TRUE(table.nextBlocked);
    EXPECT_EQ(Rows(true).rows.size(), 1u);

    // The user fixes the machine and presses Retry: the engine starts a new evaluation pass.
    bank->setValue(L"$os.is64bit", L"true");
    EXPECT_TRUE(Rows(false).nextBlocked);  // still the first pass's result
    prerequisites->StartEvaluationPass();
    table = Rows(false);
    EXPECT_FALSE(table.nextBlocked);
    EXPECT_EQ(table.rows[1].status, L"Succeeded");
    EXPECT_EQ(table.rows[1].icon, StatusIcon::Info);
    EXPECT_EQ(table.rows[1].reason, L"");
    EXPECT_EQ(table.firstFailure, 0);  // the optional one still fails
    EXPECT_TRUE(Rows(true).rows.empty());
}

}  // namespace
