// ConfigCryptBench.cpp — configuration files, compression and encrypted strings beside the raw
// library calls on the same data, results checked on both sides before timing:
//  - a landscape XML file read by ConfigFileReader beside a raw Xerces DOMLSParser parse and
//    walk of the same file, and RapidXml's in-place parse of its bytes;
//  - a text configuration file read by ConfigFileReader beside a plain read and line split;
//  - compress_buffer / decompress_buffer beside zlib's compress2 / uncompress;
//  - SCrypt encrypt / decrypt of 1 MiB beside OpenSSL's EVP triple DES CBC plus SHA-1.
#include <corvak/ConfigFileReader.h>
#include <corvak/NbDOM.h>
#include <corvak/SCompression.h>
#include <corvak/SCrypt.h>

#include <benchmark/benchmark.h>

#include "TempSystemRoot.h"

#include <openssl/evp.h>
#include <rapidxml/rapidxml.hpp>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace CORVAK_NAMESPACE;
namespace fs = std::filesystem;
// Brings the versioned Xerces namespace into scope, so DOMDocument, XMLString and the other Xerces
// names below need no qualifier.
XERCES_CPP_NAMESPACE_USE

SLibString lib(const std::string& ascii) {
    // Each char becomes exactly one SLibUnit, which is right only for ASCII: a multi-byte UTF-8
    // character would turn into several unrelated units when the units are 16 bits wide.
    std::basic_string<SLibUnit> units(ascii.begin(), ascii.end());
    return SLibString(units.c_str());
}

// Binary mode keeps the bytes exactly as they are on disk. A file that cannot be opened gives an
// empty string, not an error.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Files of one temporary system root: C:\bench\landscape.xml and C:\bench\settings.ini.
struct Files {
    // The root member is built before this body runs, so folder() already has a valid path here.
    // Both files are generated, so their counts are known exactly and the benchmarks can check
    // their results against them.
    Files() {
        fs::create_directories(folder());
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Landscape>\n  <Services>\n";
        // Service 1999, the last one, gets uuid-101999 and host49.example.com:3299, since 1999 %
        // 50 is 49 and 1999 % 100 is 99. BM_LandscapeConfigFileReader looks up exactly this entry,
        // so a change to the formulas must be carried over to its expected value.
        for (int i = 0; i < kServices; ++i)
            xml += "    <Service uuid=\"" + uuid(i) + "\" name=\"Service number " + std::to_string(i) +
                   "\" server=\"host" + std::to_string(i % 50) + ".example.com:32" + std::to_string(i % 100) +
                   "\" description=\"an attribute nobody reads\"/>\n";
        xml += "  </Services>\n</Landscape>\n";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything can read it.
        std::ofstream(folder() / "landscape.xml", std::ios::binary) << xml;
        std::string ini;
        // Each section is one header line and 100 key lines, so the file has 100 * 101 = 10100
        // lines, the number BM_TextConfigPlainLineSplit expects.
        for (int s = 0; s < 100; ++s) {
            ini += "[section " + std::to_string(s) + "]\n";
            for (int k = 0; k < 100; ++k)
                ini += "key" + std::to_string(k) + " = value of key " + std::to_string(k) + " in " +
                       std::to_string(s) + "\n";
        }
        std::ofstream(folder() / "settings.ini", std::ios::binary) << ini;
    }
    // Adding 100000 keeps the number at six digits for every index below kServices, so all uuids
    // have the same length.
    static std::string uuid(int i) { return "uuid-" + std::to_string(100000 + i); }
    // The drives/c directory under the temporary root plays the part of drive C:, which is why the
    // ConfigFileReader benchmarks can open the same files as C:\bench\...
    fs::path folder() const { return root.path() / "drives" / "c" / "bench"; }
    static constexpr int kServices = 2000;
    testsupport::TempSystemRoot root;
};

// The files are written on the first call and shared by all later callers; the static object keeps
// the temporary root alive until the program exits.
Files& files() {
    static Files instance;
    return instance;
}

// The parser platform stays up across iterations for both sides.
struct XercesPlatform {
    // Declare this object before any other use of Xerces in a function: it is then destroyed last,
    // after parsers and transcoded strings have been released.
    XercesPlatform() { NbDOM::Init(); }
    ~XercesPlatform() { NbDOM::Uninitialize(); }
};

