// TransformerBench.cpp — renaming the DU references of a large seed through the transform
// framework (load, apply, save) beside a bare Xerces-C parse and serialise of the same file with
// the same parser and writer settings, to show what the framework adds.
#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/RenameDeploymentUnitTransform.h>
#include <zavrel/tools/oemparser/XmlText.h>

#include <platform/HostPath.h>
#include <platform/SystemRoot.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace xercesc;

// A throw-away system root for one benchmark.
struct BenchRoot : testsupport::TempSystemRoot {
    // The benchmarks take an empty path as a missing root and skip with an error before writing
    // anything.
    bool ok() const { return !path().empty(); }
};

// Input and output are separate files, so each iteration reads the seed exactly as writeSeed left
// it, not the result of the previous save.
const wchar_t kSeedPath[] = L"C:\\seed.xml";
const wchar_t kOutputPath[] = L"C:\\seed.out.xml";

// A DU seed with `units` action elements, each requiring three DUs; every fourth one is renamed.
void writeSeed(int units) {
    std::ofstream out(platform::toHostPath(std::wstring(kSeedPath)), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<seed>\n";
    for (int i = 0; i < units; ++i) {
        // The ids cycle through du0 to du3 while the revision carries i, so ids repeat but
        // revisions stay distinct.
        out << "  <deploymentUnit id=\"du" << i % 4 << "-4.0-core-32\" revision=\"4.0.1." << i << "\">\n";
        // The three references start at the unit's own number and wrap at four: i = 2 gives du2,
        // du3, du0. In four units du0 is referenced 3 times out of 12, so 200 units hold 600
        // references, 150 of them to du0.
        for (int r = 0; r < 3; ++r)
            out << "    <requiredDeploymentUnit ref=\"du" << (i + r) % 4 << "-4.0-core\"/>\n";
        out << "    <property name=\"p" << i << "\" value=\"some value text " << i << "\"/>\n  </deploymentUnit>\n";
    }
    out << "</seed>\n";
}

void BM_TransformSeed(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeSeed(static_cast<int>(state.range(0)));
    // Built once and reused, so only its application is timed. The document is loaded anew in each
    // iteration, which gives the transform the old references to find again.
    OemParser::RenameDeploymentUnitTransform transform;
    transform.addRename(RefID(L"du0-4.0-core"), RefID(L"oem0-4.0-core"));
    for (auto _ : state) {
        auto document = OemParser::loadDomDocument(kSeedPath);
        if (!document) return state.SkipWithError("load failed");
        // The call goes through ISeedTransform, whose apply tells whether anything changed.
        const bool changed = static_cast<OemParser::ISeedTransform&>(transform).apply(document.get());
        // An unchanged document counts as a failure: the seed always holds du0 references, so
        // false would mean that the rename no longer matches what writeSeed produces, and the
        // timing would be meaningless.
        if (!changed || !OemParser::saveDomDocument(document.get(), kOutputPath))
            return state.SkipWithError("transform failed");
        benchmark::ClobberMemory();
    }
}

// The framework's load and save alone, without a transform between them.
void BM_LoadSaveSeed(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeSeed(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto document = OemParser::loadDomDocument(kSeedPath);
        if (!document || !OemParser::saveDomDocument(document.get(), kOutputPath))
            return state.SkipWithError("load or save failed");
        benchmark::ClobberMemory();
    }
}

// Does by hand what a load and save need from Xerces-C, with a new parser and a new writer in each
// iteration. Compared with BM_LoadSaveSeed, it shows the share of the time that the framework's
// own code takes.
void BM_BareXercesParseSerialise(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeSeed(static_cast<int>(state.range(0)));
    (void)OemParser::OemStrings();  // the XML library, initialised as the framework does
    const std::u16string input = OemParser::ToUtf16(platform::toHostPath(std::wstring(kSeedPath)).wstring());
    const std::u16string output = OemParser::ToUtf16(platform::toHostPath(std::wstring(kOutputPath)).wstring());
    const XMLCh ls[] = {u'L', u'S', 0};
    auto* implementation = DOMImplementationRegistry::getDOMImplementation(ls);
    for (auto _ : state) {
        DOMLSParser* parser = implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        // Hands the document to the caller, so it survives the release of the parser below and can
        // still be written.
        parser->getDomConfig()->setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);
        parser->getDomConfig()->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
        DOMDocument* document = parser->parseURI(reinterpret_cast<const XMLCh*>(input.c_str()));
        parser->release();
        if (document == nullptr) return state.SkipWithError("parse failed");
        DOMLSSerializer* writer = implementation->createLSSerializer();
        writer->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        // The target opens the output file here and closes it in its destructor at the end of the
        // iteration, so opening and closing are timed too.
        LocalFileFormatTarget target(reinterpret_cast<const XMLCh*>(output.c_str()));
        DOMLSOutput* out = implementation->createLSOutput();
        // The output object only keeps a pointer to the target, so the target must stay alive
        // until the write is done and is still deleted by its own scope.
        out->setByteStream(&target);
        // The result is kept rather than tested at once, so that the writer, the output and the
        // document are released on the failure path as well.
        const bool written = writer->write(document, out);
        // Pushes buffered bytes to the file, so the cost of writing them falls inside the measured
        // iteration.
        target.flush();
        out->release();
        writer->release();
        document->release();
        if (!written) return state.SkipWithError("serialise failed");
        benchmark::ClobberMemory();
    }
}

}  // namespace

// The argument is the number of units passed to writeSeed: 200 gives 600 references, 5000 gives
// 15000. All three benchmarks use the same two sizes, so their rows can be compared directly.
BENCHMARK(BM_BareXercesParseSerialise)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSaveSeed)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformSeed)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
