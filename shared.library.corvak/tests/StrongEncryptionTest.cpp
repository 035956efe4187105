// StrongEncryptionTest.cpp — texts under the deployment's key phrase: the phrase file named by
// the registry (refused when others may read or write it), round trips, damaged texts, the
// exception's codes and reasons, first use from several threads, and traces that never carry
// the phrase or a clear text.
#include "CorvakTestSupport.h"

#include <corvak/SLogger.h>
#include <corvak/SScrambler.h>
#include <corvak/StrongEncryption.h>

#include "LoggerInternal.h"
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <platform/Registry.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Exactly 36 characters; the replacement phrases used further down have the same length, so a
// failure with them comes from the content and not from the length.
const char* const kPhrase = "amber canyon whistle orbit lantern x";  // 36 characters

// Each test gets its own fixture and so its own temporary root. The members are public because the
// case table in NoUsablePhraseIsTheBlankKeyFailure calls configure through a reference to this
// base class, which protected access would not allow from a derived test.
class StrongEncryptionTest : public ::testing::Test {
public:
    testsupport::TempSystemRoot root;
    fs::path drive() const { return root.path() / "drives" / "c"; }

    // The phrase file at C:\keys\phrase.txt with the given permissions, named by the registry.
    void configure(const std::string& phrase, fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write) {
        // The path C:\keys\phrase.txt as the host sees it. Calling configure again overwrites the
        // same file, which is how a test changes the phrase half-way. The line end is added here,
        // so an empty phrase gives a file that holds just a newline.
        const fs::path file = drive() / "keys" / "phrase.txt";
        testsupport::writeFile(file, phrase + "\n");
        // By default this replaces the whole mode, so neither the umask nor the bits left by an
        // earlier configure have a part in the result.
        fs::permissions(file, permissions);
        setSetting(L"C:\\keys\\phrase.txt");
    }
    // The ASSERT ends this function and not its caller: after a failed registry write the test
    // goes on, with the failure already recorded.
    static void setSetting(const std::wstring& path) {
        platform::registry::Value v;
        v.type = platform::registry::ValueType::String;
        v.text = path;
        ASSERT_EQ(platform::registry::writeValue(platform::registry::Hive::LocalMachine,
                                                 L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Shared",
                                                 L"EncryptionKeyFile", v),
                  0u);
    }

    template <class F>
    static StrongEncryptionException thrown(F f) {
        try {
            f();
        } catch (const StrongEncryptionException& e) {
            return e;
        }
        ADD_FAILURE() << "no StrongEncryptionException";
        return StrongEncryptionException(SCrypt::Ok);
    }
};

} // namespace

TEST_F(StrongEncryptionTest, TextsRoundTripUnderThePhrase) {
    configure(kPhrase);
    // The file holds the phrase and a newline; equality with kPhrase shows that the line end does
    // not become part of the key.
    EXPECT_EQ(narrow(EncryptionKeyFactory::makeStringKey()), kPhrase);
    const SLibString clear(LT("db password: s3cr3t!"));
    const SLibString first = StrongEncryption::encrypt(clear);
    const SLibString second = StrongEncryption::encrypt(clear);
    EXPECT_FALSE(first == second);  // a fresh salt each time
    EXPECT_TRUE(StrongEncryption::decrypt(first) == clear);
    EXPECT_TRUE(StrongEncryption::decrypt(second) == clear);
    // An empty text is valid input: it comes back empty and does not throw.
    EXPECT_TRUE(StrongEncryption::decrypt(StrongEncryption::encrypt(SLibString())).isEmpty());

    // The result is SCrypt's six-bit text under the key of the phrase.
    SCrypt crypt;
    SCrypt::Key key;
    // The key is made here directly from the phrase and the text read with SCrypt alone, so a
    // wrapper, prefix or different key derivation added in StrongEncryption would fail this part.
    ASSERT_EQ(crypt.makeKey(lib(kPhrase), key), SCrypt::Ok);
    SLibString direct;
    ASSERT_EQ(crypt.decrypt(first, key, direct), SCrypt::Ok);
    EXPECT_TRUE(direct == clear);

    // Another phrase cannot read it.
    configure("another phrase of the same length ok");
    // The file was rewritten under the same path, so this also fails if the first phrase is kept
    // after its first use. A wrong key may show as a bad buffer or as a digest mismatch, so both
    // codes are accepted.
    const StrongEncryptionException e = thrown([&] { (void)StrongEncryption::decrypt(first); });
    EXPECT_TRUE(e.GetErrorCode() == StrongEncryptionException::GeneralError ||
                e.GetErrorCode() == StrongEncryptionException::ChecksumError);
}

