// UILayerFactoryTest.cpp — which UI layer and lifecycle a run gets for silent, old-style,
// new-style and "wxLib" products, and the legacy lifecycle's progress pages, each in a UI
// session of its own.
#include "uilayer/WxRoadTestSupport.h"

#include "uilayer/LegacyUILifecycle.h"
#include "uilayer/wxUILifecycle.h"

#include <zavrel/core/progress/IProgressMonitor.h>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

using namespace wxroad;
using Lines = std::vector<std::string>;

namespace {

/// The class name of an object's dynamic type, without its namespaces.
template <typename T>
std::string KindOf(const T& object) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    std::string text = status == 0 ? name : typeid(object).name();
    std::free(name);
    const auto colon = text.rfind("::");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

std::string Page(const std::string& id, const std::string& type) {
    return "<dialogDeclaration2 id=\"" + id + "\"><source name=\"WxPages.dll\" type=\"" + type +
           "\"><execute entryPoint=\"Page\"/></source><output/></dialogDeclaration2>";
}

class UILayerFactoryTest : public WxRoadMachine {};

TEST_F(UILayerFactoryTest, FactoriesChooseByProductKindAndRunKind) {
    struct Case {
        const char* name;
        std::string pages;  // new-style declarations
        bool newDialogs;
        bool silent;
        const char* layer;      // for product sequence 1
        const char* lifecycle;  // and the lifecycle's
    };
    const std::vector<Case> cases = {
        {"silent wx product", Page("GetUIController", "wxLib"), true, true, "SilentUILayer", "LegacyUILifecycle"},
        {"interactive new-style product", Page("Welcome", "sharedlib"), true, false, "MFCUILayer",
         "LegacyUILifecycle"},
        {"interactive wx product in any letter case", Page("GetUIController", "WxLIB") + Page("Welcome", "sharedlib"),
         true, false, "MFCUILayer", "wxUILifecycle"},
        {"only the first declaration counts", Page("Aardvark", "sharedlib") + Page("GetUIController", "wxLib"), true,
         false, "MFCUILayer", "LegacyUILifecycle"},
        {"interactive old-style product", "", false, false, "LegacyUILayer", "LegacyUILifecycle"},
        {"silent old-style product", "", false, true, "LegacyUILayer", "LegacyUILifecycle"},
        // A product without any declarations: the new-dialogs flag is false.
        {"no declarations", "", false, false, "LegacyUILayer", "LegacyUILifecycle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        declare("<declarations>" + c.pages + "</declarations>");
        const auto layer = SelectUILayer(c.newDialogs, Arguments(), c.silent);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(KindOf(*layer), c.layer);
        const auto lifecycle = CreateUILifecycle(c.silent, c.newDialogs, pageDeclarations);
        ASSERT_NE(lifecycle, nullptr);
        EXPECT_EQ(KindOf(*lifecycle), c.lifecycle);
        if (const auto* legacy = dynamic_cast<const LegacyUILifecycle*>(lifecycle.get())) {
            EXPECT_EQ(legacy->silent(), c.silent);
            EXPECT_EQ(legacy->newDialogs(), c.newDialogs);
            // Its layers are of the kind product sequence 1 got.
            EXPECT_EQ(KindOf(*lifecycle->CreateUILayer(Arguments())), c.layer);
            EXPECT_EQ(KindOf(*lifecycle->CreateUILayer3(Arguments())), c.layer);
        } else {
            EXPECT_EQ(KindOf(*lifecycle->CreateUILayer(Arguments())), "wxUILayerSeq2");
            EXPECT_EQ(KindOf(*lifecycle->CreateUILayer3(Arguments())), "wxUILayerSeq3");
            EXPECT_EQ(KindOf(*lifecycle->CreateProgressMonitor(ProgressMonitorArguments())), "DoNothingProgressMonitor");
        }
    }
    EXPECT_FALSE(DeclaresWxLibDialog(nullptr));
}

TEST_F(UILayerFactoryTest, LegacyLifecycleOpensEachProgressPageInASessionOfItsOwn) {
    declare("<declarations>" + Page("Welcome", "sharedlib") + "</declarations>");
    const auto lifecycle = CreateUILifecycle(false, true, pageDeclarations);
    ASSERT_NE(dynamic_cast<LegacyUILifecycle*>(lifecycle.get()), nullptr);
    const auto preparation = OpenPreparationProgress(*lifecycle, L"C:\\Zavrel\\", *bank, texts);
    ASSERT_NE(preparation, nullptr);
    EXPECT_EQ(entries(), (Lines{"GetProgressMonitor style=1 Preparing|C:\\ui\\res\\|billboard.bmp|Cancel!|Stop?|"
                                "Really stop?|Resume|Exit",
                                "beginTask Please wait 100"}));

    // The install's page opens while the preparation's is still up: the earlier page goes
    // only after the new session has started.
    const auto install = OpenInstallProgress(*lifecycle, L"C:\\Zavrel\\", *bank, texts);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(entries(), (Lines{"GetProgressMonitor style=0 Tally Setup|C:\\ui\\res\\|billboard.bmp|Cancel!|Stop?|"
                                "Really stop?|Resume|Exit",
                                "done "}));
    install->beginTask(L"Installing", 100);
    lifecycle->StopProgressMonitor();
    EXPECT_EQ(entries(), (Lines{"beginTask Installing 100", "done "}));
    lifecycle->CloseProgressMonitor();  // nothing left to close
    EXPECT_TRUE(entries().empty());
}

}  // namespace
