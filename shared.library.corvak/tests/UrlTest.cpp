// UrlTest.cpp — plain URLs, repository file URLs with their GUID-tagged names, and the texts of
// FRSUrlException from the generated language modules (English, Dutch) and, without modules,
// from the built-in English texts with their trailing blanks.
#include <corvak/CUrlBase.h>
#include <corvak/FRSUrl.h>
#include <corvak/SResManager.h>

#include "CorvakTestSupport.h"
#include "ModuleSupport.h"

#include <sstream>
#include <string>
#include <thread>

using namespace corvaktest;

namespace {

// Exposes the parser so that one object can parse several texts.
struct ParsedUrl : CUrlBase {
    using CUrlBase::ParseAndSetUrl;
};

// The parts expected from parsing url, and the text that MakeURL() joins from them again.
struct PlainCase {
    const char* url;
    const char* protocol;
    const char* server;
    const char* path;
    const char* query;
    const char* made;
};

TEST(UrlTest, PlainUrlSplitsAndJoins) {
    const PlainCase cases[] = {
        {"p://h/a/b?x=1", "p", "h", "a/b", "x=1", "p://h/a/b?x=1"},
        {"p://h", "p", "", "h", "", "p:///h"},  // no "/": the server keeps its value
        {"p://h:8080/x#f", "p", "h:8080", "x#f", "", "p://h:8080/x#f"},
        {"p://u:pw@h/a?b?c", "p", "u:pw@h", "a", "b?c", "p://u:pw@h/a?b?c"},
        {"host/path", "", "host", "path", "", "://host/path"},  // no "://": the protocol keeps its value
        {"p://h/a%20b?q=%41", "p", "h", "a%20b", "q=%41", "p://h/a%20b?q=%41"},  // nothing decoded
        {"", "", "", "", "", ":///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A new object for each row, so parts that the text lacks come out empty instead of
        // keeping an earlier value.
        const CUrlBase url(lib(c.url));
        EXPECT_EQ(narrow(url.GetProtocol()), c.protocol);
        EXPECT_EQ(narrow(url.GetServer()), c.server);
        EXPECT_EQ(narrow(url.GetPath()), c.path);
        EXPECT_EQ(narrow(url.GetQueryString()), c.query);
        EXPECT_EQ(narrow(url.MakeURL()), c.made);
    }
    ParsedUrl url;
    ASSERT_TRUE(url.ParseAndSetUrl(lib("p://h/a?x=1")));
    // Without "://" and "/", protocol "p" and server "h" stay; the path becomes "other" and the
    // old query "x=1" is cleared.
    ASSERT_TRUE(url.ParseAndSetUrl(lib("other")));  // only the path and the query change
    EXPECT_EQ(narrow(url.MakeURL()), "p://h/other");

    CUrlBase made(lib("http"), lib("s"), lib("x"), SLibString());
    EXPECT_EQ(narrow(made.MakeURL()), "http://s/x");
    // The "?" is written only when there is a query, as the text before this call shows.
    made.SetQueryString(lib("a=1"));
    EXPECT_EQ(narrow(made.MakeURL()), "http://s/x?a=1");
}

// In each row dir and file put together give path; dir ends with its "/" or is empty.
struct FileCase {
    const char* url;
    const char* server;
    const char* path;
    const char* dir;
    const char* file;
    const char* made;
};

TEST(FRSUrlTest, RepositoryUrlsParseLowerCaseAndPrint) {
    // Only the path is lower-cased; protocol and server keep their case. GetPath() keeps
    // backslashes and an extra leading "/", while MakeURL() prints "/" for a backslash and a
    // single "/" after the server.
    const FileCase cases[] = {
        {"FrS://srv", "srv", "", "", "", "FrS://srv/"},
        {"frs://srv/Dir\\Sub/File.TXT", "srv", "dir\\sub/file.txt", "dir\\sub/", "file.txt", "frs://srv/dir/sub/file.txt"},
        {"FRS://Srv/Input/A.TXT", "Srv", "input/a.txt", "input/", "a.txt", "FRS://Srv/input/a.txt"},
        {"frs://s/a/b.txt?x=1", "s", "a/b.txt?x=1", "a/", "b.txt?x=1", "frs://s/a/b.txt?x=1"},
        {"frs://s/name", "s", "name", "", "name", "frs://s/name"},
        {"frs://s//lead/x.y", "s", "/lead/x.y", "/lead/", "x.y", "frs://s/lead/x.y"},
        // A path is a text: ".." and escapes stay as written for whoever maps it to files.
        {"frs://s/../../etc/Passwd", "s", "../../etc/passwd", "../../etc/", "passwd", "frs://s/../../etc/passwd"},
        {"frs://s/%2E%2E/x", "s", "%2e%2e/x", "%2e%2e/", "x", "frs://s/%2e%2e/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const FRSUrl url(lib(c.url));
        EXPECT_EQ(narrow(url.GetServer()), c.server);
        EXPECT_EQ(narrow(url.GetPath()), c.path);
        EXPECT_EQ(narrow(url.GetDir()), c.dir);
        EXPECT_EQ(narrow(url.GetFilename()), c.file);
        // Unlike CUrlBase, this class splits off no query: "?x=1" remains part of the path and the
        // file name.
        EXPECT_TRUE(url.GetQueryString().isEmpty());
        EXPECT_EQ(narrow(url.MakeURL()), c.made);
        // The printed text parses back to the same URL.
        EXPECT_EQ(narrow(FRSUrl(url.MakeURL()).MakeURL()), c.made);
    }

    // This constructor takes the path apart from the server, lower-cases it and drops its leading
    // "/".
    FRSUrl built(lib("s"), lib("/A/b.txt"));
    EXPECT_EQ(narrow(built.GetPath()), "a/b.txt");
    EXPECT_EQ(narrow(built.MakeURL()), "frs://s/a/b.txt");
    std::ostringstream printed;
    printed << built;
    EXPECT_EQ(printed.str(), "frs://s/a/b.txt");
    EXPECT_FALSE(built.isEmpty());
    // A default URL counts as empty although its protocol is already "frs".
    EXPECT_TRUE(FRSUrl().isEmpty());
    EXPECT_EQ(narrow(FRSUrl().GetProtocol()), "frs");

    // Assigning a URL without a path changes only protocol and server.
    built = lib("FRS://other");
    EXPECT_EQ(narrow(built.MakeURL()), "FRS://other/a/b.txt");
    EXPECT_EQ(narrow(built.GetFilename()), "b.txt");
}

TEST(FRSUrlTest, DirectoryAndFileNameEdits) {
    FRSUrl url(lib("s"), lib("a/b.txt"));
    // The directory is lower-cased and given its closing "/", then the path is rebuilt with the
    // present file name.
    url.SetDir(lib("New"));
    EXPECT_EQ(narrow(url.GetDir()), "new/");
    EXPECT_EQ(narrow(url.GetPath()), "new/b.txt");
    // The whole text is put behind the directory, but only its last part becomes the file name.
    // From here dir "new/" plus file "c.txt" no longer gives the path "new/sub/c.txt".
    url.SetFilename(lib("Sub/C.TXT"));
    EXPECT_EQ(narrow(url.GetFilename()), "c.txt");
    EXPECT_EQ(narrow(url.GetPath()), "new/sub/c.txt");
    EXPECT_EQ(narrow(url.GetDir()), "new/");  // the directory field is not changed
    url.SetPath(lib("/"));
    EXPECT_EQ(narrow(url.GetPath()), "/");

    // Long names are kept whole, however the path is edited.
    const std::string longName(3000, 'n');
    // The file name has 3004 characters, extension included; a fixed buffer or a path limit in any
    // of the edits would cut it.
    FRSUrl longUrl(lib("s"), lib(("d/" + longName + ".txt").c_str()));
    EXPECT_EQ(narrow(longUrl.GetFilename()), longName + ".txt");
    longUrl.SetDir(lib("other"));
    EXPECT_EQ(narrow(longUrl.GetPath()), "other/" + longName + ".txt");
    longUrl.SetFilename(lib((longName + "2.bin").c_str()));
    EXPECT_EQ(narrow(longUrl.GetPath()), "other/" + longName + "2.bin");
}

TEST(FRSUrlTest, IsFRSUrl) {
    const std::pair<const char*, bool> cases[] = {{"frs://a", true},  {"FRS://a", true}, {"frs://", true},
                                                  {"frs:a", false},   {"p://a", false},  {"", false},
                                                  {"frsx://a", false}, {"a frs://", false}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FRSUrl::IsFRSUrl(lib(text)), expected);
    }
}

TEST(FRSUrlTest, GuidTaggedFileNames) {
    struct Case {
        const char* stored;
        const char* original;
        const char* trimmed;
    };
    // GetOriginalFilename removes each "-guid[...]" tag, then one "X" from an escaped "-Xguid[".
    // TrimLastGUIDFromFilename removes only the last tag and leaves escapes alone. For
    // "my-Xguid[1]-guid[ab12].txt" the tag goes first and then the X, giving "my-guid[1].txt";
    // that result must not be taken for a tag again.
    const Case cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"Sales-guid[12ab]-guid[34cd].txt", "Sales.txt", "Sales-guid[12ab].txt"},
        {"a-guid[1]-guid[2].x", "a.x", "a-guid[1].x"},
        {"a-Xguid[b].txt", "a-guid[b].txt", "a-Xguid[b].txt"},
        {"a-XXguid[b].txt", "a-Xguid[b].txt", "a-XXguid[b].txt"},
        {"my-Xguid[1]-guid[ab12].txt", "my-guid[1].txt", "my-Xguid[1].txt"},  // an escaped name, then a tag
        {"guid[x].txt", "guid[x].txt", "guid[x].txt"},
        {"-Xguid[b]", "-Xguid[b]", "-Xguid[b]"},  // the "-" is the first character: no escape
        {"aXguid[b]", "aXguid[b]", "aXguid[b]"},
        {"-guid[1]", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // New for each row, so that a report belongs to the name in the trace; well-formed names
        // must cause none.
        AssertCapture reports;
        EXPECT_EQ(narrow(FRSUrl::GetOriginalFilename(lib(c.stored))), c.original);
        EXPECT_EQ(narrow(FRSUrl::TrimLastGUIDFromFilename(lib(c.stored))), c.trimmed);
        EXPECT_TRUE(reports.reports().empty());
    }
    AssertCapture reports;
    EXPECT_EQ(narrow(FRSUrl::GetOriginalFilename(lib("x-guid[abc"))), "x-guid[abc");
    EXPECT_TRUE(reports.reported("false", "Could not find guid closing tag"));
    // The unclosed last tag stops the trimming: the name comes back unchanged, and the complete
    // "-guid[1]" before it stays too.
    EXPECT_EQ(narrow(FRSUrl::TrimLastGUIDFromFilename(lib("a-guid[1]-guid[2"))), "a-guid[1]-guid[2");
    EXPECT_TRUE(reports.reported("false", "Original file name may be incorrect [a-guid[1]-guid[2]."));
}

struct ErrorCase {
    const char* url;
    const char* reason;
};

// "frs:/x" has no "://" and so no protocol at all, while "ftp" is one but the wrong one. The last
// row puts "%1 %2" into the URL to show that text inserted into a reason is not searched for
// placeholders.
const ErrorCase kBuiltInErrors[] = {
    {"frs://", "No File Repository Server name was specified in the file URL frs://"},
    {"frs:/x", "No protocol is specified in the file URL frs:/x"},
    {"ftp://srv/a", "The protocol specified in the file URL ftp://srv/a is not valid. Protocol should be frs"},
    {"%1 %2://x", "The protocol specified in the file URL %1 %2://x is not valid. Protocol should be frs"},
};

// Each failing URL gives code 1, the finished reason, an empty detail and the full texts.
void expectErrors(const ErrorCase (&cases)[4], const char* prefix, const char* suffix) {
    // The parameter accepts arrays of exactly four rows, so a row added to either table needs a
    // new size here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            FRSUrl url(lib(c.url));
            ADD_FAILURE() << "no exception";
        } catch (const FRSUrlException& e) {
            EXPECT_EQ(e.getCode(), 1);
            EXPECT_EQ(show(e.getReason()), c.reason);
            EXPECT_TRUE(e.getDetail().isEmpty());
            EXPECT_EQ(show(e.toString()), std::string(prefix) + c.reason + suffix);
            // summary() is the text of toString() followed by ":" and the detail, which is empty
            // for these errors.
            EXPECT_EQ(show(e.summary()), std::string(prefix) + c.reason + suffix + ":");
        }
    }
}

