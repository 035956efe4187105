// DomDocumentTest.cpp — loading and saving XML files, and files that try to reach outside.
#include "XmlTestSupport.h"

#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/XmlText.h>

#include "SourceTree.h"

#include <xercesc/dom/DOM.hpp>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace OemParser;

namespace {

// Counts the elements of that name at every depth of the document.
std::size_t countElements(xercesc::DOMDocument* document, const XMLCh* name) {
    return document->getElementsByTagName(name)->getLength();
}

// A loopback listener that counts the connections made to it, closing each at once so that a
// client that did connect fails quickly instead of waiting for an answer.
class LoopbackListener {
public:
    // Everything the thread reads is set up before it starts; a failure in any step throws, so a
    // test does not run against a listener that is not there.
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which lets the system choose a free one; getsockname below reads
        // back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The calls run from left to right and stop at the first failure, so each one can rely on
        // those before it.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            while (!stop_) {
                // Waits 20 milliseconds at most, so that the loop soon looks at stop_ again even
                // when no client comes.
                pollfd waiting{fd_, POLLIN, 0};
                if (::poll(&waiting, 1, 20) <= 0) continue;
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) continue;
                ++connections_;
                ::close(client);
            }
        });
    }
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // socket closed, so that the thread does not poll a closed descriptor.
    ~LoopbackListener() {
        stop_ = true;
        acceptor_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    int fd_ = -1;
    int port_ = 0;
    // Atomic, like the counter below, because the test's thread and the acceptor thread both use
    // it.
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
};

}  // namespace

using DomDocumentTest = XmlFilesTest;

// Saves a real seed under a second name and compares what is read back with the first document, by
// root name and by number of required units.
TEST_F(DomDocumentTest, SampleSeedSurvivesLoadSaveLoad) {
    const std::string seed =
        testsupport::readFile(testsupport::samplePackageFolder() / "dunit/reports.server-4.0-core-32/seed.xml");
    // An empty text would mean that the sample was not read, and the checks below would say
    // little.
    ASSERT_FALSE(seed.empty());
    const std::wstring path = plant("pkg/seed.xml", seed);
    const auto& names = OemStrings();

    auto document = loadDomDocument(path);
    ASSERT_TRUE(document);
    const auto required = countElements(document.get(), names.requiredDeploymentUnit);
    // Pins the count in the sample, so that the comparison after the reload is not one of zero
    // with zero.
    EXPECT_EQ(required, 2u);
    ASSERT_TRUE(saveDomDocument(document.get(), L"C:\\pkg\\saved.xml"));

    auto reloaded = loadDomDocument(L"C:\\pkg\\saved.xml");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(countElements(reloaded.get(), names.requiredDeploymentUnit), required);
    EXPECT_EQ(FromXMLChString(reloaded->getDocumentElement()->getTagName()),
              FromXMLChString(document->getDocumentElement()->getTagName()));
}