// Parses the file anew in each iteration and reads three attributes of every Service element. The
// service count is checked inside the loop, so a parse that silently drops elements cannot pass as
// a fast one.
void BM_LandscapeRawXercesDOMLSParser(benchmark::State& state) {
    XercesPlatform platform;
    const std::string path = (files().folder() / "landscape.xml").string();
    // transcode allocates each string, and XMLString::release must free it while the platform is
    // still up. Doing this once outside the loop keeps it out of the measured time.
    XMLCh* xmlPath = XMLString::transcode(path.c_str());
    XMLCh* service = XMLString::transcode("Service");
    XMLCh* uuid = XMLString::transcode("uuid");
    XMLCh* name = XMLString::transcode("name");
    XMLCh* server = XMLString::transcode("server");
    // The feature name that asks the registry for an implementation with DOM load and save
    // support, needed for createLSParser.
    static const XMLCh ls[] = {u'L', u'S', 0};
    for (auto _ : state) {
        DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(ls);
        DOMLSParser* parser = implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        LocalFileInputSource source(xmlPath);
        // The false argument leaves ownership with the local source object; with true the wrapper
        // would delete an object that lives on the stack.
        Wrapper4InputSource input(&source, false);
        // The document belongs to the parser, so neither it nor its nodes may be used after
        // parser->release().
        DOMDocument* document = parser->parse(&input);
        int found = 0;
        // The outer loop visits the children of Landscape, the inner one their children. The line
        // breaks between elements appear as text nodes, which have no children, so the inner loop
        // ends at once for them.
        for (DOMNode* s = document->getDocumentElement()->getFirstChild(); s; s = s->getNextSibling())
            for (DOMNode* n = s->getFirstChild(); n; n = n->getNextSibling())
                if (n->getNodeType() == DOMNode::ELEMENT_NODE &&
                    XMLString::compareIString(n->getNodeName(), service) == 0) {
                    // The cast is valid only because the node type was tested first; text nodes
                    // pass through the same loop.
                    auto* e = static_cast<DOMElement*>(n);
                    benchmark::DoNotOptimize(e->getAttribute(uuid));
                    benchmark::DoNotOptimize(e->getAttribute(name));
                    benchmark::DoNotOptimize(e->getAttribute(server));
                    ++found;
                }
        // Releasing before the count is checked means that the error path frees the parser and its
        // document too.
        parser->release();
        if (found != Files::kServices) {
            state.SkipWithError("the raw parse found the wrong number of services");
            break;
        }
    }
    for (XMLCh* p : {xmlPath, service, uuid, name, server})
        XMLString::release(&p);
}

// Reads the file once, before the loop, so only the copy, the parse and the walk are timed,
// whereas the Xerces benchmark opens the file in every iteration.
void BM_LandscapeRapidXml(benchmark::State& state) {
    const std::string bytes = readAll(files().folder() / "landscape.xml");
    for (auto _ : state) {
        // RapidXml parses in place and writes terminators into its input, so each iteration needs
        // a fresh copy. The nodes point into this buffer, which is declared before the document so
        // that it outlives it.
        std::vector<char> text(bytes.begin(), bytes.end());
        // parse expects zero-terminated text and takes no length.
        text.push_back('\0');
        rapidxml::xml_document<> document;
        document.parse<0>(text.data());
        int found = 0;
        for (auto* s = document.first_node("Landscape")->first_node("Services")->first_node("Service"); s;
             s = s->next_sibling("Service")) {
            benchmark::DoNotOptimize(s->first_attribute("uuid"));
            ++found;
        }
        if (found != Files::kServices) {
            state.SkipWithError("RapidXml found the wrong number of services");
            break;
        }
    }
}

void BM_LandscapeConfigFileReader(benchmark::State& state) {
    XercesPlatform platform;
    const SLibString path = lib("C:\\bench\\landscape.xml");
    // Asking for the last service, uuid-101999, shows that the file was read to its end. The
    // expected answer is the host alone, without the port 3299 that the file holds.
    const SLibString last = lib(Files::uuid(Files::kServices - 1));
    for (auto _ : state) {
        ConfigFileReader reader;
        if (!reader.initializeFromXML(path) ||
            reader.getValue(lib("Server"), last, SLibString()) != lib("host49.example.com")) {
            state.SkipWithError("the landscape file was not read");
            break;
        }
    }
}

void BM_TextConfigPlainLineSplit(benchmark::State& state) {
    const fs::path path = files().folder() / "settings.ini";
    for (auto _ : state) {
        // The file is opened and read again in every iteration, so file access is part of this
        // time.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        if (lines.size() != 100 * 101) {
            state.SkipWithError("the line split found the wrong number of lines");
            break;
        }
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_TextConfigFileReader(benchmark::State& state) {
    files();
    const SLibString path = lib("C:\\bench\\settings.ini");
    for (auto _ : state) {
        ConfigFileReader reader;
        // The last key of the last section proves a complete read. The file has spaces around the
        // equals sign, but the expected value starts directly with its text.
        if (!reader.initialize(path) ||
            reader.getValue(lib("section 99"), lib("key99"), SLibString()) != lib("value of key 99 in 99")) {
            state.SkipWithError("the text file was not read");
            break;
        }
    }
}

// A linear congruential generator with a fixed seed gives the same bytes in every run and every
// benchmark. The unsigned arithmetic wraps modulo 2^32 by definition. The upper bits are used
// because the low bits of such a generator repeat after short periods. The first step gives seed
// 3554416254, shifted 54236, remainder 0 and so 'a'. The literal has 13 characters before its NUL,
// so the modulus must change with it.
std::vector<unsigned char> compressible(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    unsigned seed = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<unsigned char>("abcdefgh    \n"[(seed >> 16) % 13]);
    }
    return bytes;
}

