// SharedDialogFactoryTest.cpp — GetSharedDialog: the id table's matching rules, the box of an
// unknown id, no exception out of the entry, and the shared exception's members.
#include "PageTestSupport.h"

#include "DialogTable.h"
#include "EntryGuard.h"
#include "SharedDialogFactory.h"

#include <zavrel/shared/InstallException.h>

#include "TestPrograms.h"

#include <dlfcn.h>

#include <set>
#include <stdexcept>

namespace {

using pagetest::PageMachine;

// Asks for pages by dialog id and checks what comes back: a page, a null page with one error box,
// or a null page with one log line when the maker throws. The id cases go through the machine's
// Make; the later tests put rows of their own into a DialogIdTable and call MakeSharedDialog
// inside OnUi, the throwing ones within GuardedEntry. googletest builds the fixture anew for each
// test, so boxes and log lines are counted on a machine no other test has used. The
// InstallException test stands apart and compares symbol addresses in two loaded libraries.
class SharedDialogFactoryTest : public ::testing::Test {
protected:
    PageMachine machine;
};

// The box of an unknown id as the user met it; the count of boxes must grow by one.
void ExpectUnknownIdBox(const PageMachine& machine, std::size_t boxesBefore, const std::wstring& id) {
    const auto boxes = machine.user.boxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().caption, L"Error");
    EXPECT_EQ(boxes.back().text, L"Unable to find the dialog " + id + L" in Frollin.dll");
}

TEST_F(SharedDialogFactoryTest, UpgradeIdsInAnyCaseGiveTheirPagesAndOtherIdsTheBox) {
    struct Case {
        const wchar_t* id;
        std::uint32_t templateId;  // 0: no page, the box
    };
    const Case cases[] = {
        {L"ChooseUpgrade.dialog", 4605},
        {L"CHOOSEUPGRADE.DIALOG", 4605},
        {L"chooseupgrade.dialog", 4605},
        {L"ChooseInstallUpgrade.dialog", 4600},
        {L"chooseInstallUPGRADE.Dialog", 4600},
        // Row 1 is compared with case.
        {L"selectuilanguage.dialog", 0},
        {L"SELECTUILANGUAGE.DIALOG", 0},
        // No suffix, no row.
        {L"ChooseUpgrade", 0},
        {L"ChooseUpgrade.dialog ", 0},
        {L"", 0},
        {L"Ünknown.dialog", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::toUtf8(c.id));
        // The machine serves all the cases and its boxes pile up, so the count is taken just
        // before each call: the third unknown id, ChooseUpgrade without its suffix, must add one
        // box to those of the two before it.
        const std::size_t boxes = machine.user.boxes().size();
        const auto page = machine.Make(c.id);
        if (c.templateId == 0) {
            EXPECT_EQ(page, nullptr);
            ExpectUnknownIdBox(machine, boxes, c.id);
            continue;
        }
        ASSERT_NE(page, nullptr);
        const auto* base = dynamic_cast<DlgBase2*>(page.get());
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->templateId(), c.templateId);
        EXPECT_EQ(base->dialogId(), c.id);  // kept as asked, whatever its case
        EXPECT_EQ(machine.user.boxes().size(), boxes);
    }
}

// Ids sharing a class share its maker; a row of a page not built answers like an unknown id.
TEST_F(SharedDialogFactoryTest, RowsSharingAClassShareItsMakerAndUnbuiltRowsAnswerTheBox) {
    const auto table = SharedDialogTable();
    ASSERT_EQ(table.size(), 43u);
    EXPECT_EQ(std::wstring(table[0].dialogId), L"SelectUILanguage.dialog");
    auto makerOf = [&](const std::wstring& id) {
        for (const auto& row : table)
            if (id == row.dialogId) return row.make;
        // Two missing ids would both give null and compare equal below, so the miss itself is
        // recorded as a failure.
        ADD_FAILURE() << "no row " << platform::toUtf8(id);
        return static_cast<PageMaker*>(nullptr);
    };
    EXPECT_EQ(makerOf(L"ChooseLanguagePacks.dialog"), makerOf(L"SelectLanguagePack.dialog"));
    EXPECT_EQ(makerOf(L"ShowInstallComplete.dialog"), makerOf(L"ShowUninstallComplete.dialog"));
    EXPECT_EQ(makerOf(L"ShowMessageDialog.dialog"), makerOf(L"SharedAlwaysFailure.dialog"));
    // Ids that differ only in case fall together here: one such pair among the 43 rows would leave
    // 42 entries.
    std::set<std::wstring> lowered;
    for (const auto& row : table) lowered.insert(frollin::LowerCased(row.dialogId));
    EXPECT_EQ(lowered.size(), table.size()) << "two rows match the same id";

    const DialogTableRow rows[] = {{L"First.dialog", &MakeDlgChooseUpgrade_Lumbrix, L"DlgChooseUpgrade_Lumbrix"},
                                   {L"Later.dialog", nullptr, L"DlgNotBuilt"}};
    const frollin::DialogIdTable own(rows);
    machine.OnUi([&] {
        const frollin::ModuleScope module;
        const std::size_t boxes = machine.user.boxes().size();
        // The second row matches in any case but has no maker, so the box answers, naming the id
        // as it was asked for and not as the row spells it.
        EXPECT_EQ(frollin::MakeSharedDialog(own, L"LATER.dialog", machine.context), nullptr);
        ExpectUnknownIdBox(machine, boxes, L"LATER.dialog");
        // The first row is compared with case, so first.dialog finds nothing while First.dialog
        // below gives a page.
        EXPECT_EQ(frollin::MakeSharedDialog(own, L"first.dialog", machine.context), nullptr);
        EXPECT_NE(frollin::MakeSharedDialog(own, L"First.dialog", machine.context), nullptr);
    });
}

