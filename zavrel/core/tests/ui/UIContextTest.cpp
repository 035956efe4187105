// UIContextTest.cpp — the context of an old-style page built over a real product context:
// declared pages and the fallback to page files, the UI folder checks, the page's view of the
// properties, its validators and required-property check, disk costs by drive and markers.
#include "ui/OldStylePageMachine.h"

#include <zavrel/core/properties/Property.h>
#include <zavrel/core/ui/LegacyValidator.h>
#include <zavrel/core/ui/UIContext.h>
#include <zavrel/core/ui/UILayer.h>
#include <zavrel/shared/StringConversion.h>

#include <cstdint>
#include <limits>

namespace {

using namespace oldpagetest;

// Port is read only here, and of the three writable ids only InstallDir lacks optional="Yes", so
// it is the one property the required check covers. The single scripted validator is tied to
// InstallDir too.
const char* const kDeclaredPage = R"(<dialogDeclaration id="DlgDir">
  <readProperties><property id="Port"/></readProperties>
  <writeProperties><property id="InstallDir"/><property id="Comment" optional="Yes"/><property id="Area" optional="Yes"/></writeProperties>
  <validation><validator function="check" library="ZavrelTestValidators" property="InstallDir" severity="block" errormsg="bad"/></validation>
  <layout><layoutFunction type="main" library="LxDialogs.dll" function="DirPage"/></layout>
</dialogDeclaration>)";

// Keeps one declared page and one throwaway bank next to the base class's product context, so each
// test can change context properties before or after building the page.
class UIContextTest : public OldStylePageMachine {
protected:
    UIContextTest() {
        auto map = std::make_shared<InstallModel::DialogDeclarationMap>();
        (*map)[L"DlgDir"] = Declared(kDeclaredPage);
        // The member points to a const map, so the map is filled through the local pointer first.
        declarations = map;
        // This id is in neither list of kDeclaredPage, so a page that can read it must be getting
        // it from the throwaway layer.
        throwaway->setValue(L"DialogArgument", L"given");
    }
    // The result converts to false when the build fails, which the failure tests rely on.
    UIContextParts Build(const std::wstring& name) {
        return BuildUIContext(context, attributes, nullptr, name, declarations, resolver, throwaway, dialogs);
    }
    std::shared_ptr<const InstallModel::DialogDeclarationMap> declarations;
    std::shared_ptr<BasicPropertyBank> throwaway = std::make_shared<BasicPropertyBank>();
};

TEST_F(UIContextTest, ADeclaredPageGetsItsViewValidatorsAndRequiredCheck) {
    // A page file of the same name is not read when the product declares the page.
    PageFile(L"DlgDir", "<dialog><identifier id=\"DlgDir\"/><writeProperties><property id=\"Other\"/></writeProperties></dialog>");
    // Port is in the page's read list and Unlisted is not; both hold values, so a later empty read
    // of Unlisted comes from the view and not from a missing value.
    context->SetProperty(L"Port", L"6400");
    context->SetProperty(L"Unlisted", L"hidden");
    const UIContextParts parts = Build(L"DlgDir");
    ASSERT_TRUE(parts);
    EXPECT_FALSE(log.contains("Falling back"));
    // Three ids come from the declaration; the page file written above would have given one,
    // Other.
    EXPECT_EQ(parts.writeProperties->size(), 3u);
    EXPECT_EQ(*parts.layouts->at(L"main")->getFunction(), L"DirPage");
    const auto page = parts.context;
    // The declaration names Comment before Area, yet the list is expected as Area, Comment.
    EXPECT_EQ(page->GetOptionalWriteProperties(), (std::vector<std::wstring>{L"Area", L"Comment"}));
    EXPECT_TRUE(log.contains("Optional write property: Area"));
    EXPECT_TRUE(page->GetReservedList()->empty());
    EXPECT_EQ(page->GetAttributeProvider(), attributes);
    EXPECT_TRUE(page->GetDiskCostByDrive().empty());  // the context has no disk coster

    // The view: declared ids only, the throwaway layer on top, which cannot be written.
    const auto bankView = page->GetPropertyBank();
    EXPECT_EQ(bankView->getValue(L"Port"), L"6400");
    EXPECT_EQ(bankView->getValue(L"Unlisted"), L"");
    EXPECT_EQ(bankView->getValue(L"DialogArgument"), L"given");
    page->SetValue(L"InstallDir", L"C:\\Apps");
    page->SetValue(L"Port", L"1");  // read only: refused by the view
    page->SetValue(L"DialogArgument", L"changed");
    // These checks read the product context and the throwaway bank directly, to show where each
    // write landed: InstallDir went through, while Port and DialogArgument kept their earlier
    // values.
    EXPECT_EQ(context->getValue(L"InstallDir"), L"C:\\Apps");
    EXPECT_EQ(context->getValue(L"Port"), L"6400");
    EXPECT_EQ(throwaway->getValue(L"DialogArgument"), L"given");
    EXPECT_TRUE(log.contains(
        "Attempt to set throwaway property in UI context (it's immutable).  Id: DialogArgument"));

    // The declared validator, then the required-property check over InstallDir.
    validators.script("check pass\n");
    const auto bank = page->GetValidatorBank();
    ASSERT_EQ(bank->Validators().size(), 2u);
    // InstallDir still holds C:\Apps from the write above, so the required check passes as well.
    EXPECT_TRUE(bank->Validate(page->GetOptionalWriteProperties())->allValid);
    // The value is cleared in the product context after the validators were built, so the same
    // bank must read current values. The script still lets the declared validator pass, which
    // leaves the required check as the one that fails.
    context->SetProperty(L"InstallDir", L"");
    const auto results = bank->Validate(page->GetOptionalWriteProperties());
    EXPECT_FALSE(results->allValid);
    EXPECT_EQ(results->results.count(2), 1u);
    EXPECT_EQ(results->results.find(2)->second, L"#Validation.MissingFields#");
}