constexpr std::size_t kMiB = 1 << 20;

void BM_CompressRawZlibCompress2(benchmark::State& state) {
    const auto data = compressible(kMiB);
    // compressBound is the worst case for this input size, so compress2 cannot run out of room.
    std::vector<unsigned char> out(compressBound(kMiB));
    for (auto _ : state) {
        // The length is both input and output: it goes in as the capacity and comes back as the
        // compressed size, so it must be reset in each iteration.
        uLongf length = out.size();
        if (compress2(out.data(), &length, data.data(), data.size(), 3) != Z_OK) {
            state.SkipWithError("compress2 failed");
            break;
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

// compress_buffer allocates its result and the caller returns it through free_buffer, so
// allocation and release are timed here, while the raw zlib side reuses one vector.
void BM_CompressBuffer(benchmark::State& state) {
    const auto data = compressible(kMiB);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned long length = 0;
        if (SCompression::compress_buffer(data.data(), data.size(), &out, length) != SCompression::ErrNone) {
            state.SkipWithError("compress_buffer failed");
            break;
        }
        SCompression::free_buffer(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

void BM_DecompressRawZlibUncompress(benchmark::State& state) {
    const auto data = compressible(kMiB);
    std::vector<unsigned char> packed(compressBound(kMiB));
    uLongf packedLength = packed.size();
    compress2(packed.data(), &packedLength, data.data(), data.size(), 3);
    std::vector<unsigned char> out(kMiB);
    for (auto _ : state) {
        uLongf length = out.size();
        // Z_OK alone would also accept a shorter result, so the length is compared with the
        // original size as well.
        if (uncompress(out.data(), &length, packed.data(), packedLength) != Z_OK || length != kMiB) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

void BM_DecompressBuffer(benchmark::State& state) {
    const auto data = compressible(kMiB);
    unsigned char* packed = nullptr;
    unsigned long packedLength = 0;
    if (SCompression::compress_buffer(data.data(), data.size(), &packed, packedLength) != SCompression::ErrNone) {
        state.SkipWithError("compress_buffer failed");
        return;
    }
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned long length = 0;
        // The length is tested before memcmp, so the 64 bytes compared are known to exist.
        // Comparing only the start keeps the check from weighing on the measured time.
        if (SCompression::decompress_buffer(packed, packedLength, &out, length) != SCompression::ErrNone ||
            length != kMiB || std::memcmp(out, data.data(), 64) != 0) {
            state.SkipWithError("decompress_buffer failed");
            break;
        }
        SCompression::free_buffer(out);
    }
    // Reached after a normal end and after a break, so the packed buffer is freed in both cases.
    SCompression::free_buffer(packed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

// Triple DES with three keys takes 24 bytes. The raw and the SCrypt benchmarks share this key,
// which lets the raw decryption open what SCrypt encrypted.
const unsigned char kKey[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// The same work as one version 1 cipher text: random salt, SHA-1 of salt and data, triple DES.
void BM_EncryptRawEvp3DesSha1(benchmark::State& state) {
    const auto data = compressible(kMiB);
    // Layout of the cipher text: salt in bytes 4 to 11, SHA-1 digest in 12 to 31, encrypted data
    // from 32. 1 MiB is a multiple of the 8-byte block, so the padding adds one whole block.
    std::vector<unsigned char> out(32 + kMiB + 8);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_MD_CTX* digester = EVP_MD_CTX_new();
    for (auto _ : state) {
        unsigned char salt[8];
        for (int i = 0; i < 8; ++i)
            salt[i] = static_cast<unsigned char>(i);
        // The digest covers the salt first and then the clear data; decryption must hash in the
        // same order. Its 20 bytes written at 12 end exactly where the encrypted data starts.
        if (EVP_DigestInit_ex(digester, EVP_sha1(), nullptr) != 1 || EVP_DigestUpdate(digester, salt, 8) != 1 ||
            EVP_DigestUpdate(digester, data.data(), data.size()) != 1 ||
            EVP_DigestFinal_ex(digester, out.data() + 12, nullptr) != 1) {
            state.SkipWithError("EVP digest failed");
            break;
        }
        int n = 0, last = 0;
        // The 8-byte salt also serves as the CBC initialization vector. The final call appends the
        // padding block behind the n bytes already written, so 1048576 bytes of input give 1048584
        // of output.
        if (EVP_EncryptInit_ex(context, EVP_des_ede3_cbc(), nullptr, kKey, salt) != 1 ||
            EVP_EncryptUpdate(context, out.data() + 32, &n, data.data(), static_cast<int>(data.size())) != 1 ||
            EVP_EncryptFinal_ex(context, out.data() + 32 + n, &last) != 1 || n + last != static_cast<int>(kMiB + 8)) {
            state.SkipWithError("EVP encryption failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(context);
    EVP_MD_CTX_free(digester);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

void BM_EncryptSCrypt(benchmark::State& state) {
    const auto data = compressible(kMiB);
    const SSimpleBuffer clear(data.data(), static_cast<unsigned>(data.size()));
    SCrypt crypt;
    SCrypt::Key key;
    std::memcpy(key.bytes, kKey, 24);
    for (auto _ : state) {
        SSimpleBuffer out;
        // The expected size is the 32-byte header, the data and 8 bytes of padding, 1048616 in
        // all, the same layout as the raw benchmark writes.
        if (crypt.encrypt(clear, key, out) != SCrypt::Ok || out.getNBytes() != 32 + kMiB + 8) {
            state.SkipWithError("SCrypt encryption failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

void BM_DecryptRawEvp3DesSha1(benchmark::State& state) {
    const auto data = compressible(kMiB);
    SCrypt crypt;
    SCrypt::Key key;
    std::memcpy(key.bytes, kKey, 24);
    SSimpleBuffer cipher;
    if (crypt.encrypt(SSimpleBuffer(data.data(), static_cast<unsigned>(data.size())), key, cipher) != SCrypt::Ok) {
        state.SkipWithError("SCrypt encryption failed");
        return;
    }
    // Points into the cipher buffer, so cipher must stay alive and unchanged while the loop runs.
    const unsigned char* c = cipher;
    std::vector<unsigned char> out(cipher.getNBytes());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_MD_CTX* digester = EVP_MD_CTX_new();
    for (auto _ : state) {
        int n = 0, last = 0;
        // The initialization vector is read back from the salt at offset 4. Decryption holds back
        // the last block until the final call, which finds only padding there: n is 1048576 and
        // last is 0.
        if (EVP_DecryptInit_ex(context, EVP_des_ede3_cbc(), nullptr, kKey, c + 4) != 1 ||
            EVP_DecryptUpdate(context, out.data(), &n, c + 32, static_cast<int>(cipher.getNBytes() - 32)) != 1 ||
            EVP_DecryptFinal_ex(context, out.data() + n, &last) != 1) {
            state.SkipWithError("EVP decryption failed");
            break;
        }
        unsigned char digest[20];
        // The stored digest covers the clear data, so it can be checked only after decryption,
        // over the salt and the n + last bytes without padding.
        if (EVP_DigestInit_ex(digester, EVP_sha1(), nullptr) != 1 || EVP_DigestUpdate(digester, c + 4, 8) != 1 ||
            EVP_DigestUpdate(digester, out.data(), static_cast<std::size_t>(n + last)) != 1 ||
            EVP_DigestFinal_ex(digester, digest, nullptr) != 1 || std::memcmp(digest, c + 12, 20) != 0) {
            state.SkipWithError("digest mismatch");
            break;
        }
    }
    EVP_CIPHER_CTX_free(context);
    EVP_MD_CTX_free(digester);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

void BM_DecryptSCrypt(benchmark::State& state) {
    const auto data = compressible(kMiB);
    SCrypt crypt;
    SCrypt::Key key;
    std::memcpy(key.bytes, kKey, 24);
    SSimpleBuffer cipher;
    if (crypt.encrypt(SSimpleBuffer(data.data(), static_cast<unsigned>(data.size())), key, cipher) != SCrypt::Ok) {
        state.SkipWithError("SCrypt encryption failed");
        return;
    }
    for (auto _ : state) {
        SSimpleBuffer out;
        // A size of exactly 1 MiB shows that header and padding were removed; the content is
        // judged by the return code alone.
        if (crypt.decrypt(cipher, key, out) != SCrypt::Ok || out.getNBytes() != kMiB) {
            state.SkipWithError("SCrypt decryption failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}

} // namespace

// Benchmarks run in the order of registration, so each library call and its counterpart appear
// next to each other in the report.
BENCHMARK(BM_LandscapeRawXercesDOMLSParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandscapeConfigFileReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandscapeRapidXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextConfigPlainLineSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextConfigFileReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressRawZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressRawZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptRawEvp3DesSha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptSCrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptRawEvp3DesSha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptSCrypt)->Unit(benchmark::kMillisecond);
