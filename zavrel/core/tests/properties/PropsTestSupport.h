// PropsTestSupport.h — helpers for the property and UI text tests: the installer log captured
// in a file below a temporary system root, and a small install model built through the model
// classes' setters.
#pragma once

#include "seed/PropertyDeclarationRef.h"
#include "seed/RequiredDUData.h"
#include <TempSystemRoot.h>

#include <zavrel/core/model/DUMapIndex.h>
#include "model/DeploymentUnit.h"
#include "model/Feature.h"
#include "model/Instance.h"
#include "model/Product.h"
#include "model/impl/PropertyDeclaration.h"
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/seed/IPropertyDeclarationRef.h>
#include <zavrel/core/model/IRequiredDUData.h>

#include <zavrel/shared/InstallLog.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace propstest {

/// Points the installer log at a fresh file (Trace level) for the object's lifetime.
class CapturedLog {
public:
    CapturedLog() {
        InstallLog::close();
        std::filesystem::create_directories(root_.path() / "drives/c/logs");
        InstallLog::AddFileLogTarget(L"C:\\logs\\props.log", false, L"C:\\logs\\", InstallLog::LogLevel::Trace);
        clear();
    }
    ~CapturedLog() { InstallLog::close(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    /// Everything logged since construction or the last clear.
    std::string text() const {
        const std::string all = testsupport::readFile(logFile());
        return offset_ <= all.size() ? all.substr(offset_) : all;
    }
    /// How often a fragment occurs in the log.
    int count(const std::string& fragment) const {
        const std::string all = text();
        int n = 0;
        for (std::size_t at = all.find(fragment); at != std::string::npos; at = all.find(fragment, at + 1)) ++n;
        return n;
    }
    bool has(const std::string& fragment) const { return count(fragment) > 0; }
    /// Forgets what was logged so far.
    void clear() { offset_ = testsupport::readFile(logFile()).size(); }
    const std::filesystem::path& root() const { return root_.path(); }

private:
    std::filesystem::path logFile() const { return root_.path() / "drives/c/logs/props.log"; }

    testsupport::TempSystemRoot root_;
    std::size_t offset_ = 0;
};

/// For death tests: the installer log goes to standard error, where the death test looks.
inline void LogToStandardError() {
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);
}

inline InstallModel::SeedText text(const wchar_t* value) {
    return value ? std::make_shared<const std::wstring>(value) : nullptr;
}

/// One property declaration; absent texts are null.
struct Decl {
    const wchar_t* id;
    const wchar_t* hidden = nullptr;
    const wchar_t* isMutable = nullptr;
    const wchar_t* description = nullptr;
    const wchar_t* defaultValue = nullptr;
};

inline std::shared_ptr<InstallModel::IPropertyDeclaration> MakeDeclaration(const Decl& d) {
    return std::make_shared<InstallModel::PropertyDeclaration>(
        InstallModel::PropertyDeclaration::Fields{.id = text(d.id),
                                                  .hidden = text(d.hidden),
                                                  .isMutable = text(d.isMutable),
                                                  .description = text(d.description),
                                                  .defaultValue = text(d.defaultValue)});
}

inline std::shared_ptr<InstallModel::IPropertyDeclarationRef> MakeDeclarationRef(const Decl& d) {
    return std::make_shared<InstallModel::PropertyDeclarationRef>(
        InstallModel::PropertyDeclarationRef::Fields{.id = text(d.id),
                                                     .hidden = text(d.hidden),
                                                     .isMutable = text(d.isMutable),
                                                     .description = text(d.description),
                                                     .defaultValue = text(d.defaultValue)});
}

inline std::shared_ptr<InstallModel::DeploymentUnit> MakeDU(const std::wstring& idText, const std::vector<Decl>& decls,
                                                            const std::vector<std::wstring>& requiredRefs = {}) {
    auto du = std::make_shared<InstallModel::DeploymentUnit>();
    const RevisionedID id(idText);
    du->setId(id);
    du->setRevision(id.Revision());
    InstallModel::PropertyDeclarationList declarations;
    for (const Decl& d : decls) declarations.push_back(MakeDeclaration(d));
    du->setIAFData(std::make_shared<const InstallModel::IAFData>(
        InstallModel::IAFData{.propertyDeclarations = std::move(declarations)}));
    auto required = std::make_shared<InstallModel::RequiredDUList>();
    for (const std::wstring& ref : requiredRefs) required->push_back(std::make_shared<InstallModel::RequiredDUData>(RefID(ref), false));
    du->setRequiredDUs(required);
    return du;
}

/// The fixture's model:
///   product "prod": declares ProductOnly (default "p"), Both, Secret (hidden "yes");
///                   restates alpha's Port (isMutable "yes", no description) and InstallDir
///                   (hidden "true", no description) through propertyDeclarationRefs
///   root feature with instance "main": alpha (object model 32) and beta (default nu)
///   alpha-4.0-core-32,1   requires beta; declares InstallDir (default C:\A, a description),
///                         Shared, Both, Port (isMutable "no", default 80), Flags (hidden
///                         "Yes", isMutable "no"), Odd (isMutable "maybe")
///   beta-4.0-core-nu,2    declares Shared, Beta (default "b")
///   gamma-4.0-core-64,1   outside the feature tree; declares Gamma
struct ModelFixture {
    std::shared_ptr<InstallModel::Product> product = std::make_shared<InstallModel::Product>();
    std::shared_ptr<InstallModel::DUMapIndex> index = std::make_shared<InstallModel::DUMapIndex>();