TEST_F(StrongEncryptionTest, ChangedTextsNeverDecryptToAWrongText) {
    configure(kPhrase);
    const std::string good = narrow(StrongEncryption::encrypt(lib("clear text")));
    // One character is changed per pass, from index 4 to the end; the first four are not covered
    // by this loop.
    for (std::size_t i = 4; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        std::string changed = good;
        // Guarantees a real change at the same length: 'a' becomes '5', and a '5' already there
        // becomes '6'.
        changed[i] = changed[i] == '5' ? '6' : '5';
        // Any returned text fails the test, even the right one, since thrown records a failure
        // when no exception comes.
        const StrongEncryptionException e = thrown([&] { (void)StrongEncryption::decrypt(lib(changed.c_str())); });
        EXPECT_TRUE(e.GetErrorCode() == StrongEncryptionException::GeneralError ||
                    e.GetErrorCode() == StrongEncryptionException::ChecksumError);
    }
    const StrongEncryptionException e = thrown([&] { (void)StrongEncryption::decrypt(lib("not six-bit text")); });
    EXPECT_EQ(e.GetErrorCode(), StrongEncryptionException::GeneralError);
    EXPECT_EQ(narrow(e.GetReason()), "The buffer passed in for encryption/decryption does not look valid.");
}

TEST_F(StrongEncryptionTest, NoUsablePhraseIsTheBlankKeyFailure) {
    struct Case {
        const char* name;
        // The set-up is stored as a function so that it runs inside the loop, just before its own
        // check, and not while the table is built.
        std::function<void(StrongEncryptionTest&)> arrange;
    } const cases[] = {
        {"missing file", [](StrongEncryptionTest&) { setSetting(L"C:\\keys\\absent.txt"); }},
        {"readable by others",
         [](StrongEncryptionTest& t) {
             // The owner bits equal configure's default, so the one extra bit is what makes the
             // file unusable.
             t.configure(kPhrase, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
         }},
        {"writable by the group",
         [](StrongEncryptionTest& t) {
             t.configure(kPhrase, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
         }},
        {"empty phrase", [](StrongEncryptionTest& t) { t.configure(""); }},
    };
    // The cases share one root and one registry value, so each arrange has to set whatever its
    // case depends on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        const StrongEncryptionException e = thrown([] { (void)StrongEncryption::encrypt(lib("x")); });
        EXPECT_EQ(e.GetErrorCode(), StrongEncryptionException::BlankKeyError);
        EXPECT_EQ(narrow(e.GetReason()), "Encryption/Decryption key passed in is blank.");
        // The factory reports an unusable phrase by an empty string without throwing; the
        // exception comes from encrypt.
        EXPECT_TRUE(EncryptionKeyFactory::makeStringKey().isEmpty());
    }
}

TEST_F(StrongEncryptionTest, NoSettingAtAllIsTheBlankKeyFailure) {
    // Nothing has called configure or setSetting in this test. The missing key must be what is
    // reported, not a complaint about the four-character text.
    const StrongEncryptionException e = thrown([] { (void)StrongEncryption::decrypt(lib("0000")); });
    EXPECT_EQ(e.GetErrorCode(), StrongEncryptionException::BlankKeyError);
}

// Several statuses share a code: KeySpaceTooSmall and BadBuffer both give GeneralError, so the
// reason is what tells them apart. Ok and the unnamed value 9 both end in "Unknown error.".
TEST_F(StrongEncryptionTest, ExceptionCodesAndReasons) {
    struct Case {
        SCrypt::Status status;
        StrongEncryptionException::ErrorCodes code;
        const char* reason;
    } const cases[] = {
        {SCrypt::LibraryFailure, StrongEncryptionException::InitFailure,
         "Encryption library cannot be initialized correctly."},
        {SCrypt::KeySpaceTooSmall, StrongEncryptionException::GeneralError,
         "The space passed in to make a key is too small."},
        {SCrypt::BlankKey, StrongEncryptionException::BlankKeyError, "Encryption/Decryption key passed in is blank."},
        {SCrypt::BadBuffer, StrongEncryptionException::GeneralError,
         "The buffer passed in for encryption/decryption does not look valid."},
        {SCrypt::DigestMismatch, StrongEncryptionException::ChecksumError,
         "Checksum does not match after decryption(buffer modified or wrong key used)."},
        {SCrypt::Ok, StrongEncryptionException::GeneralError, "Unknown error."},
        {static_cast<SCrypt::Status>(9), StrongEncryptionException::GeneralError, "Unknown error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const StrongEncryptionException e(c.status);
        // Starts with a different status, so an assignment that left out the code or the reason
        // would show in the first five cases.
        StrongEncryptionException copy(SCrypt::Ok);
        copy = e;
        EXPECT_EQ(copy.GetErrorCode(), c.code);
        EXPECT_EQ(narrow(copy.GetReason()), c.reason);
    }
}

TEST_F(StrongEncryptionTest, ThreadsAtFirstUse) {
    configure(kPhrase);
    // Declared before the threads, which hold it by reference, and read only after they are
    // joined.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own text, so a result mixed up between threads would not compare
            // equal.
            const SLibString clear = lib(("thread " + std::to_string(t)).c_str());
            for (int i = 0; i < 5; ++i)
                if (StrongEncryption::decrypt(StrongEncryption::encrypt(clear)) == clear)
                    ++good;
        });
    for (auto& thread : threads)
        thread.join();
    // 8 threads with 5 round trips each make 40. A failed comparison lowers the count; an
    // exception leaving a thread would end the whole process.
    EXPECT_EQ(good.load(), 40);
}

