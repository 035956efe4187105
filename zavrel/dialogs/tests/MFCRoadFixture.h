// MFCRoadFixture.h — a page library on the engine's MFC page road: the built library copied into
// the UI binary folder, the test's declarations read, the scripted user installed and the
// engine's MFC UI layer started; pages are shown by their dialog reference ids.
#pragma once

#include "uilayer/MFCUILayer.h"
#include "uilayer/PageRoadTestSupport.h"

#include <platform/ScriptedUser.h>

#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace pageroad {

class MFCRoadFixture : public ::testing::Test {
protected:
    /// `library` is the built file ("libFrollin.so"); `declarations` the seed text of the pages.
    MFCRoadFixture(const char* library, const char* declarations) {
        std::filesystem::copy_file(testprograms::buildFolder() / library,
                                   PageRoadMachine::hostFolder(headlessui::kBinaryFolder) / library,
                                   std::filesystem::copy_options::overwrite_existing);
        machine.declare(declarations);
        user.install();
        layer = std::make_shared<MFCUILayer>(machine.dialogDeclarations, machine.validatorDeclarations,
                                             machine.resolver(), machine.bank(), nullptr);
        layer->Start();
    }
    ~MFCRoadFixture() override {
        layer->Stop();
        user.uninstall();
    }

    DialogResult Show(const std::string& id, bool goingBack = false) {
        return layer->ShowDialogRef2(machine.context(), PageRoadMachine::Ref("<dialogRef2 id=\"" + id + "\"/>"),
                                     goingBack);
    }
    /// A value the page wrote, or "<none>" when it wrote none.
    static std::wstring Value(const DialogResult& result, const std::wstring& id) {
        return result.values ? result.values->getValue(id) : L"<none>";
    }

    PageRoadMachine machine;
    platform::ui::ScriptedUser user;
    std::shared_ptr<MFCUILayer> layer;
};

}  // namespace pageroad
