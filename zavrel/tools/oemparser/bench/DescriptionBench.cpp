// DescriptionBench.cpp — reading an OEM description with 1,000 replacements beside a bare
// Xerces-C parse of the same file, and the product seed transforms of one delta (load, seven
// transforms, save) beside one load and save of the same seed.
#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemDeltaParser.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/ProductSeedTransforms.h>
#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <platform/HostPath.h>

#include <SourceTree.h>
#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <xercesc/dom/DOM.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace xercesc;

// Raises the console level to errors for the run, so that informational lines from the tool are
// neither printed nor timed; the destructor sets the level to "info" whatever it was before.
struct BenchRoot : testsupport::TempSystemRoot {
    BenchRoot() {
        setConsoleLogLevel(L"error");
        std::error_code ignored;
        fs::create_directories(platform::toHostPath(std::wstring(L"C:\\")), ignored);
    }
    ~BenchRoot() { setConsoleLogLevel(L"info"); }
    bool ok() const { return !path().empty(); }
};

const wchar_t kDescriptionPath[] = L"C:\\oem.xml";
const wchar_t kSeedPath[] = L"C:\\product.seed.xml";
const wchar_t kSeedOutputPath[] = L"C:\\product.seed.out.xml";
// A multiple of four, so the four element kinds written in turn get 250 entries each.
// BM_ParseDescription derives its expected string count from this number, so a new value should
// stay divisible by four.
constexpr int kReplacements = 1000;

// A description whose product clone holds `kReplacements` replacements: strings in two languages,
// property defaults, removed features and dialogs in turn.
void writeDescription() {
    // Binary mode keeps the line ends as written on any host. The stream closes when the function
    // returns, so the file is complete before a benchmark reads it.
    std::ofstream out(platform::toHostPath(std::wstring(kDescriptionPath)), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<oem name=\"Acme\">\n"
           "  <cloneProduct sourceId=\"quenex.reports-4.0-core-nu\">\n"
           "    <languageIncludeList value=\"en;de;fr\"/>\n";
    for (int i = 0; i < kReplacements; ++i) {
        // The remainder picks the kind: i = 0, 4, 8 give strings, 1, 5, 9 properties, 2, 6, 10
        // features and the rest dialogs. Using i in the ids keeps them unique.
        switch (i % 4) {
        case 0: out << "    <replaceString id=\"text." << i << "\" lang=\"en;de\" value=\"Acme's text " << i << "\"/>\n"; break;
        case 1: out << "    <replaceProperty id=\"Property" << i << "\" defaultValue=\"value " << i << "\"/>\n"; break;
        case 2: out << "    <removeFeature id=\"feature." << i << "\"/>\n"; break;
        default: out << "    <removeDialog id=\"Dialog" << i << "\"/>\n"; break;
        }
    }
    out << "  </cloneProduct>\n</oem>\n";
}

void BM_ParseDescription(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeDescription();
    for (auto _ : state) {
        const auto [product, patch] = OemParser::OemDeltaParser::parse(kDescriptionPath);
        // Each replaceString names two languages and counts once per language: 1000 / 4 = 250
        // elements, times 2 is 500, which is kReplacements / 2. The check keeps a rejected
        // description from being timed as a quick parse, and the null test must come first because
        // the list is reached through the product.
        if (!product || product->getReplaceTranslationStrings()->size() != kReplacements / 2)
            return state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(product.get());
    }
}

// The same file parsed into a DOM document by Xerces-C alone, with the same parser settings as
// the tool's load, and released.
void BM_BareXercesParseDescription(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeDescription();
    (void)OemParser::OemStrings();
    // Converted once, outside the timed loop. The string must outlive the loop, since parseURI
    // gets a raw pointer into its buffer.
    const std::u16string input = OemParser::ToUtf16(platform::toHostPath(std::wstring(kDescriptionPath)).wstring());
    // "LS" is the DOM feature name for Load and Save; the registry answers with an implementation
    // that can create such parsers. The library owns that object, so it is not released here.
    const XMLCh ls[] = {u'L', u'S', 0};
    auto* implementation = DOMImplementationRegistry::getDOMImplementation(ls);
    for (auto _ : state) {
        DOMLSParser* parser = implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        // With this setting the caller owns the parsed document. Without it the document would go
        // away with parser->release(), and the reads after that would use freed memory.
        parser->getDomConfig()->setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);
        parser->getDomConfig()->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
        DOMDocument* document = parser->parseURI(reinterpret_cast<const XMLCh*>(input.c_str()));
        parser->release();
        if (document == nullptr || document->getDocumentElement() == nullptr) return state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document->getDocumentElement());
        // Pairs with the adopted document above; without it the loop would keep one more tree in
        // memory per iteration.
        document->release();
    }
}

