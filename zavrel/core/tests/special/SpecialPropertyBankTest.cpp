// SpecialPropertyBankTest.cpp — the engine-and-UI and engine-and-DU banks: their ids and
// values on posed machines, case folding, logging and the fixed faults.
#include <zavrel/core/special/SpecialPropertyBank.h>

#include <zavrel/core/EngineVersion.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/Property.h>

#include <platform/Environment.h>

#include "SpecialBankTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

using specialtest::LogCapture;
using testsupport::ScopedEnvironmentVariable;

// The four values are positional. The banks give them back as $isSilent, $zavrel$folder,
// $logs.folder and $debug, so swapping the two folders or the two flags would still compile and
// show up only in the value checks.
EngineSpecialValues engineValues() { return {L"true", L"C:\\Temp\\engine\\", L"C:\\Temp\\logs\\", L"false"}; }

// Takes the DU folder as a parameter because it is the one product value that the tests vary. The
// target object model _64 reads back from the bank as the text "64".
ProductSpecialValues productValues(const std::wstring& duDir) {
    ProductSpecialValues values;
    values.productShortName = L"yarvel";
    values.installiverseId = L"Verse-1";
    values.duDir = duDir;
    values.duId = L"setup.product-4.0-core-nu,3";
    values.targetObjectModel = ObjectModel::_64;
    values.availableUILangs = L"en;de";
    values.availableLangPackLangs = L"fr";
    return values;
}

// The same folder goes into the product values and into the UI folders, so $du.dir and the dialog,
// resource and text folders stay consistent. The pair {mode, true} becomes $InstallMode and
// $wasCanceled, which is why the latter reads "true" by default.
std::shared_ptr<IPropertyBank> uiBank(const std::wstring& duDir = L"D:\\media\\product\\",
                                      const std::wstring& mode = L"maintenance") {
    return CreateEngineUISpecialPropertyBank(productValues(duDir), UISpecialFolders::ForProductDUDir(duDir, L"yarvel"),
                                             {mode, true}, engineValues());
}

/// A machine posed as a 64-bit Windows Server 6.1 SP1 with its standard variables set.
class SpecialPropertyBankTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared and destroyed in reverse, so the capture
    // exists before the machine is posed and outlives the variables below it.
    LogCapture log_;
    // Three parts go in but $os.version shows two: 6.1.7601 with product type "server" becomes
    // "6.1-SERVER".
    ScopedEnvironmentVariable version_{"ZAVREL_OS_VERSION", "6.1.7601"};
    ScopedEnvironmentVariable pack_{"ZAVREL_OS_SERVICE_PACK", "1"};
    ScopedEnvironmentVariable type_{"ZAVREL_OS_PRODUCT_TYPE", "server"};
    // This drives $os.memoryarchitecture, not $os.processor: on this 64-bit pose the first test
    // expects "64" for the one and still "x86" for the other.
    ScopedEnvironmentVariable bits_{"ZAVREL_OS_BITS", "64"};
    ScopedEnvironmentVariable computer_{"COMPUTERNAME", "BUILD01"};
    ScopedEnvironmentVariable user_{"USERNAME", "jdoe"};
    ScopedEnvironmentVariable profile_{"USERPROFILE", "C:\\Users\\jdoe"};
};

// The id is a plain pointer, so rows must be given string literals or other text that outlives the
// table. The value is a string because one row holds the result of EngineVersion().
struct IdValue {
    const wchar_t* id;
    std::wstring value;
};