// Covers the three stages at which a load can fail: no such path, a path that is a folder, and a
// file whose text is not well-formed XML.
TEST_F(DomDocumentTest, FailuresAreReportedWithThePath) {
    plant("pkg/broken.xml", "<seed><unclosed></seed>");
    struct Case {
        const char* name;
        std::wstring path;
        std::string message;
    };
    const Case cases[] = {
        {"missing", L"C:\\pkg\\missing.xml", "[Error] File to transform doesn't exist : C:\\pkg\\missing.xml"},
        {"folder", L"C:\\pkg", "[Error] File is not readable: C:\\pkg"},
        {"not well formed", L"C:\\pkg\\broken.xml", "[Error] Unable to parse xml file : C:\\pkg\\broken.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DomDocumentPtr document;
        // The console is captured around the load so that the error line can be compared.
        const auto [out, err] = captureConsole([&] { document = loadDomDocument(c.path); });
        EXPECT_FALSE(document);
        // Looks for the message within the output instead of comparing the whole, which leaves
        // room for further text around it.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST_F(DomDocumentTest, SavingNoDocumentWritesNothing) {
    // Starts as true, so that a false below must come from the call.
    bool saved = true;
    const auto [out, err] = captureConsole([&] { saved = saveDomDocument(nullptr, L"C:\\pkg\\out.xml"); });
    EXPECT_FALSE(saved);
    // Compared as a whole: this one line is all that may be reported.
    EXPECT_EQ(err, "[Error] Document is NULL. Nothing to write to : C:\\pkg\\out.xml\n");
    EXPECT_FALSE(std::filesystem::exists(host("pkg/out.xml")));
}

// Saving does not create the folder: the load works, and the save reports an error and returns
// false.
TEST_F(DomDocumentTest, SavingIntoAMissingFolderFails) {
    auto document = loadDomDocument(plant("pkg/seed.xml", "<seed/>"));
    ASSERT_TRUE(document);
    bool saved = true;
    const auto [out, err] = captureConsole([&] { saved = saveDomDocument(document.get(), L"C:\\nowhere\\out.xml"); });
    EXPECT_FALSE(saved);
    EXPECT_NE(err.find("[Error] Error saving file : "), std::string::npos) << err;
}

// Documents that name files and addresses outside themselves: nothing of them is read or
// fetched, and the documents' own content still loads where it is well formed.
TEST_F(DomDocumentTest, OutsideEntitiesAndDtdsAreNeverRead) {
    // One listener serves all the cases, so its count covers every case run so far.
    LoopbackListener listener;
    // The path on the host, not a C: path, because it goes into the XML text as a system
    // identifier that a resolving parser would open directly.
    const std::string secretPath = host("secret/password.txt").string();
    testsupport::writeFile(host("secret/password.txt"), "TOPSECRET");
    testsupport::writeFile(host("secret/marker.dtd"), "<!ENTITY marker \"FROMDTD\">");
    // The port is known only at run time, so the address is put together here.
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/x.dtd";

    struct Case {
        const char* name;
        std::string xml;
    };
    const Case cases[] = {
        {"external entity by file path",
         "<!DOCTYPE seed [<!ENTITY leak SYSTEM \"" + secretPath + "\">]><seed a=\"1\">&leak;</seed>"},
        {"external entity by file URL",
         "<!DOCTYPE seed [<!ENTITY leak SYSTEM \"file://" + secretPath + "\">]><seed a=\"1\">&leak;</seed>"},
        {"parameter entity",
         "<!DOCTYPE seed [<!ENTITY % leak SYSTEM \"" + secretPath + "\"> %leak;]><seed a=\"1\"/>"},
        {"external DTD naming a local file",
         "<!DOCTYPE seed SYSTEM \"" + host("secret/marker.dtd").string() + "\"><seed a=\"1\">&marker;</seed>"},
        {"external DTD at an address", "<!DOCTYPE seed SYSTEM \"" + url + "\"><seed a=\"1\"/>"},
        {"external entity at an address",
         "<!DOCTYPE seed [<!ENTITY leak SYSTEM \"" + url + "\">]><seed a=\"1\">&leak;</seed>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = plant("pkg/planted.xml", c.xml);
        DomDocumentPtr document;
        const auto [out, err] = captureConsole([&] { document = loadDomDocument(path); });
        // Both outcomes are accepted, a refused document and a loaded one. When it loads, neither
        // its text nor its saved form may hold the outside content.
        if (document) {
            const std::wstring text = FromXMLChString(document->getDocumentElement()->getTextContent());
            EXPECT_EQ(text.find(L"TOPSECRET"), std::wstring::npos);
            EXPECT_EQ(text.find(L"FROMDTD"), std::wstring::npos);
            // The saved file is checked as well, since an entity could be expanded on writing and
            // not show in the text content.
            ASSERT_TRUE(saveDomDocument(document.get(), L"C:\\pkg\\planted.out.xml"));
            const std::string saved = read("pkg/planted.out.xml");
            EXPECT_EQ(saved.find("TOPSECRET"), std::string::npos) << saved;
            EXPECT_EQ(saved.find("FROMDTD"), std::string::npos) << saved;
        }
        // Holds for refused documents too: a parser message must not quote the outside file.
        EXPECT_EQ(out.find("TOPSECRET"), std::string::npos);
        EXPECT_EQ(err.find("TOPSECRET"), std::string::npos);
        // Checked after each case, so a connection shows up under the name of the case that made
        // it or of a later one.
        EXPECT_EQ(listener.connections(), 0);
    }
}

// The counterpart of the test above: shutting out external entities must not turn off those
// defined in the document itself.
TEST_F(DomDocumentTest, InternalEntitiesStillExpand) {
    const std::wstring path = plant("pkg/internal.xml", "<!DOCTYPE seed [<!ENTITY name \"Reports\">]><seed>&name;</seed>");
    auto document = loadDomDocument(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(FromXMLChString(document->getDocumentElement()->getTextContent()), L"Reports");
}

// Guards the table of XML names: its size, two sample entries, and that repeated calls give the
// same object.
TEST(OemStringsTest, HoldsEveryNameOnce) {
    const auto& names = OemStrings();
    // Checked at compile time. A name added to or removed from the struct stops the build until
    // this count is changed too.
    static_assert(sizeof(names) == 65 * sizeof(const XMLCh*));
    EXPECT_EQ(FromXMLChString(names.cloneProduct), L"cloneProduct");
    EXPECT_EQ(FromXMLChString(names.shortcutProductPropertyExcludeList), L"shortcutProductPropertyExcludeList");
    EXPECT_EQ(&OemStrings(), &names);
}

TEST(XmlTextTest, WideTextRoundTripsThroughUtf16) {
    (void)OemStrings();
    // An empty text, plain ASCII, and a text with characters on both sides of 0xFFFF; the last one
    // needs a surrogate pair on the way.
    for (const wchar_t* text : {L"", L"abc", L"Gr\u00fc\u00dfe \U0001F600"}) {
        EXPECT_EQ(FromXMLChString(ToXMLChString(text).get()), text);
    }
}