TEST(FRSUrlTest, BuiltInTextsWithoutLanguageModules) {
    ModuleRoot modules;  // no module installed
    modules.useBinDir();
    // Declared after the module root, so it is destroyed before it.
    SResManager::Scope resources;
    expectErrors(kBuiltInErrors, "File URL initialization error: ", ". ");
    EXPECT_EQ(show(FRSUrlException(1, lib("r"), lib("d")).summary()), "File URL initialization error: r. :d");
    // A code without a text of its own gives the general message, which leaves out the reason "r"
    // but still ends with the detail.
    EXPECT_EQ(show(FRSUrlException(7, lib("r"), lib("d")).summary()), "Unknown error (exception).  :d");

    // A failed parse keeps what the steps before it set.
    FRSUrl url(lib("s"), lib("a/b.txt"));
    // The protocol is stored before it is checked, so the throw leaves "ftp" with the old server
    // and path. After a failed assignment the URL is neither the old nor the new one.
    EXPECT_THROW(url = lib("ftp://x/y"), FRSUrlException);
    EXPECT_EQ(narrow(url.MakeURL()), "ftp://s/a/b.txt");
}

TEST(FRSUrlTest, TextsFromTheEnglishAndDutchModules) {
    ModuleRoot modules;
    modules.install(CORVAK_LANGUAGE_MODULE_DIR, {"Zumbel140_en", "Zumbel140_nl"});
    modules.useBinDir();
    SResManager::Scope resources;
    // The English module holds the same texts, trailing blanks included.
    EXPECT_EQ(show(SResManager::LoadStringW(46606, 1033)), "Unknown error (exception).  ");
    // The reason takes the place of %1, which is where the prefix and suffix passed to
    // expectErrors come from.
    EXPECT_EQ(show(SResManager::LoadStringW(47000, 1033)), "File URL initialization error: %1. ");
    LCID previous = 0;
    // Fills previous with the value that the closing ThreadUninitialize call takes; keep the two
    // calls paired on one thread.
    ASSERT_TRUE(SResManager::ThreadInitialize(1033, previous));
    expectErrors(kBuiltInErrors, "File URL initialization error: ", ". ");
    SResManager::ThreadUninitialize(previous);

    // The language is set per thread, so Dutch gets a thread of its own. It is joined at once,
    // while modules and resources still exist.
    std::thread([] {
        LCID before = 0;
        // A failure here leaves only the lambda, not the test function around it.
        ASSERT_TRUE(SResManager::ThreadInitialize(1043, before));
        const ErrorCase dutch[] = {
            {"frs://", "Er is geen naam van een File Repository Server opgegeven in de bestands-URL frs://"},
            {"frs:/x", "Er is geen protocol opgegeven in de bestands-URL frs:/x"},
            {"ftp://srv/a", "Het protocol in de bestands-URL ftp://srv/a is niet geldig. Het protocol moet frs zijn"},
            {"%1 %2://x", "Het protocol in de bestands-URL %1 %2://x is niet geldig. Het protocol moet frs zijn"},
        };
        expectErrors(dutch, "Fout bij initialisering van bestands-URL: ", ". ");
        EXPECT_EQ(show(FRSUrlException(2, lib("r"), lib("d")).summary()), "Onbekende fout (uitzondering).  :d");
        SResManager::ThreadUninitialize(before);
    }).join();
}

} // namespace