TEST_F(StrongEncryptionTest, TracesNeverCarryThePhraseOrAClearText) {
    configure(kPhrase);
    testsupport::ScopedEnvironmentVariable environment{"Brivo_LOGGER_ENVIRONMENT", nullptr};
    // Uses of the logger are counted, so one Terminate may not be enough to end what earlier tests
    // left open.
    while (loggerinternal::useCount() > 0)
        SLogger::Terminate();
    loggerinternal::replaceBridgeForTest({});
    ASSERT_TRUE(SLogger::Initialize(CParamLineArgs(lib("prog -loggingPath C:\\cryptlogs -trace -notraceini"))));
    const SLibString cipher = StrongEncryption::encrypt(lib("clear-words-in-the-text"));
    (void)StrongEncryption::decrypt(cipher);
    // The cipher was made under kPhrase, so this decrypt fails and leaves the error record that is
    // looked for below.
    configure("the wrong phrase, thirty-six chars..");
    EXPECT_THROW((void)StrongEncryption::decrypt(cipher), StrongEncryptionException);
    SAnsiString restored;
    (void)SScrambler::DecryptPasswordDB(SScrambler::EncryptPasswordDB(SAnsiString("scrambled-password")), restored);
    // The logger is ended before its files are read; searching files still being written could
    // miss a leak.
    SLogger::Terminate();

    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(drive() / "cryptlogs"))
        if (entry.is_regular_file())
            all += testsupport::readFile(entry.path());
    // The wrong phrase was traced as a failure: the files do hold this test's records.
    EXPECT_NE(all.find("Ryx error"), std::string::npos);
    // Fragments and not whole texts, so that a partly written phrase or clear text is found too.
    for (const char* secret : {"amber canyon", "the wrong phrase", "clear-words", "scrambled-password"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(all.find(secret), std::string::npos);
    }
}