TEST_F(SpecialPropertyBankTest, EngineAndUIBankHoldsEveryGroup) {
    const auto bank = uiBank();
    // The table has to be complete, since its size is compared with the bank's id count below. A
    // new id in the bank needs a new row here; the order of the rows does not matter.
    const IdValue expected[] = {
        {L"$os.family", L"Windows"},
        {L"$os.platform", L"windows"},
        {L"$os.processor", L"x86"},
        {L"$os.memoryarchitecture", L"64"},
        {L"$os.version", L"6.1-SERVER"},
        {L"$os.servicepack", L"1"},
        {L"$os.distribution.name", L"MSWindows"},
        {L"$os.distribution.version", L""},
        {L"$os.machinename", L"BUILD01"},
        {L"$file.separator", L"\\"},
        {L"$path.separator", L";"},
        {L"$line.separator", L"\r\n"},
        {L"$isSilent", L"true"},
        {L"$zavrel$folder", L"C:\\Temp\\engine\\"},
        {L"$logs.folder", L"C:\\Temp\\logs\\"},
        {L"$debug", L"false"},
        {L"$zavrel$version", zavrel::EngineVersion()},
        {L"$user.name", L"jdoe"},
        {L"$user.home", L"C:\\Users\\jdoe"},
        {L"$product.shortname", L"yarvel"},
        {L"$product$targetobjectmodel", L"64"},
        {L"$available.ui.langs", L"en;de"},
        {L"$available.langpack.langs", L"fr"},
        {L"$product.installiverseId", L"Verse-1"},
        {L"$dialog.file.dir", L"D:\\media\\product\\setup.ui.framework\\dialogs\\"},
        {L"$ui.binary.dir", L"D:\\media\\product\\actions\\"},
        {L"$ui.resources.dir", L"D:\\media\\product\\setup.ui.framework\\resources\\"},
        {L"$dialog.uitext.dir", L"D:\\media\\product\\setup.ui.framework\\uitext\\dialog\\"},
        {L"$product.uitext.dir", L"D:\\media\\product\\setup.ui.framework\\uitext\\yarvel\\"},
        {L"$framework.uitext.dir", L"D:\\media\\product\\setup.ui.framework\\uitext\\framework\\"},
        {L"$du.dir", L"D:\\media\\product\\"},
        {L"$du.id", L"setup.product-4.0-core-nu,3"},
        {L"$du.actionsdir", L"D:\\media\\product\\actions\\"},
        {L"$InstallMode", L"maintenance"},
        {L"$wasCanceled", L"true"},
    };
    for (const IdValue& c : expected) {
        // Narrows the id one character at a time, which keeps the text intact only because these
        // ids are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.id, c.id + std::wcslen(c.id)));
        const auto property = bank->getProperty(c.id);
        // Has to be a fatal check, because the next lines dereference the pointer. A missing id
        // therefore ends the whole test, not just this pass of the loop.
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetId(), c.id);  // stored as written, capitals included
        EXPECT_EQ(property->GetValue(), c.value);
        EXPECT_EQ(bank->getValue(c.id), c.value);
    }
    // Together with the loop this proves that the bank holds exactly the 35 ids listed. An extra
    // id would pass every lookup above and fail only here.
    EXPECT_EQ(bank->getPropertyIds()->size(), std::size(expected));
    // This id belongs to the engine-and-DU bank, so here the lookup yields null.
    EXPECT_EQ(bank->getProperty(L"$action.invocationdata.dir"), nullptr);
    // getValue answers an absent id with an empty string, the same answer it gives for
    // $os.distribution.version, which is present but empty. Only getProperty tells the two cases
    // apart.
    EXPECT_EQ(bank->getValue(L"$env$path"), L"");
}

TEST_F(SpecialPropertyBankTest, EngineVersionComesFromTheBuildNotAConstant) {
    const auto bank = CreateEngineDUSpecialPropertyBank({}, engineValues());
    EXPECT_EQ(bank->getValue(L"$zavrel$version"), zavrel::EngineVersion());
    // The line above would still hold if EngineVersion() itself returned "1.0"; this one rules
    // that out.
    EXPECT_NE(bank->getValue(L"$zavrel$version"), L"1.0");
}