// One thrower for each ending of the log line: InstallException with its int, a std::exception
// with its text, and a type that is neither.
[[noreturn]] void ThrowInstallException() { throw InstallException(42); }
[[noreturn]] void ThrowRuntimeError() { throw std::runtime_error("no template"); }
[[noreturn]] void ThrowInt() { throw 7; }

// Taking the thrower as a template argument makes each instance a plain function of the PageMaker
// signature, whose address fits a table row.
template <void (*Throw)()>
std::shared_ptr<IMFCDialog> ThrowingMaker(const std::wstring&, const std::shared_ptr<IProductContext>&) {
    Throw();
    return nullptr;
}

// A page that cannot be made: logged once with the dialog id, an empty page, nothing thrown.
TEST_F(SharedDialogFactoryTest, AFailingPageIsLoggedWithItsIdAndAnswersAnEmptyPage) {
    struct Case {
        const char* name;
        PageMaker* make;
        std::string logged;
    };
    const Case cases[] = {
        {"InstallException", &ThrowingMaker<ThrowInstallException>,
         "GetSharedDialog failed for the dialog Broken.dialog: InstallException 42"},
        {"std::exception", &ThrowingMaker<ThrowRuntimeError>,
         "GetSharedDialog failed for the dialog Broken.dialog: exception: no template"},
        {"anything else", &ThrowingMaker<ThrowInt>,
         "GetSharedDialog failed for the dialog Broken.dialog: unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogTableRow rows[] = {{L"Broken.dialog", c.make, L"DlgBroken"}};
        const frollin::DialogIdTable table(rows);
        std::shared_ptr<IMFCDialog> page;
        machine.OnUi([&] {
            // The exception has to end inside this call, which then hands back an empty page; its
            // two texts become the start of the log line, GetSharedDialog failed for the dialog
            // Broken.dialog.
            page = frollin::GuardedEntry(L"GetSharedDialog", L"the dialog Broken.dialog",
                                         [&] { return frollin::MakeSharedDialog(table, L"Broken.dialog", machine.context); });
        });
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(machine.log.count(c.logged), 1) << machine.log.text();
    }
}

// The shared exception keeps the int it is made from through copies, and its members reach a
// library that links Frollin through Frollin itself, one type per process.
TEST(InstallExceptionTest, KeepsItsIntAndItsMembersResolveThroughFrollin) {
    const InstallException made(2315);
    InstallException copied(made);
    InstallException assigned(1);
    assigned = made;
    for (const InstallException* e : std::initializer_list<const InstallException*>{&made, &copied, &assigned}) {
        EXPECT_EQ(e->code(), 2315);
        EXPECT_STREQ(e->what(), "InstallException thrown");
    }

    void* frollin = dlopen((testprograms::buildFolder() / "libFrollin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(frollin, nullptr) << dlerror();
    // RTLD_NOLOAD loads nothing: it gives a handle only when the library is already in the
    // process, and that handle needs its own dlclose.
    void* morvane = dlopen((testprograms::buildFolder() / "libMorvane.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(morvane, nullptr) << dlerror();
    // The mangled names of what() const, the vtable and the type info of InstallException. dlsym
    // on a handle also searches the libraries it depends on, so equal addresses mean that both
    // handles reach one definition.
    for (const char* member : {"_ZNK16InstallException4whatEv", "_ZTV16InstallException", "_ZTI16InstallException"}) {
        SCOPED_TRACE(member);
        void* throughFrollin = dlsym(frollin, member);
        EXPECT_NE(throughFrollin, nullptr);
        EXPECT_EQ(throughFrollin, dlsym(morvane, member)) << "Frollin carries a copy of its own";
    }
    EXPECT_NE(dlsym(frollin, "GetSharedDialog"), nullptr);
    dlclose(morvane);
    dlclose(frollin);
}

}  // namespace
