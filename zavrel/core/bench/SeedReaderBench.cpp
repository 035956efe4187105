// SeedReaderBench.cpp — the cost of reading a product sequence file and a DU seed through the
// seed readers, each measured beside a bare RapidXml parse of the same text.
//
// Both sides copy the text into a fresh buffer first (RapidXml parses in place) and parse it
// with the flags of the installer's loader; the reader then builds the model from the
// document (product sequences with their page and validator declarations; the DU model). The
// difference is the readers' overhead: attribute widening and the element objects.
#include "seed/DUSeedReaders.h"
#include "seed/ProductSeedReaders.h"
#include <zavrel/core/model/IAFData.h>
#include <zavrel/shared/XmlHelpers.h>

#include "GeneratedSeeds.h"

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/// Keeps freed memory in the process. Each iteration frees and re-allocates the parser's pools;
/// without this the allocator hands the top of the heap back to the system and every
/// iteration pays page faults that depend on the order of the benchmarks, not on the parse.
const bool kKeepFreedMemory = [] {
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    return true;
}();

// Elements written per generated root product sequence (see generateProductSequences).
constexpr int kElementsPerSequence = 15;

/// A productsequences.xml text of about `elements` elements: root product sequences, each
/// with a property setting, an action with arguments and an output, and a branch whose
/// conditional sequence (a condition tree) shows a page with an argument and a validator;
/// plus one page and one validator declaration.
std::string generateProductSequences(int elements) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSequences>\n";
    xml += "  <dialogDeclaration2 id=\"DlgPage\"><source name=\"LxDialogs.dll\" type=\"sharedlib\">"
           "<execute entryPoint=\"GetSharedDialog\"/></source><param name=\"title\"/></dialogDeclaration2>\n";
    xml += "  <validatorDeclaration id=\"PortFree\" severity=\"block\"><source name=\"Graxen.dll\" type=\"sharedlib\">"
           "<execute entryPoint=\"ValidatePort\"/></source></validatorDeclaration>\n";
    for (int i = 0; i < elements / kElementsPerSequence; ++i) {
        const std::string n = std::to_string(i);
        xml += "  <productSequence>\n"
               "    <property id=\"Step" + n + "\" value=\"value " + n + "\"/>\n"
               "    <action id=\"Detect" + n + "\" actionText=\"#detect#\">\n"
               "      <arg name=\"folder\" value=\"[InstallDir]\\sub" + n + "\"/><arg name=\"mode\" value=\"fast\"/>\n"
               "      <output id=\"result\" property=\"Result" + n + "\"/>\n"
               "    </action>\n"
               "    <branch><productSequence>\n"
               "      <condition><or><condition property=\"Mode\" value=\"new\"/>"
               "<condition property=\"Step" + n + "\" isset=\"true\"/></or></condition>\n"
               "      <dialogRef2 id=\"DlgPage\"><arg name=\"title\" value=\"#title" + n + "#\"/>"
               "<validatorRef id=\"PortFree\" severity=\"warn\"/></dialogRef2>\n"
               "    </productSequence></branch>\n"
               "  </productSequence>\n";
    }
    xml += "</productSequences>\n";
    return xml;
}

/// One text parsed again and again in place, as the loader parses a file buffer. The buffer
/// and the document are kept across iterations so that both benchmarks see the same memory
/// pattern (the allocator's warm-up would otherwise favour whichever runs second).
class Reparser {
public:
    Reparser(const std::string& text, const char* rootName)
        : text_(text), rootName_(rootName), buffer_(text.size() + 1) {}

    rapidxml::xml_node<char>* parse() {
        std::copy(text_.begin(), text_.end(), buffer_.begin());
        buffer_.back() = '\0';
        document_->clear();
        document_->parse<rapidxml::parse_validate_closing_tags>(buffer_.data());
        return document_->first_node(rootName_);
    }
    const std::shared_ptr<rapidxml::xml_document<char>>& document() const { return document_; }

private:
    const std::string& text_;
    const char* rootName_;
    std::vector<char> buffer_;
    std::shared_ptr<rapidxml::xml_document<char>> document_ = std::make_shared<rapidxml::xml_document<char>>();
};