TEST_F(UIContextTest, AnUnsetFolderPropertyEndsTheBuildAtTheFirstOne) {
    // The sequence matters: it is the order in which the build is expected to check these
    // properties.
    const std::vector<std::wstring> order = {L"$dialog.uitext.dir", L"$dialog.file.dir", L"$framework.uitext.dir",
                                             L"$product.uitext.dir", L"$product.shortname"};
    // Each round clears the properties from first to the end and leaves the earlier ones set. With
    // first = 2, both $dialog folders are set and the other three ids are empty, and the one
    // report must name $framework.uitext.dir.
    for (std::size_t first = 0; first < order.size(); ++first) {
        SCOPED_TRACE(first);
        std::map<std::wstring, std::wstring> saved;
        for (std::size_t i = first; i < order.size(); ++i) {
            saved[order[i]] = bank->getValue(order[i]);
            bank->setValue(order[i], L"");
        }
        // The log accumulates over the rounds, so counts are compared with their earlier values.
        // Counting reports for any property as well shows that the build stops at the first empty
        // one.
        const int reportsBefore = log.count("] needs to be set...");
        const std::string report = "Error: Property: [" + PocoWrapper::toNarrow(order[first]) + "] needs to be set...";
        const int before = log.count(report);
        // The page is declared, so a missing page cannot be the cause of the failure.
        EXPECT_FALSE(Build(L"DlgDir"));
        EXPECT_EQ(log.count("] needs to be set..."), reportsBefore + 1);
        EXPECT_EQ(log.count(report), before + 1);
        // Without this, the next round would start with an earlier property still empty, and the
        // build would report that one instead.
        for (const auto& [id, value] : saved) bank->setValue(id, value);
    }
}

