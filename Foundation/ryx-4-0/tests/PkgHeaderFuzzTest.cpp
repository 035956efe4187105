// PkgHeaderFuzzTest.cpp — mutated packages of every version fed to the option reader and the
// package decrypter, whole and in pieces. Every outcome must be success or one of the module's
// exceptions; in the sanitizer build an over-read or overflow aborts the run.
//
// The default run checks a bounded number of mutations so that it takes seconds under the
// sanitizers. The million-mutation run is PkgHeaderFuzzTest.DISABLED_MillionMutations, run on
// demand with --gtest_also_run_disabled_tests --gtest_filter='*MillionMutations'.
#include "PkgTestSupport.h"

#include <ryx/OptionReader.h>
#include <ryx/PkgCipher.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <random>

namespace {

using namespace ryxtest;
using namespace RyxAlg400;
using Ryx400::CipherOptions;

const Bytes kKey = counting(32, 0x77);

// Key derivation runs the header's iteration count; mutations that raise it far are read for
// their header only, so the run stays bounded by parsing rather than by PBKDF2.
constexpr std::uint32_t kMostIterationsDecrypted = 64;

std::vector<Bytes> seedPackages() {
    const Bytes iv = counting(16, 1);
    const Bytes plain = counting(45, 2);
    std::vector<Bytes> seeds;
    seeds.push_back(packageOf(plain, kKey, CipherOptions(CIPHER_AES_128_CBC, iv.data(), 16), 1));
    CipherOptions extra(nullptr, 0, 2, PBE_SHA256, CIPHER_AES_256_CBC);
    extra.addExtraData(bytesOf("one").data(), 3, 1, true).addExtraData(nullptr, 0, 2, true);
    extra.addExtraData(counting(40).data(), 40, 200, true);
    seeds.push_back(packageOf(plain, kKey, extra));
    seeds.push_back(packageOf(plain, kKey, CipherOptions(CIPHER_AES_128_CFB, nullptr, 0)));
    seeds.push_back(packageOf(plain, kKey, CipherOptions(nullptr, 0, 3, PBE_SHA1, CIPHER_3DES_OFB)));
    seeds.push_back(packageOf(plain, kKey, CipherOptions(CIPHER_AES_192_CBC, nullptr, 0)));
    seeds.push_back(packageOf(counting(48), kKey, CipherOptions(CIPHER_AES_128_ECB_NOPAD, nullptr, 0)));
    seeds.push_back(packageOf(plain, kKey, CipherOptions(CIPHER_AES_256_OFB, iv.data(), 16), 4));
    return seeds;
}

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    Bytes mutate(const Bytes& package) {
        Bytes b = package;
        const int rounds = 1 + static_cast<int>(below(3));
        for (int i = 0; i < rounds; ++i) mutateOnce(b);
        return b;
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    // Most mutations land in the header (its first 60 bytes cover every seed's header).
    std::size_t headerPosition(const Bytes& b) { return below(std::min<std::size_t>(b.size(), below(4) == 0 ? b.size() : 60)); }
    unsigned char anyByte() { return static_cast<unsigned char>(below(256)); }
    std::uint32_t extreme() {
        static const std::uint32_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0xFFFF, 0x10000, 0xFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
        return below(3) == 0 ? static_cast<std::uint32_t>(rng_()) : values[below(std::size(values))];
    }

    void mutateOnce(Bytes& b) {
        if (b.empty()) {
            b.push_back(anyByte());
            return;
        }
        switch (below(7)) {
        case 0: b[headerPosition(b)] = anyByte(); break;
        case 1: b[headerPosition(b)] ^= static_cast<unsigned char>(1u << below(8)); break;
        case 2: {  // a length, count or id field set to an edge value, big-endian
            static const std::pair<std::size_t, std::size_t> fields[] = {{0, 1}, {2, 4}, {6, 1}, {7, 1}, {8, 2},
                                                                        {10, 2}, {12, 1}, {13, 3}, {16, 2}};
            const auto [at, width] = fields[below(std::size(fields))];
            const std::uint32_t v = extreme();
            for (std::size_t i = 0; i < width && at + i < b.size(); ++i)
                b[at + i] = static_cast<unsigned char>(v >> (8 * (width - 1 - i)));
            break;
        }
        case 3: b.resize(below(b.size() + 1)); break;
        case 4: {
            const std::size_t at = headerPosition(b);
            const std::size_t n = 1 + below(8);
            for (std::size_t i = 0; i < n; ++i) b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), anyByte());
            break;
        }
        case 5: {
            const std::size_t at = headerPosition(b);
            const std::size_t n = std::min(b.size() - at, 1 + below(8));
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        default: b[b.size() - 1 - below(std::min<std::size_t>(b.size(), 40))] ^= 0x01; break;  // footer end
        }
    }

