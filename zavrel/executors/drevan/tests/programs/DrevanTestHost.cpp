// DrevanTestHost.cpp — a host program as a product would have one: it loads the Perl executor
// library at run time, registers its factory for "perl" in the engine's executor registry and
// runs one Perl action with the engine's own action context.
//
// Usage: drevan_test_host <Drevan library (host path)> <engine folder> <script> <entry point>
// Prints "result: <n>" and "property <id>: <value>" for each property of the bank, in UTF-8;
// exit code 0 when the action ran, 2 when the library or its factory was not found.
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/ArgProviders.h>

#include <platform/SharedLibrary.h>
#include <zavrel/shared/StringConversion.h>

#include <cstdio>
#include <string>

namespace {

class PlainResolver final : public IPropertyResolver {
public:
    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override { return id; }
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return id; }
    bool IsDeclared(const std::wstring&, const std::wstring&) override { return true; }
};

class PerlAction final : public IActionExecuteData {
public:
    PerlAction(std::wstring script, std::wstring entryPoint) : script_(std::move(script)), entryPoint_(std::move(entryPoint)) {}
    std::shared_ptr<std::wstring> GetActionId() override { return std::make_shared<std::wstring>(L"HostAction"); }
    std::shared_ptr<std::wstring> GetSourceType() override { return std::make_shared<std::wstring>(L"perl"); }
    std::shared_ptr<std::wstring> GetSourceName() override { return std::make_shared<std::wstring>(script_); }
    std::shared_ptr<std::wstring> GetEntryPoint() override { return std::make_shared<std::wstring>(entryPoint_); }
    std::shared_ptr<std::wstring> GetObjectModel() override { return std::make_shared<std::wstring>(L"nu"); }

private:
    std::wstring script_;
    std::wstring entryPoint_;
};

using GetDrevanFunction = std::shared_ptr<IActionExecutor> (*)(const std::wstring&);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: drevan_test_host <library> <engine folder> <script> <entry point>\n");
        return 2;
    }
    std::uint32_t error = 0;
    platform::SharedLibrary library = platform::SharedLibrary::loadHostFile(argv[1], error);
    const auto getDrevan =
        library.loaded() ? reinterpret_cast<GetDrevanFunction>(library.findFunction("GetDrevan", error)) : nullptr;
    if (getDrevan == nullptr) {
        std::fprintf(stderr, "no GetDrevan in %s (error %u)\n", argv[1], static_cast<unsigned>(error));
        return 2;
    }
    library.keepLoaded();

    const std::wstring engineFolder = PocoWrapper::toWide(argv[2]);
    ActionExecutorRegistry::SetNativeExecutorFactory([](const std::wstring&) { return nullptr; });
    ActionExecutorRegistry::SetExecutorFactory(L"perl", [getDrevan](const std::wstring& folder) { return getDrevan(folder); });

    const auto bank = std::make_shared<BasicPropertyBank>();
    bank->setValue(L"$zavrel$folder", engineFolder);
    bank->setValue(L"Greeting", L"h\u00e9llo \U0001F600");
    const auto context = CreateDefaultActionContext(
        bank, CreateSequenceExecutorArgProvider(CreateMapArgProvider({{L"text", L"[Greeting]"}}), ContextType::ActionContext),
        InstallLogLogger::GetInstallLogLogger(), std::make_shared<PlainResolver>(), L"$$product", nullptr);
    const std::int32_t result =
        ExecuteAction(context, std::make_shared<PerlAction>(PocoWrapper::toWide(argv[3]), PocoWrapper::toWide(argv[4])));
    std::printf("result: %d\n", result);
    const auto ids = bank->getPropertyIds();
    for (const auto& id : *ids)
        std::printf("property %s: %s\n", PocoWrapper::toNarrow(id).c_str(), PocoWrapper::toNarrow(bank->getValue(id)).c_str());
    return 0;
}