TEST_F(SpecialPropertyBankTest, LookupsFoldAsciiCaseAndIdListIsLowerCasedAndSorted) {
    const auto bank = uiBank();
    EXPECT_EQ(bank->getValue(L"$OS.FAMILY"), L"Windows");
    // A property keeps the spelling it was stored with, whatever spelling the lookup used. The id
    // list below differs: it returns the lower-cased keys.
    EXPECT_EQ(bank->getProperty(L"$installmode")->GetId(), L"$InstallMode");
    const auto ids = bank->getPropertyIds();
    EXPECT_TRUE(std::is_sorted(ids->begin(), ids->end()));
    EXPECT_NE(std::find(ids->begin(), ids->end(), L"$installmode"), ids->end());
    EXPECT_NE(std::find(ids->begin(), ids->end(), L"$product.installiverseid"), ids->end());
    // The written spelling must not appear next to the lower-cased one, or one property would be
    // listed twice.
    EXPECT_EQ(std::find(ids->begin(), ids->end(), L"$InstallMode"), ids->end());

    // Ids sort as their lower-cased forms: "_" lies between the upper- and lower-case letters.
    bank->setValue(L"$ZZ.last", L"z");
    // In lower case this sorts after "$zz.last", because "." comes before "_", and after the ids
    // that start with earlier letters. Sorted as written it would come before them, since "Z"
    // precedes the lower-case letters.
    bank->setValue(L"$ZZ_first", L"u");
    bank->setValue(L"$zz.LAST", L"y");  // the same id
    const auto more = bank->getPropertyIds();
    EXPECT_TRUE(std::is_sorted(more->begin(), more->end()));
    // Three writes add two ids, because "$ZZ.last" and "$zz.LAST" fold to one key.
    EXPECT_EQ(more->size(), ids->size() + 2);
    EXPECT_EQ(more->back(), L"$zz_first");
    // The later write under the other spelling replaced the value "z".
    EXPECT_EQ(bank->getValue(L"$zz.last"), L"y");
    EXPECT_EQ(bank->getProperty(L"$Zz_First")->GetId(), L"$ZZ_first");
}

TEST_F(SpecialPropertyBankTest, EngineAndDUBankHoldsTheRunningDU) {
    // The four DU values are positional: id, folder, actions folder and invocation data folder.
    // Unlike in the engine-and-UI bank, the actions folder is handed in and not worked out from
    // the DU folder.
    const auto bank = CreateEngineDUSpecialPropertyBank(
        {L"setup.core.prime-4.0-core-32,2", L"C:\\cache\\prime\\", L"C:\\cache\\prime\\actions\\", L"C:\\inv\\prime\\"},
        engineValues());
    const IdValue expected[] = {
        {L"$du.id", L"setup.core.prime-4.0-core-32,2"},
        {L"$du.dir", L"C:\\cache\\prime\\"},
        {L"$du.actionsdir", L"C:\\cache\\prime\\actions\\"},
        {L"$action.invocationdata.dir", L"C:\\inv\\prime\\"},
        {L"$os.version", L"6.1-SERVER"},
        {L"$zavrel$folder", L"C:\\Temp\\engine\\"},
    };
    for (const IdValue& c : expected) EXPECT_EQ(bank->getValue(c.id), c.value);
    // The product, user and mode values belong to the engine-and-UI bank only.
    for (const wchar_t* absent : {L"$user.name", L"$user.home", L"$product.shortname", L"$InstallMode", L"$wasCanceled"}) {
        // Checks the property and not the value, since getValue would return an empty string for
        // an absent id and so could not prove that it is absent.
        EXPECT_EQ(bank->getProperty(absent), nullptr);
    }
    // The 17 machine and engine ids that both banks share, from $os.family to $zavrel$version in
    // the first table, plus the four DU values give 21.
    EXPECT_EQ(bank->getPropertyIds()->size(), 21u);
}