TEST_F(UIContextTest, UndeclaredPagesFallBackToTheirPageFile) {
    PageFile(L"DlgFile", R"(<dialog><identifier id="DlgFile"/>
        <readProperties allProperties="true"><property id="Port"/></readProperties>
        <writeProperties><property id="Note" optional="Yes"/></writeProperties></dialog>)");
    PageFile(L"DlgCase", R"(<dialog><identifier id="dlgcase"/></dialog>)");
    // The closing dialog tag is left out, so the file is not well-formed XML; the expected error
    // is the same as for DlgNone, which has no file.
    PageFile(L"DlgBroken", "<dialog><identifier id=\"DlgBroken\"/>");
    context->SetProperty(L"Unlisted", L"hidden");

    const UIContextParts parts = Build(L"DlgFile");
    ASSERT_TRUE(parts);
    EXPECT_TRUE(log.contains("Dialog \"DlgFile\" declaration is not found in Install Model. Falling back to "
                             "reading C:\\pkg\\dialogs\\DlgFile.xml"));
    // All properties readable despite the read list; every write optional: the check always passes.
    EXPECT_EQ(parts.context->GetPropertyBank()->getValue(L"Unlisted"), L"hidden");
    EXPECT_TRUE(parts.context->GetValidatorBank()->Validate({})->allValid);

    struct Case {
        const wchar_t* name;
        const char* error;
    } cases[] = {
        {L"DlgCase", "Dialog Name mismatch: name file: C:\\pkg\\dialogs\\DlgCase.xml is [dlgcase]"},
        {L"DlgNone", "Dialog \"DlgNone\" not found."},
        {L"DlgBroken", "Dialog \"DlgBroken\" not found."},
    };
    for (const auto& c : cases) {
        // The errors differ from page to page, so they identify the failing case in the trace.
        SCOPED_TRACE(c.error);
        const int before = log.count(c.error);
        EXPECT_FALSE(Build(c.name));
        EXPECT_EQ(log.count(c.error), before + 1);
        // The id lookup yields an empty set, not a null pointer, for the same three pages that
        // fail to build.
        EXPECT_TRUE(GetDialogPropertyIds(c.name, declarations, kDialogFolder + L"\\")->empty());
    }
    // Read and write ids are merged into one set and lowercased: InstallDir becomes installdir.
    EXPECT_EQ(*GetDialogPropertyIds(L"DlgDir", declarations, kDialogFolder + L"\\"),
              (std::set<std::wstring>{L"area", L"comment", L"installdir", L"port"}));
    // A null declaration map is accepted and leads straight to the page file. Its allProperties
    // flag adds no ids: only the listed Port and Note are returned.
    EXPECT_EQ(*GetDialogPropertyIds(L"DlgFile", nullptr, kDialogFolder + L"\\"),
              (std::set<std::wstring>{L"note", L"port"}));
    // The product sequence's collection of a skipped page's ids reads the page file too.
    std::set<std::wstring> collected{L"kept"};
    // Ids are added to the caller's set, so "kept" must survive. The folder is passed without the
    // trailing backslash that the calls above append.
    UILayerUtils::CollectDialogIds(L"DlgFile", declarations, kDialogFolder, collected);
    EXPECT_EQ(collected, (std::set<std::wstring>{L"kept", L"note", L"port"}));
}

TEST(RequiredGraxenTest, PassesOnlyWhenEveryRequiredPropertyHasAValue) {
    auto properties = std::make_shared<BasicPropertyBank>();
    properties->setValue(L"a", L"1");
    // An empty value and a property that was never set both count as missing; b covers the first
    // and "unset" the second.
    properties->setValue(L"b", L"");
    const auto none = CreateRequiredGraxen(properties, {}, L"m");
    EXPECT_TRUE(none->validate({}));
    EXPECT_EQ(none->GetSeverity(), 2);
    EXPECT_EQ(none->GetMessage(), L"m");
    EXPECT_TRUE(CreateRequiredGraxen(properties, {L"a"}, L"m")->validate({}));
    EXPECT_FALSE(CreateRequiredGraxen(properties, {L"a", L"b"}, L"m")->validate({L"b"}));  // optional list unused
    EXPECT_FALSE(CreateRequiredGraxen(properties, {L"unset"}, L"m")->validate({}));
}

TEST(DiskCostByDriveTest, FoldersSumUnderTheirDriveKey) {
    const auto cost = [](const wchar_t* folder, std::int64_t kilobytes) {
        auto info = std::make_shared<DiskCostInfo>();
        // A null folder leaves the info's folder pointer unset, which is a different case from the
        // null list entry below.
        if (folder != nullptr) info->folder = std::make_shared<std::wstring>(folder);
        info->size = kilobytes;
        return info;
    };
    const std::list<std::shared_ptr<DiskCostInfo>> costs = {
        cost(L"C:\\Program Files\\A", 1), cost(L"c:\\data", 2),                // one drive in either case
        cost(L"\\\\server\\share\\x", 4), cost(L"\\\\other\\y", 8),           // network: first three characters
        cost(L"D:\\old", -10), cost(L"D:\\new", 3),                            // frees more than it needs
        cost(L"E:", 5),                                                        // a drive without its backslash
        cost(nullptr, 100), nullptr};
    // Kilobytes are summed per drive and then turned into bytes: C: gives 1 + 2 = 3 KB, or 3072
    // bytes. D: gives -10 + 3 = -7, which becomes 0 but keeps its key; raising each cost to zero
    // before adding would wrongly give 3 KB. The entry without a folder and the null entry add
    // nothing.
    EXPECT_EQ(GetDiskCostByDrive(costs), (DiskCostByDrive{{L"C:\\", 3 * 1024},
                                                          {L"D:\\", 0},
                                                          {L"E:\\", 5 * 1024},
                                                          {L"\\\\s", 4 * 1024},
                                                          {L"\\\\o", 8 * 1024}}));
    EXPECT_TRUE(GetDiskCostByDrive({}).empty());
}