    ModelFixture() {
        using namespace InstallModel;
        index->addDU(MakeDU(L"alpha-4.0-core-32,1",
                            {{L"InstallDir", nullptr, nullptr, L"#alpha.dir#", L"C:\\A"},
                             {L"Shared"},
                             {L"Both"},
                             {L"Port", nullptr, L"no", nullptr, L"80"},
                             {L"Flags", L"Yes", L"no"},
                             {L"Odd", nullptr, L"maybe"}},
                            {L"beta-4.0-core"}));
        index->addDU(MakeDU(L"beta-4.0-core-nu,2", {{L"Shared"}, {L"Beta", nullptr, nullptr, nullptr, L"b"}}));
        index->addDU(MakeDU(L"gamma-4.0-core-64,1", {{L"Gamma"}}));

        auto instance = std::make_shared<Instance>();
        instance->setId(L"main");
        instance->setDeploymentUnitRefs({RefID(L"alpha-4.0-core"), RefID(L"beta-4.0-core")});
        instance->addDeploymentUnitRefObjectModel(RefID(L"alpha-4.0-core"), L"32", L"nu");
        instance->addDeploymentUnitRefObjectModel(RefID(L"beta-4.0-core"), L"", L"nu");
        auto root = std::make_shared<Feature>();
        root->setId(L"root");
        root->setInstance(instance);

        auto declarations = std::make_shared<PropertyDeclarationList>();
        declarations->push_back(MakeDeclaration({L"ProductOnly", nullptr, nullptr, nullptr, L"p"}));
        declarations->push_back(MakeDeclaration({L"Both"}));
        declarations->push_back(MakeDeclaration({L"Secret", L"yes"}));
        auto refs = std::make_shared<PropertyDeclarationRefList>();
        refs->push_back(MakeDeclarationRef({L"alpha-4.0-core$Port", nullptr, L"yes"}));
        refs->push_back(MakeDeclarationRef({L"alpha-4.0-core$InstallDir", L"true"}));

        product->setId(RevisionedID(ResolvedID(L"prod-4.0-core-nu"), L"1"));
        product->setPropertyDeclarations(declarations);
        product->setPropertyDeclarationRefs(refs);
        product->setRootFeature(root);
    }
};

}  // namespace propstest