    std::mt19937 rng_;
};

// One mutated package through the readers. Returns the outcome's text ("ok" or the message
// without its location); anything but a module exception fails the test.
std::string readOne(const Bytes& package, std::size_t piece) {
    std::string outcome = "ok";
    auto run = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const Ryx400::Exception& e) {
            std::string text = e.what();
            const std::size_t located = text.find(" (.\\");
            if (located != std::string::npos) text.resize(located);
            if (outcome == "ok") outcome = text;
        }
        // Anything else escapes to the test and fails it with the mutation shown.
    };
    CipherOptions options;
    bool headerRead = false;
    run([&] {
        Ryx400::getPackagedOptions(options, package.data(), size32(package));
        headerRead = true;
    });
    if (!headerRead || options.getPBEIterationCount() <= kMostIterationsDecrypted) {
        run([&] {
            Bytes out;
            Ryx400::decryptPkg(out, package.data(), size32(package), kKey.data(), size32(kKey));
        });
        run([&] { (void)plainOf(package, kKey, piece); });
    }
    return outcome;
}

void fuzz(std::size_t mutations, std::uint32_t seed) {
    const std::vector<Bytes> seeds = seedPackages();
    Mutator mutator(seed);
    std::map<std::string, std::size_t> outcomes;
    std::map<std::string, std::string> examples;
    for (std::size_t i = 0; i < mutations; ++i) {
        const Bytes& original = seeds[i % seeds.size()];
        const Bytes mutated = mutator.mutate(original);
        try {
            const std::string outcome = readOne(mutated, 1 + mutator.below(40));
            if (++outcomes[outcome] == 1) examples[outcome] = toHex(mutated);
        } catch (const std::exception& e) {
            FAIL() << "mutation " << i << " of seed " << i % seeds.size() << " (" << toHex(mutated)
                   << ") raised a foreign exception: " << e.what();
        }
    }
    for (const auto& [text, count] : outcomes) std::cout << "  " << count << " x " << text << "\n";
    // Bad packages are bad data: each refusal is one of the format's own messages, never a
    // kit failure or a usage error. The mutations reach every one of them and still leave some
    // packages readable.
    const std::set<std::string> dataErrors = {
        "ok", "Invalid header in packaged data.", "Invalid footer in packaged data.", "Invalid message digest for data.",
        "The requested cipher features are not supported by the requested header version.",
        "Could not decrypt data. Data is corrupt or key is invalid."};
    for (const auto& [text, count] : outcomes)
        EXPECT_TRUE(dataErrors.count(text)) << text << ", first from " << examples[text];
    for (const auto& expected : dataErrors) EXPECT_GT(outcomes[expected], 0u) << expected;
}

TEST(PkgHeaderFuzzTest, MutatedPackagesFailCleanlyOrReadBack) { fuzz(12000, 20261217); }

TEST(PkgHeaderFuzzTest, DISABLED_MillionMutations) { fuzz(1000000, 1); }

}  // namespace