TEST_F(SpecialPropertyBankTest, OsVersionAndArchitectureFollowThePosedMachine) {
    struct Case {
        const char* version;
        const char* type;
        const char* bits;
        const wchar_t* osVersion;
        const wchar_t* architecture;
        // Needed because "missing" and "fail" both end in "32". The log line is what separates a
        // machine without the check from one where the check went wrong.
        bool logsWow64Failure;
    };
    // A domain controller counts as a server, so "6.0" with "domaincontroller" gives "6.0-SERVER".
    // The word after the dash is thus one of two in these cases, although three product types are
    // posed.
    const Case cases[] = {
        {"5.1", "workstation", "32", L"5.1-WORKSTATION", L"32", false},
        {"6.0", "domaincontroller", "64", L"6.0-SERVER", L"64", false},
        {"10.0", "server", "missing", L"10.0-SERVER", L"32", false},
        {"6.2", "workstation", "fail", L"6.2-WORKSTATION", L"32", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Replaces the fixture's pose for this pass. The three variables must stay in scope until
        // the lookups below are done.
        ScopedEnvironmentVariable version("ZAVREL_OS_VERSION", c.version);
        ScopedEnvironmentVariable type("ZAVREL_OS_PRODUCT_TYPE", c.type);
        ScopedEnvironmentVariable bits("ZAVREL_OS_BITS", c.bits);
        // The capture belongs to the fixture and spans all passes, so the check works on the
        // difference. That keeps each case independent of what earlier ones logged and of the
        // order of the rows.
        const std::size_t failuresBefore = log_.count("Unable to detect 32 /64 OS using IsWow64Process from kernel32 Module");
        const auto bank = CreateEngineDUSpecialPropertyBank({}, engineValues());
        EXPECT_EQ(bank->getValue(L"$os.version"), c.osVersion);
        EXPECT_EQ(bank->getValue(L"$os.memoryarchitecture"), c.architecture);
        EXPECT_EQ(log_.count("Unable to detect 32 /64 OS using IsWow64Process from kernel32 Module") - failuresBefore,
                  c.logsWow64Failure ? 1u : 0u);
    }
}

TEST_F(SpecialPropertyBankTest, MachineNameFallsBackOnlyWhenTheVariableIsUnset) {
    // With "0" the standard variables are not filled in, so an unset COMPUTERNAME really is unset.
    // Without this line the fallback could not be observed.
    ScopedEnvironmentVariable noDefaults(platform::kWindowsEnvironmentDefaultsVariable, "0");
    {
        // A null value unsets the variable, whereas the empty string further down sets it to
        // nothing. The inner block ends the unset state before the second half begins.
        ScopedEnvironmentVariable unset("COMPUTERNAME", nullptr);
        EXPECT_EQ(CreateEngineDUSpecialPropertyBank({}, engineValues())->getValue(L"$os.machinename"), L"localhost");
    }
    ScopedEnvironmentVariable empty("COMPUTERNAME", "");
    const auto bank = CreateEngineDUSpecialPropertyBank({}, engineValues());
    // Must come before the value check: an absent entry would also read as an empty string, and
    // the test is about the entry being kept without falling back to "localhost".
    ASSERT_NE(bank->getProperty(L"$os.machinename"), nullptr);
    EXPECT_EQ(bank->getValue(L"$os.machinename"), L"");
}

TEST_F(SpecialPropertyBankTest, UnsetUserVariablesLeaveTheirEntriesOut) {
    ScopedEnvironmentVariable noDefaults(platform::kWindowsEnvironmentDefaultsVariable, "0");
    ScopedEnvironmentVariable user("USERNAME", nullptr);
    ScopedEnvironmentVariable profile("USERPROFILE", nullptr);
    const auto bank = uiBank();
    // An unset user variable drops the entry altogether, unlike the machine name, which falls back
    // to "localhost".
    EXPECT_EQ(bank->getProperty(L"$user.name"), nullptr);
    EXPECT_EQ(bank->getProperty(L"$user.home"), nullptr);
    // The unexpanded variable text must not turn up in the log as if it were a user name.
    EXPECT_EQ(log_.count("%USERNAME%"), 0u);
    // With the machine's standard variables, the names come from the host facts.
    ScopedEnvironmentVariable defaults(platform::kWindowsEnvironmentDefaultsVariable, nullptr);
    // USERNAME is still unset at this point, so the name can come only from the posed host fact.
    // The bank is built anew below because the earlier one was made without it.
    ScopedEnvironmentVariable posedUser("ZAVREL_OS_USER_NAME", "posed");
    EXPECT_EQ(uiBank()->getValue(L"$user.name"), L"posed");
}

TEST_F(SpecialPropertyBankTest, ActionsFolderOfTheProductDU) {
    // The three forms of folder: an empty one leaves the relative "actions\", one without a
    // trailing backslash gets it added, and one that has it does not get a second.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"actions\\"},
        {L"D:\\media\\product", L"D:\\media\\product\\actions\\"},
        {L"D:\\media\\product\\", L"D:\\media\\product\\actions\\"},
    };
    for (const auto& [duDir, actionsDir] : cases) {
        EXPECT_EQ(uiBank(duDir)->getValue(L"$du.actionsdir"), actionsDir);
    }
}

