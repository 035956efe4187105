// SignatureTest.cpp — RSA key pairs, signing and verification: key encodings read by the openssl
// tool, signatures checked in both directions against `openssl dgst`, states, sizes and hostile
// keys and signatures.
#include "RyxTestSupport.h"

#include "TempSystemRoot.h"

#include <ryx/Algorithms.h>
#include <ryx/Exception.h>
#include <ryx/Signature.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using namespace ryxtest;
using namespace RyxAlg400;

// One 1024-bit key pair for the whole run (id 0 is 1024 bits, as ids 1 and 2).
const Ryx400::SigKeyPair& keyPair() {
    // The pair is generated on first use and kept until the process ends, so the tests that call
    // this share one key generation. They get it as const and must not rely on which test runs
    // first.
    static const auto pair = std::make_unique<Ryx400::SigKeyPair>();
    return *pair;
}
Bytes privateKey() {
    Bytes b;
    keyPair().getPrivateKey(b);
    return b;
}
Bytes publicKey() {
    Bytes b;
    keyPair().getPublicKey(b);
    return b;
}

void writeBytes(const std::filesystem::path& file, const Bytes& bytes) {
    // Building the string from the iterator range keeps zero bytes, which DER encodings and
    // signatures may contain; a C string would end at the first one.
    testsupport::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

Bytes readBytes(const std::filesystem::path& file) {
    const std::string text = testsupport::readFile(file);
    return Bytes(text.begin(), text.end());
}

// Signs in one call. The result has the length of the key's modulus, so callers using a 1024-bit
// key can expect 128 bytes.
Bytes signData(const Bytes& data, const Bytes& key, Signature sig) {
    Bytes out;
    Ryx400::sign(out, data.data(), static_cast<unsigned int>(data.size()), key.data(), static_cast<unsigned int>(key.size()),
                 sig);
    return out;
}

// Verifies in one call. A signature of the right length that does not match gives false, not an
// exception, and the tests of changed data rely on that.
bool verifyData(const Bytes& data, const Bytes& signature, const Bytes& key, Signature sig) {
    return Ryx400::verifySignature(data.data(), static_cast<unsigned int>(data.size()), signature.data(),
                                   static_cast<unsigned int>(signature.size()), key.data(),
                                   static_cast<unsigned int>(key.size()), sig);
}

TEST(SignatureTest, SizesOfTheIds) {
    // Indexed by the numeric id, in bytes. An RSA signature is as long as the modulus, so 128
    // stands for 1024 bits, 256 for 2048 and 512 for 4096.
    const unsigned int sizes[] = {128, 128, 128, 256, 256, 512, 512};
    for (unsigned int id = 0; id < 7; ++id) EXPECT_EQ(Ryx400::getSignatureSize(static_cast<Signature>(id)), sizes[id]);
    // Id 7 is the first value past the table. The size query and the key pair constructor must
    // both refuse it with the same text.
    expectUsageErrors({{"id 7", [] { Ryx400::getSignatureSize(static_cast<Signature>(7)); }, "Invalid signature algorithm."},
                       {"key pair id 7", [] { Ryx400::SigKeyPair pair(static_cast<Signature>(7)); },
                        "Invalid signature algorithm."}});
}

TEST(SignatureTest, KeyEncodingsAreReadByOpenssl) {
    testsupport::TempSystemRoot root;
    const Bytes priv = privateKey(), pub = publicKey();
    // The size queries must give the exact encoded length, not just an upper bound, because
    // callers of the pointer forms size their buffers by them.
    EXPECT_EQ(priv.size(), keyPair().getPrivateKeyDataSize());
    EXPECT_EQ(pub.size(), keyPair().getPublicKeyDataSize());
    writeBytes(root.path() / "priv.der", priv);
    writeBytes(root.path() / "pub.der", pub);
    // The tool's error output is merged in, so when a key cannot be read the reason appears in the
    // failure message of the checks below.
    const std::string text = runCommand("openssl pkey -inform DER -in " + (root.path() / "priv.der").string() +
                                        " -noout -text 2>&1");
    EXPECT_NE(text.find("Private-Key: (1024 bit, 2 primes)"), std::string::npos) << text;
    EXPECT_NE(text.find("publicExponent: 65537"), std::string::npos) << text;
    // The public key is PKCS #1; the portable form is the SubjectPublicKeyInfo of the same key.
    Bytes portable = {0xAA, 0xBB};
    // This getter appends to the vector, unlike getPublicKey and getPrivateKey, which replace its
    // contents. The two marker bytes must survive in front, and they are skipped wherever the
    // encoding itself is used.
    keyPair().getPublicKeyJavaAndCPPSafe(portable);
    EXPECT_EQ(toHex(portable.data(), 2), "aabb");
    writeBytes(root.path() / "spki.der", Bytes(portable.begin() + 2, portable.end()));
    // The tool derives the portable form twice, once from the PKCS #1 public key and once from the
    // private key. DER allows one encoding of a given key, so both results can be compared with
    // the module's byte for byte.
    runCommand("openssl rsa -RSAPublicKey_in -inform DER -in " + (root.path() / "pub.der").string() +
               " -pubout -outform DER -out " + (root.path() / "from-pkcs1.der").string() + " 2>&1");
    runCommand("openssl pkey -inform DER -in " + (root.path() / "priv.der").string() + " -pubout -outform DER -out " +
               (root.path() / "from-private.der").string() + " 2>&1");
    EXPECT_EQ(readBytes(root.path() / "from-pkcs1.der"), Bytes(portable.begin() + 2, portable.end()));
    EXPECT_EQ(readBytes(root.path() / "from-private.der"), Bytes(portable.begin() + 2, portable.end()));

    // The vector forms replace what the vector held; the pointer forms check the room.
    Bytes replaced(3000, 0x55);
    // The vector starts out longer than the key, so any bytes left over from the old contents
    // would make the comparison fail.
    keyPair().getPrivateKey(replaced);
    EXPECT_EQ(replaced, priv);
    unsigned char small[16];
    // The required size is taken from the real encodings because the DER length of a private key
    // can differ slightly from one generated pair to the next.
    const std::pair<std::function<void()>, std::string> shortBuffers[] = {
        {[&] { keyPair().getPublicKey(small, sizeof small); },
         "Buffer too small. Buffer:getPublicKey output Required: " + std::to_string(pub.size()) + " Actual: 16"},
        {[&] { keyPair().getPrivateKey(small, sizeof small); },
         "Buffer too small. Buffer:getPrivateKey output Required: " + std::to_string(priv.size()) + " Actual: 16"},
    };
    for (const auto& [call, message] : shortBuffers) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Ryx400::UsageError& e) {
            // The expected message is a std::string, so this compares the texts and not two
            // pointers.
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(SignatureTest, SignaturesVerifyWithOpensslBothWays) {
    testsupport::TempSystemRoot root;
    const auto dir = root.path();
    const Bytes data = bytesOf("Data signed by the module and checked by the openssl tool.");
    writeBytes(dir / "data", data);
    writeBytes(dir / "priv.der", privateKey());
    Bytes portable;
    keyPair().getPublicKeyJavaAndCPPSafe(portable);
    writeBytes(dir / "pub.der", portable);
    // All three ids fit the shared 1024-bit key. The default id is checked as SHA-256, the same as
    // the explicit SHA-256 id.
    for (Signature sig : {SIGNATURE_DEFAULT, SIGNATURE_RSA_1024_SHA256, SIGNATURE_RSA_1024_SHA512}) {
        const std::string digest = sig == SIGNATURE_RSA_1024_SHA512 ? "-sha512" : "-sha256";
        SCOPED_TRACE(digest);
        const Bytes signature = signData(data, privateKey(), sig);
        EXPECT_EQ(signature.size(), 128u);
        writeBytes(dir / "sig", signature);
        // First direction: the module signs and the tool verifies. The whole output is compared,
        // so a warning or error text fails the check as well.
        EXPECT_EQ(runCommand("openssl dgst " + digest + " -keyform DER -verify " + (dir / "pub.der").string() +
                             " -signature " + (dir / "sig").string() + " " + (dir / "data").string() + " 2>&1"),
                  "Verified OK\n");
        // PKCS #1 v1.5 is deterministic: the tool's signature is the same bytes.
        runCommand("openssl dgst " + digest + " -keyform DER -sign " + (dir / "priv.der").string() + " -out " +
                   (dir / "tool-sig").string() + " " + (dir / "data").string());
        const Bytes toolSignature = readBytes(dir / "tool-sig");
        EXPECT_EQ(toolSignature, signature);
        // Second direction: the module verifies the bytes the tool produced, here with the PKCS #1
        // key and on the next line with the SubjectPublicKeyInfo form.
        EXPECT_TRUE(verifyData(data, toolSignature, publicKey(), sig));
        EXPECT_TRUE(verifyData(data, toolSignature, portable, sig));  // the verifier takes either public form
    }
}

// Java's standard reader of public keys takes the portable form and verifies the module's
// signature with it. Runs only where a JDK is installed.
TEST(SignatureTest, JavaReadsThePortablePublicKey) {
    // The shell prints the path of the program it finds and nothing when there is none, so empty
    // output means the test is skipped, not failed.
    if (runCommand("command -v java").empty()) GTEST_SKIP() << "no JDK installed";
    testsupport::TempSystemRoot root;
    const auto dir = root.path();
    const Bytes data = bytesOf("Checked by Java's X509EncodedKeySpec and Signature.");
    Bytes portable;
    keyPair().getPublicKeyJavaAndCPPSafe(portable);
    writeBytes(dir / "spki.der", portable);
    writeBytes(dir / "data", data);
    writeBytes(dir / "sig", signData(data, privateKey(), SIGNATURE_RSA_1024_SHA256));
    // The stream is a temporary that closes at the end of this statement, so the source is fully
    // written before java is started on it.
    std::ofstream(dir / "Check.java") << R"(
import java.nio.file.*;
import java.security.*;
import java.security.interfaces.RSAPublicKey;
import java.security.spec.X509EncodedKeySpec;
public class Check {
    public static void main(String[] a) throws Exception {
        Path d = Paths.get(a[0]);
        PublicKey key = KeyFactory.getInstance("RSA").generatePublic(new X509EncodedKeySpec(Files.readAllBytes(d.resolve("spki.der"))));
        Signature s = Signature.getInstance("SHA256withRSA");
        s.initVerify(key);
        s.update(Files.readAllBytes(d.resolve("data")));
        System.out.println(key.getAlgorithm() + " " + ((RSAPublicKey) key).getModulus().bitLength() + " " + s.verify(Files.readAllBytes(d.resolve("sig"))));
    }
})";
    // Java compiles and runs the single source file directly and gets the directory as its
    // argument. The line it prints holds the algorithm, the modulus length and the verification
    // result; an exception's text would land in the same output and fail the comparison.
    EXPECT_EQ(runCommand("java " + (dir / "Check.java").string() + " " + dir.string() + " 2>&1"), "RSA 1024 true\n");
}

TEST(SignatureTest, StreamingSignerAndVerifier) {
    const Bytes priv = privateKey(), pub = publicKey();
    const Bytes data = bytesOf("streamed in three pieces");
    Ryx400::SigSigner signer(priv.data(), static_cast<unsigned int>(priv.size()), SIGNATURE_RSA_1024_SHA256);
    signer.update(data.data(), 8);
    // An empty update between two real ones must leave the digest unchanged; the comparison with
    // the one-piece signature below would show a difference.
    signer.update(data.data() + 8, 0);
    signer.update(data.data() + 8, static_cast<unsigned int>(data.size() - 8));
    unsigned char first[130];
    // The buffer has two bytes to spare, so this shows that finish returns the number of bytes
    // written and not the size of the room.
    EXPECT_EQ(signer.finish(first, sizeof first), 128u);
    // A finished signer refuses further updates until init is called. Init starts a new message
    // with the key given to the constructor.
    signer.init();
    signer.update(data.data(), static_cast<unsigned int>(data.size()));
    unsigned char second[128];
    signer.finish(second, sizeof second);
    // PKCS #1 v1.5 padding has no random part, so the same key and data give the same signature
    // however the data was split.
    EXPECT_EQ(Bytes(first, first + 128), Bytes(second, second + 128));

    Ryx400::SigVerifier verifier(pub.data(), static_cast<unsigned int>(pub.size()), SIGNATURE_RSA_1024_SHA256);
    verifier.update(data.data(), static_cast<unsigned int>(data.size()));
    EXPECT_TRUE(verifier.finish(first, 128));
    // The verifier follows the same cycle as the signer: after finish it needs init before it can
    // take another message.
    verifier.init();
    verifier.update(data.data(), static_cast<unsigned int>(data.size()));
    EXPECT_TRUE(verifier.finish(second, 128));

    // No data at all is a valid message; a zero-byte update counts as data added.
    const Bytes empty;
    const Bytes emptySignature = signData(empty, priv, SIGNATURE_DEFAULT);
    EXPECT_TRUE(verifyData(empty, emptySignature, pub, SIGNATURE_DEFAULT));
    verifier.init();
    // A null pointer is accepted because the length is zero; with a non-zero length the signer's
    // update raises a usage error for it.
    verifier.update(nullptr, 0);
    EXPECT_TRUE(verifier.finish(emptySignature.data(), 128));
}

TEST(SignatureTest, WrongDataSignatureOrDigestIsFalse) {
    const Bytes priv = privateKey(), pub = publicKey();
    const Bytes data = bytesOf("the message");
    const Bytes signature = signData(data, priv, SIGNATURE_RSA_1024_SHA256);
    EXPECT_TRUE(verifyData(data, signature, pub, SIGNATURE_RSA_1024_SHA256));
    // The signed block names its digest, so the right key and data still fail under the other SHA
    // id. The result is false because the signature has the expected length.
    EXPECT_FALSE(verifyData(data, signature, pub, SIGNATURE_RSA_1024_SHA512));
    // Flipping one bit in the first and then in the last byte shows that both ends of the data
    // enter the digest.
    for (std::size_t i : {std::size_t{0}, data.size() - 1}) {
        Bytes changed = data;
        changed[i] ^= 1;
        EXPECT_FALSE(verifyData(changed, signature, pub, SIGNATURE_RSA_1024_SHA256));
    }
    // The signature is changed at its first, middle and last byte. Its length stays 128, so the
    // size check passes and the RSA check itself has to refuse it.
    for (std::size_t i : {std::size_t{0}, std::size_t{64}, std::size_t{127}}) {
        Bytes changed = signature;
        changed[i] ^= 0x80;
        EXPECT_FALSE(verifyData(data, changed, pub, SIGNATURE_RSA_1024_SHA256));
    }
    // The length is right but the number is too large to be a signature under this key, and that
    // too must give false and not an exception.
    EXPECT_FALSE(verifyData(data, Bytes(128, 0xFF), pub, SIGNATURE_RSA_1024_SHA256));  // above the modulus
    // Another key pair's public key.
    Ryx400::SigKeyPair other(SIGNATURE_RSA_1024_SHA256);
    Bytes otherPublic;
    other.getPublicKey(otherPublic);
    // Both keys are 1024 bits long, so nothing but the key's value can make this fail.
    EXPECT_FALSE(verifyData(data, signature, otherPublic, SIGNATURE_RSA_1024_SHA256));
}

TEST(SignatureTest, StatesAndSizesAreChecked) {
    const Bytes priv = privateKey(), pub = publicKey();
    Ryx400::SigSigner signer(priv.data(), static_cast<unsigned int>(priv.size()));
    Ryx400::SigVerifier verifier(pub.data(), static_cast<unsigned int>(pub.size()));
    unsigned char sig[128] = {};
    const unsigned char data[] = {1, 2, 3};
    // The cases run in list order on the same signer and verifier, so their order matters. The
    // early refusals must leave both contexts usable: the "update after finish" cases first call
    // finish with 128 bytes, which has to succeed. The "finish twice" cases then need only one
    // call, because the context is already finished. An entry moved or added in between can change
    // the message a later one gets.
    expectUsageErrors({
        {"short signer output", [&] { signer.finish(sig, 127); },
         "Buffer too small. Buffer:Signature signer output Required: 128 Actual: 127"},
        {"127-byte signature", [&] { verifier.finish(sig, 127); },
         "Signature passed to signature verifier has an unexpected size."},
        {"no signature", [&] { verifier.finish(nullptr, 128); },
         "Signature passed to signature verifier has an unexpected size."},
        {"null signer input", [&] { signer.update(nullptr, 3); },
         "Non-null input buffer required for non-zero buffer length: Signature signer input"},
        {"signer update after finish", [&] { signer.finish(sig, 128); signer.update(data, 3); },
         "Uninitialized signature signer context being updated."},
        {"signer finish twice", [&] { signer.finish(sig, 128); },
         "Signature signer context being finalized while uninitialized."},
        {"verifier update after finish", [&] { verifier.finish(sig, 128); verifier.update(data, 3); },
         "Uninitialized signature verifier context being updated."},
        {"verifier finish twice", [&] { verifier.finish(sig, 128); },
         "Signature verifier context being finalized while uninitialized."},
        {"null private key", [&] { Ryx400::SigSigner s(nullptr, 10); },
         "Non-null input buffer required for non-zero buffer length: Signature signer private key"},
        {"null public key", [&] { Ryx400::SigVerifier v(nullptr, 10); },
         "Non-null input buffer required for non-zero buffer length: Signature verifier public key"},
    });
}

TEST(SignatureTest, HostileKeysAreRefusedWithoutOverRead) {
    const Bytes priv = privateKey(), pub = publicKey();
    // The public key is well-formed DER but lacks the private fields, so it tests the structure
    // check and not just the parsing.
    std::vector<std::pair<std::string, Bytes>> privates = {{"empty", {}}, {"garbage", bytesOf("not a key at all")},
                                                           {"public key as private", pub}};
    std::vector<std::pair<std::string, Bytes>> publics = {{"empty", {}}, {"garbage", bytesOf("not a key at all")}};
    // The cuts leave a DER header that promises more than is there, from a single byte up to one
    // byte short of the whole. Each cut is copied into its own vector, so a read beyond it would
    // leave that vector's storage.
    for (std::size_t n : {std::size_t{1}, std::size_t{10}, priv.size() / 2, priv.size() - 1})
        privates.emplace_back("private cut to " + std::to_string(n), Bytes(priv.begin(), priv.begin() + static_cast<long>(n)));
    for (std::size_t n : {std::size_t{1}, pub.size() / 2, pub.size() - 1})
        publics.emplace_back("public cut to " + std::to_string(n), Bytes(pub.begin(), pub.begin() + static_cast<long>(n)));
    for (const auto& [name, key] : privates) {
        SCOPED_TRACE(name);
        try {
            // The empty key is passed as null with length 0. That is no usage error, unlike null
            // with length 10 in the test above, so it gets as far as key parsing and fails there.
            Ryx400::SigSigner signer(key.empty() ? nullptr : key.data(), static_cast<unsigned int>(key.size()));
            ADD_FAILURE() << "accepted";
        } catch (const Ryx400::UnexpectedError& e) {
            // Only the start of the message and the source location are checked; the text between
            // them may differ with the way the key is broken.
            EXPECT_TRUE(std::string(e.what()).starts_with("Unexpected RSA error: ")) << e.what();
            EXPECT_NE(std::string(e.what()).find("(.\\signature,"), std::string::npos) << e.what();
        }
    }
    for (const auto& [name, key] : publics) {
        SCOPED_TRACE(name);
        // Building the verifier is enough to raise the error, since the key is parsed in the
        // constructor and not at the first update.
        EXPECT_THROW(Ryx400::SigVerifier(key.empty() ? nullptr : key.data(), static_cast<unsigned int>(key.size())),
                     Ryx400::UnexpectedError);
    }
}

TEST(SignatureTest, LargerIdsSignWithTheirSizes) {
    // The shared pair has 1024 bits, so this test generates its own. A 2048-bit modulus gives
    // signatures of 2048 / 8 = 256 bytes.
    Ryx400::SigKeyPair pair(SIGNATURE_RSA_2048_SHA512);
    Bytes priv, pub;
    pair.getPrivateKey(priv);
    pair.getPublicKey(pub);
    const Bytes data = bytesOf("2048-bit key");
    const Bytes signature = signData(data, priv, SIGNATURE_RSA_2048_SHA512);
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_TRUE(verifyData(data, signature, pub, SIGNATURE_RSA_2048_SHA512));
    // Both ids use 2048-bit keys and 256-byte signatures, so the digest alone makes this false.
    EXPECT_FALSE(verifyData(data, signature, pub, SIGNATURE_RSA_2048_SHA256));
}

}  // namespace