void BM_RawRapidXmlParse(benchmark::State& state) {
    const std::string text = generateProductSequences(static_cast<int>(state.range(0)));
    Reparser reparser(text, "productSequences");
    for (auto _ : state) {
        auto* root = reparser.parse();
        if (root == nullptr || root->first_node("productSequence") == nullptr) {
            state.SkipWithError("the text did not parse");
            break;
        }
        benchmark::DoNotOptimize(root);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_ReadProductSequences(benchmark::State& state) {
    const std::string text = generateProductSequences(static_cast<int>(state.range(0)));
    Reparser reparser(text, "productSequences");
    for (auto _ : state) {
        LoadedXmlDocument document;
        document.root = reparser.parse();
        document.document = reparser.document();
        auto sequences = std::make_shared<InstallModel::ProductSequenceList>();
        auto dialogs = std::make_shared<InstallModel::DialogDeclaration2Map>();
        auto validators = std::make_shared<InstallModel::ValidatorDeclarationMap>();
        AddProductSequencesDocument(document, sequences, ProductSourceDU(), dialogs, validators);
        if (sequences->empty()) {
            state.SkipWithError("no product sequence was read");
            break;
        }
        benchmark::DoNotOptimize(sequences->data());
        benchmark::ClobberMemory();
        // The model is released inside the timed loop, as the reference's document is cleared
        // inside its loop: pausing here would only move the allocator's clean-up into the next
        // parse, and pausing costs more than a small read.
        sequences.reset();
        dialogs.reset();
        validators.reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

/// The elements and attributes below `node`, itself included.
struct NodeCount {
    int elements = 0;
    int attributes = 0;
};
NodeCount countNodes(const rapidxml::xml_node<char>* node) {
    NodeCount count{1, 0};
    for (auto* attribute = node->first_attribute(); attribute != nullptr; attribute = attribute->next_attribute()) {
        ++count.attributes;
    }
    for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element) continue;
        const NodeCount below = countNodes(child);
        count.elements += below.elements;
        count.attributes += below.attributes;
    }
    return count;
}

/// The reference of the DU seed pair: the generated seed parsed, and every element and
/// attribute of it visited (the reader visits each of them too); the counts are checked.
void BM_RawRapidXmlParseDUSeed(benchmark::State& state) {
    const std::string text = benchseeds::generatedSeed(static_cast<int>(state.range(0)));
    Reparser reparser(text, "duseed");
    const NodeCount expected = countNodes(reparser.parse());
    for (auto _ : state) {
        const NodeCount count = countNodes(reparser.parse());
        if (count.elements != expected.elements || count.attributes != expected.attributes) {
            state.SkipWithError("the seed did not parse alike");
            break;
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.counters["elements"] = expected.elements;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

/// Ours: the same text parsed the same way and read into a DU model by the DU seed reader (as
/// the model manager reads a DU folder, without the assembly list); the model is checked.
void BM_ReadDUSeed(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = benchseeds::generatedSeed(n);
    Reparser reparser(text, "duseed");
    const std::wstring seedPath = L"C:\\pkg\\dunit\\gen.du" + std::to_wstring(n) + L"\\seed.xml";
    const std::wstring revision = L"4.0.1." + std::to_wstring(n);
    for (auto _ : state) {
        LoadedXmlDocument document;
        document.root = reparser.parse();
        document.document = reparser.document();
        auto du = ReadDUSeedDocument(document, seedPath, std::wstring(), ListedFile{}, false);
        const auto iaf = du ? du->getIAFData() : nullptr;
        if (!iaf || du->getRevision() != revision || iaf->propertyDeclarations.size() != 4 ||
            iaf->actionDeclarations.size() != 1 || !iaf->uninstallRootSequence) {
            state.SkipWithError("the DU seed was not read");
            break;
        }
        benchmark::DoNotOptimize(du.get());
        benchmark::ClobberMemory();
        du.reset();  // released inside the loop, as in the product sequence pair
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

/// Every attribute value below `node` as a wide string of its own, the least any reader must
/// make whose model hands its texts out as shared wide strings (SeedText).
void widenEveryAttribute(const rapidxml::xml_node<char>* node, std::vector<std::wstring>& texts) {
    for (auto* attribute = node->first_attribute(); attribute != nullptr; attribute = attribute->next_attribute()) {
        texts.emplace_back(attribute->value(), attribute->value() + attribute->value_size());
    }
    for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element) widenEveryAttribute(child, texts);
    }
}

/// Not a reference but a floor: the product sequence text parsed as above, then each attribute
/// value widened into a string of its own and released, without the element objects, the
/// checks or the sharing of equal texts. No reader of the model's interface can be faster than
/// this on the same text; the ratio of this floor to BM_RawRapidXmlParse bounds what the
/// reader's ratio can reach.
void BM_ParseAndWidenFloor(benchmark::State& state) {
    const std::string text = generateProductSequences(static_cast<int>(state.range(0)));
    Reparser reparser(text, "productSequences");
    std::vector<std::wstring> texts;
    widenEveryAttribute(reparser.parse(), texts);
    const std::size_t expected = texts.size();
    for (auto _ : state) {
        texts.clear();
        widenEveryAttribute(reparser.parse(), texts);
        if (texts.size() != expected) {
            state.SkipWithError("the text did not parse alike");
            break;
        }
        benchmark::DoNotOptimize(texts.data());
        benchmark::ClobberMemory();
    }
    state.counters["texts"] = static_cast<double>(expected);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

}  // namespace

// Elements: 1k, 10k and 100k, so that the growth is visible.
BENCHMARK(BM_RawRapidXmlParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);      // RapidXml alone
BENCHMARK(BM_ReadProductSequences)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);  // parse + seed readers
BENCHMARK(BM_ParseAndWidenFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);    // parse + texts only
// One generated DU seed (the seed of DU 7 of the package benchmarks, 1.8 KB).
BENCHMARK(BM_RawRapidXmlParseDUSeed)->Arg(7)->Unit(benchmark::kMicrosecond);  // RapidXml and a visit
BENCHMARK(BM_ReadDUSeed)->Arg(7)->Unit(benchmark::kMicrosecond);              // parse + DU seed reader