// The disk coster keeps a cost of a damaged seed at the largest 64-bit number of kilobytes, so
// that no disk fits it; in bytes it must stay beyond every disk, never wrap to a small need.
TEST(DiskCostByDriveTest, HugeCostsSaturateInsteadOfWrapping) {
    const auto cost = [](const wchar_t* folder, std::int64_t kilobytes) {
        auto info = std::make_shared<DiskCostInfo>();
        info->folder = std::make_shared<std::wstring>(folder);
        info->size = kilobytes;
        return info;
    };
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    // C: overflows only when converted to bytes, whereas for E: the sum of kilobytes already
    // exceeds the signed range, so the addition needs its own guard. For D:, kLargest / 1024 is
    // 2^53 - 1, and twice that in bytes is 2^64 - 2048, which still fits and must come out exact.
    const std::list<std::shared_ptr<DiskCostInfo>> costs = {
        cost(L"C:\\a", kLargest),                                      // saturated by the coster
        cost(L"D:\\a", kLargest / 1024), cost(L"D:\\b", kLargest / 1024),  // beyond signed, within unsigned
        cost(L"E:\\a", kLargest), cost(L"E:\\b", kLargest),             // beyond both
        cost(L"F:\\a", kLargest), cost(L"F:\\b", -kLargest),            // cancels out
    };
    // The cast comes before the multiplications so that the expected value is computed in unsigned
    // arithmetic; as a signed product it would overflow.
    EXPECT_EQ(GetDiskCostByDrive(costs), (DiskCostByDrive{{L"C:\\", kAll},
                                                          {L"D:\\", 2 * static_cast<std::uint64_t>(kLargest / 1024) * 1024},
                                                          {L"E:\\", kAll},
                                                          {L"F:\\", 0}}));
}

TEST(PropertyMarkersTest, MarkersOfSetPropertiesAreReplaced) {
    auto properties = std::make_shared<BasicPropertyBank>();
    properties->setValue(L"Dir", L"C:\\Apps");
    properties->setValue(L"Empty", L"");
    // Blanks inside the brackets count as part of the name, so "[ Dir ]" does not match Dir.
    // Markers of empty or unset properties stay in the text as written, and in "[[Dir]]" the inner
    // marker is not picked out.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"in [Dir] now", L"in C:\\Apps now"},
        {L"[Dir] and [Dir]", L"C:\\Apps and C:\\Apps"},
        {L"[ Dir ] stays", L"[ Dir ] stays"},
        {L"[Empty][Unset]", L"[Empty][Unset]"},
        {L"open [Dir", L"open [Dir"},
        {L"no markers", L"no markers"},
        {L"[[Dir]]", L"[[Dir]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // ResolvePropertyMarkers changes its argument in place, so each case works on a copy.
        std::wstring text = c.text;
        ResolvePropertyMarkers(text, properties);
        EXPECT_EQ(text, c.expected);
    }
}

// A value is text: markers inside a substituted value are never resolved, so a page argument
// cannot be made to show another property in place of the marker it named.
TEST(PropertyMarkersTest, SubstitutedValuesAreNotScannedForMarkers) {
    auto properties = std::make_shared<BasicPropertyBank>();
    properties->setValue(L"Name", L"[Secret]");
    properties->setValue(L"Secret", L"s3cret");
    // The value contains its own marker: resolving the result again would give xx[A], then xxx[A],
    // and never finish.
    properties->setValue(L"A", L"x[A]");
    // In the first case the left "[Secret]" comes from Name's value and stays, while the one
    // written in the text becomes s3cret. The last case puts the two markers in the opposite
    // order.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"[Name] / [Secret]", L"[Secret] / s3cret"},
        {L"[A][A]", L"x[A]x[A]"},
        {L"[Secret] [Name]", L"s3cret [Secret]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        std::wstring text = c.text;
        ResolvePropertyMarkers(text, properties);
        EXPECT_EQ(text, c.expected);
    }
}

using UIContextDeathTest = UIContextTest;

// Unlike an unset folder property, which gives a result that tests false, a null product context
// ends the process. EXPECT_DEATH runs the call in a child process and looks for "productContext"
// in its error output.
TEST_F(UIContextDeathTest, AMissingProductContextIsFatal) {
    EXPECT_DEATH((void)BuildUIContext(nullptr, attributes, nullptr, L"DlgDir", declarations, resolver, throwaway),
                 "productContext");
}

}  // namespace