TEST_F(SpecialPropertyBankTest, WritesLogCreateThenUpdateAndKeepNonSpecialIds) {
    const auto bank = CreateEngineDUSpecialPropertyBank({}, engineValues());
    // The id lacks the leading "$", which brings a log message but no refusal: the value is stored
    // and found again, case folded like the others.
    bank->setValue(L"x", L"1");
    EXPECT_EQ(log_.count("SpecialPropertyBank::setProperty Encountering non-special properties!"), 1u);
    EXPECT_EQ(bank->getValue(L"X"), L"1");

    bank->setValue(L"$Custom", L"a");
    // Folds to the key of "$Custom", so this is an update. The log shows the spelling passed in
    // this call, while the stored property keeps the first one.
    bank->setValue(L"$custom", L"b");
    EXPECT_EQ(log_.count("::setV create $Custom with a"), 1u);
    EXPECT_EQ(log_.count("::setV update $custom from a to b"), 1u);
    EXPECT_EQ(bank->getProperty(L"$CUSTOM")->GetId(), L"$Custom");  // setValue keeps the first spelling

    // setProperty puts the given property in place of the old one, so its spelling wins as well:
    // GetId changes from "$Custom" to "$CUSTOM". This is the difference from setValue.
    bank->setProperty(std::make_shared<Property>(L"$CUSTOM", L"c"));
    EXPECT_EQ(log_.count("::setP update $CUSTOM from b to c"), 1u);
    EXPECT_EQ(bank->getProperty(L"$custom")->GetId(), L"$CUSTOM");
    EXPECT_EQ(bank->getValue(L"$custom"), L"c");

    bank->setProperty(std::make_shared<Property>(L"$new", L"n"));
    EXPECT_EQ(bank->getValue(L"$NEW"), L"n");

    // The agent port check's write of an empty short name.
    bank->setValue(L"$product.shortname", L"");
    // Writing an empty value must not remove the entry. The presence check is needed because
    // getValue reads the same either way.
    ASSERT_NE(bank->getProperty(L"$product.shortname"), nullptr);
    EXPECT_EQ(bank->getValue(L"$product.shortname"), L"");
}

TEST_F(SpecialPropertyBankTest, ReturnedPropertiesAreCopies) {
    const auto bank = uiBank();
    // Changes the object that was handed out. A caller who wants to change the bank has to go
    // through setValue or setProperty.
    bank->getProperty(L"$du.dir")->SetValue(L"changed");
    EXPECT_EQ(bank->getValue(L"$du.dir"), L"D:\\media\\product\\");
}

TEST(SpecialValuesTest, InstallModeWords) {
    // The flag turns Uninstall from "uninstall" into "maintenance", yet Repair with the same flag
    // stays "new". Modes without a word of their own, Unknown included, also give "new".
    const std::tuple<InstallMode, bool, const wchar_t*> cases[] = {
        {InstallMode::Uninstall, true, L"maintenance"}, {InstallMode::Uninstall, false, L"uninstall"},
        {InstallMode::Maintenance, false, L"maintenance"}, {InstallMode::Upgrade, false, L"upgrade"},
        {InstallMode::Install, false, L"new"}, {InstallMode::Repair, true, L"new"},
        {InstallMode::Modify, false, L"new"}, {InstallMode::Unknown, false, L"new"},
    };
    for (const auto& [mode, maintenance, word] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(InstallModeSpecialValues::InstallModeWord(mode, maintenance), word);
    }
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters and
// should survive a rename.
TEST(SpecialPropertyBankDeathTest, EmptyIdOrNullPropertyIsAnAssertion) {
    testsupport::TempSystemRoot root;
    const auto bank = CreateEngineDUSpecialPropertyBank({}, engineValues());
    // The pattern is a regular expression matched against the child process's error output, hence
    // the escaped parentheses and the console log. The write runs in that child, so the bank here
    // is unchanged for the next check.
    EXPECT_DEATH(SPECIALTEST_WITH_CONSOLE_LOG(bank->setValue(L"", L"x")), "Assert\\(!id.empty\\(\\)\\) failed");
    EXPECT_DEATH(SPECIALTEST_WITH_CONSOLE_LOG(bank->setProperty(nullptr)), "Assert\\(property\\) failed");
}

}  // namespace
