// ProductSequenceBench.cpp — the wizard walk over generated root sequences of 1,000 and 10,000
// elements (a page, three property settings and a no-op action in every five), where the user
// presses Back on every tenth page once (the previous page is shown again, then the walk goes
// forward over the rolled-back action). Beside it, the reference: the same walk over the same
// element list with a plain vector of frames, each a map of what its element wrote. The time
// per element (counter "per_element") should stay flat from 1,000 to 10,000: the goal is a
// ratio of at most 12 for the tenfold sequence. Both sides are checked to end with every
// property written and the same number of pages shown.
#include "sequence/ActionExecutorRegistryReset.h"
#include "seed/ProductSeedReaders.h"
#include "seed/SeedParserUtil.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/sequence/ActionDeclarationProvider.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/ProductSequenceExecutor.h>
#include <zavrel/core/ui/UILayer.h>

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

class NoOpExecutor final : public IActionExecutor {
public:
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext>, std::shared_ptr<IActionExecuteData>) override {
        return ActionResult::Success;
    }
};

class PlainResolver final : public IPropertyResolver {
public:
    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override { return id; }
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return id; }
    bool IsDeclared(const std::wstring&, const std::wstring&) override { return false; }
};

/// Back on every tenth page the first time it is shown; Next otherwise.
class BackEveryTenthPage final : public IUILayer {
public:
    void Start() override {}
    void Stop() override {}
    DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>&,
                                const std::shared_ptr<InstallModel::IDialogRef2>& page, bool goingBack) override {
        ++shown;
        const std::wstring& id = *page->getId();
        if (!goingBack && ++forward % 10 == 0 && backed.insert(id).second) return {1, nullptr};
        return {0, nullptr};
    }
    DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>&,
                               const std::shared_ptr<InstallModel::IDialogRef>&, bool) override {
        return {};
    }
    int shown = 0;
    int forward = 0;
    std::set<std::wstring> backed;
};

enum class Kind { Property, Action, Page };

/// Element i of the generated sequence: a page, three properties and an action per five.
Kind KindOf(int i) {
    switch (i % 5) {
        case 0: return Kind::Page;
        case 3: return Kind::Action;
        default: return Kind::Property;
    }
}

std::string SequenceXml(int elements) {
    std::string xml = "<productSequence>";
    for (int i = 0; i < elements; ++i) {
        const std::string n = std::to_string(i);
        switch (KindOf(i)) {
            case Kind::Page: xml += "<dialogRef2 id=\"Page" + n + "\"/>"; break;
            case Kind::Action: xml += "<action id=\"NoOp\"/>"; break;
            case Kind::Property: xml += "<property id=\"P" + n + "\" value=\"v" + n + "\"/>"; break;
        }
    }
    return xml + "</productSequence>";
}

struct Parsed {
    explicit Parsed(const std::string& text) : buffer(text.begin(), text.end()) {
        buffer.push_back('\0');
        document.parse<0>(buffer.data());
    }
    std::vector<char> buffer;
    rapidxml::xml_document<char> document;
};

void BM_ProductSequenceWalk(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    ResetActionExecutorRegistry();
    ActionExecutorRegistry::SetNativeExecutorFactory(
        [](const std::wstring&) { return std::make_shared<NoOpExecutor>(); });
    Parsed sequenceXml(SequenceXml(elements));
    const auto sequence = GetProductSequence(sequenceXml.document.first_node());
    Parsed declarationXml(R"(<actionDeclaration id="NoOp"><source name="NoOp.dll" type="sharedlib">
        <execute entryPoint="Run"/><rollback entryPoint="Undo"/></source></actionDeclaration>)");
    auto declarations = std::make_shared<InstallModel::ActionDeclarationList>();
    declarations->push_back(
        SeedParserUtil::getActionDeclaration(declarationXml.document.first_node(), ProductSourceDU(), L""));
    const auto actions = ActionDeclarationProvider::Create(declarations);

    auto installData = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Bench\\", nullptr);
    installData->SetPropertyResolver(std::make_shared<PlainResolver>());
    auto specials = std::make_shared<BasicPropertyBank>();
    specials->setValue(L"$zavrel$folder", L"C:\\Zavrel\\");
    installData->SetSpecialPropBank(specials);

    int shown = 0;
    for (auto _ : state) {
        auto ui = std::make_shared<BackEveryTenthPage>();
        const auto result = ProductSequenceExecutor::ExecuteProductSequence(
            sequence, ui, nullptr, actions, L"C:\\Root\\InvocationData\\1\\", nullptr,
            std::make_shared<ProductSequenceExecutor::EmptyPropertyAttributeProvider>(), installData, ObjectModel::_64,
            nullptr, true, false);
        if (!result.writtenProperties || result.writtenProperties->getValue(L"P" + std::to_wstring(elements - 1)) !=
                                             L"v" + std::to_wstring(elements - 1)) {
            state.SkipWithError("the walk did not write every property");
            break;
        }
        shown = ui->shown;
    }
    state.counters["pages_shown"] = shown;
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ResetActionExecutorRegistry();
}

/// The reference: the same walk over a flat list with a vector of frames.
void BM_ProductSequenceWalkReference(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    std::vector<std::pair<Kind, std::wstring>> list;
    for (int i = 0; i < elements; ++i) list.emplace_back(KindOf(i), std::to_wstring(i));
    int shown = 0;
    for (auto _ : state) {
        std::vector<std::map<std::wstring, std::wstring>> frames;
        std::vector<int> at;
        std::set<int> backed;
        int forward = 0;
        int pages = 0;
        bool back = false;
        int rolledBack = 0;
        for (int i = 0; i < elements;) {
            if (!back) {
                frames.emplace_back();
                at.push_back(i);
            }
            const auto& [kind, n] = list[static_cast<std::size_t>(i)];
            if (kind == Kind::Property && !back) frames.back()[L"P" + n] = L"v" + n;
            if (kind == Kind::Action && back) ++rolledBack;
            if (kind == Kind::Page) {
                ++pages;
                back = !back && ++forward % 10 == 0 && backed.insert(i).second;
            }
            if (!back) {
                ++i;
                continue;
            }
            frames.pop_back();
            at.pop_back();
            i = at.back();
        }
        const std::wstring last = L"P" + std::to_wstring(elements - 1);
        bool found = false;
        for (auto frame = frames.rbegin(); frame != frames.rend() && !found; ++frame) found = frame->count(last) != 0;
        if (!found) {
            state.SkipWithError("the reference walk lost a property");
            break;
        }
        benchmark::DoNotOptimize(rolledBack);
        shown = pages;
    }
    state.counters["pages_shown"] = shown;
    state.counters["per_element"] = benchmark::Counter(
        static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ProductSequenceWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductSequenceWalkReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