void copySampleSeed() {
    // This overload of copy_file throws on failure, so a missing sample ends the run with an
    // exception instead of a skipped benchmark.
    fs::copy_file(testsupport::samplePackageFolder() / "dunit/quenex.reports-4.0-core-nu/product.seed.xml",
                  platform::toHostPath(std::wstring(kSeedPath)), fs::copy_options::overwrite_existing);
}

void BM_ProductSeedTransforms(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    copySampleSeed();
    using namespace OemParser;
    for (auto _ : state) {
        // Loaded anew in each iteration because the transforms rewrite the tree in place; a second
        // pass over the same tree would find the ids already replaced or removed.
        auto document = loadDomDocument(kSeedPath);
        if (!document) return state.SkipWithError("load failed");
        // The transforms are built inside the loop, so their construction and the filling of their
        // id lists belong to the measured time.
        CloneProductTransform clone(ResolvedID(L"quenex.reports-4.0-core-nu"), ResolvedID(L"product.acme-4.0-core-nu"));
        RemoveDialogRefTransform dialogs;
        dialogs.addId(L"Welcome");
        RemovePrerequisiteTransform prerequisites;
        prerequisites.addId(L"os.64bit");
        ReplacePropertyDefaultTransform defaults;
        defaults.addPropertyDefault(L"ServerPort", L"7400");
        defaults.addPropertyDefault(L"AcmeEdition", L"gold");
        ReplaceInstallDirPropTransform installDir(L"Acme Reports");
        RemoveFeatureTransform features;
        features.addId(L"reports.samples");
        // Pointers to the common base let one loop run the different classes in list order, the
        // clone first. The list does not own them; they live on the stack until the iteration
        // ends.
        for (ITransform* transform : std::initializer_list<ITransform*>{&clone, &dialogs, &prerequisites, &defaults,
                                                                        &installDir, &features})
            transform->apply(document.get());
        // ITransform::apply returns nothing, so the ids still pending in the feature removal serve
        // as the check that the work was done. The document is saved only when none are left.
        if (!features.pendingIds().empty() || !saveDomDocument(document.get(), kSeedOutputPath))
            return state.SkipWithError("transform failed");
        benchmark::ClobberMemory();
    }
}

// The baseline for BM_ProductSeedTransforms: same seed, same load and save, nothing between them.
// The difference between the two times is the cost of building and applying the transforms.
void BM_LoadSaveProductSeed(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    copySampleSeed();
    for (auto _ : state) {
        auto document = OemParser::loadDomDocument(kSeedPath);
        if (!document || !OemParser::saveDomDocument(document.get(), kSeedOutputPath))
            return state.SkipWithError("load or save failed");
        benchmark::ClobberMemory();
    }
}

}  // namespace

// The library runs benchmarks in the order they are registered, so each baseline is reported just
// before the run it is compared with.
BENCHMARK(BM_BareXercesParseDescription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDescription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSaveProductSeed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductSeedTransforms)->Unit(benchmark::kMicrosecond);
