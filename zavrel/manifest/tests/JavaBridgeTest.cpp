// JavaBridgeTest.cpp — the native methods run on the JVM: a Java class compiled with javac
// loads libNembra.so and calls them on real manifest files.
#include "ManifestTestSupport.h"

#include <zavrel/shared/StringConversion.h>

namespace {

using manifesttest::ManifestTest;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class JavaBridgeTest : public ManifestTest {
protected:
    /// Runs the Java class with a method, a path ("-" for null) and a product id (escaped texts
    /// as the class reads them); its output lines, or a line naming the exit status.
    Lines java(const std::string& method, const std::string& dbpath, const std::string& product = "") {
        std::string command;
        // A sanitized library needs the sanitizer's runtime first in the JVM, and C++'s runtime
        // beside it so that the runtime's exception hooks find what they wrap.
        if (std::string(NEMBRA_PRELOAD).size() > 0)
            command += "LD_PRELOAD='" NEMBRA_PRELOAD ":libstdc++.so.6' "
                       "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:detect_odr_violation=0 ";
        command += "'" NEMBRA_JAVA "' -Xshare:off -cp '" NEMBRA_JAVA_CLASSES "' com.vormil.nembra.Nembra '" NEMBRA_LIBRARY
                   "' " + method + " '" + dbpath + "'";
        if (!product.empty()) command += " '" + product + "'";
        command += " 2>&1";
        Lines lines;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return {"<java did not start>"};
        std::string output;
        std::array<char, 4096> buffer{};
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
        const int status = pclose(pipe);
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(output.substr(start, end - start));
        if (status != 0) lines.push_back("<exit status " + std::to_string(status) + ">");
        return lines;
    }
    std::string dbpath() const { return pathText(); }
};

TEST_F(JavaBridgeTest, ProductsInstancesAndDUsCrossAsUtf16) {
    {
        auto manifest = create();
        manifest->AddInstallEntry({-1, L"prod", L"Product", L"prod-1.0-en-nu", L"", L"Prod"});
        manifest->AddInstallEntry({-1, L"Größe\U0001F600", L"Patch", L"g-1.0-en-nu", L"", L"G"});
        manifest->AddInstallEntry({-1, L"off", L"Product", L"off-1.0-en-nu", L"", L"Off"});
        manifest->AddInstallEntryPrime({3, 0});  // disabled entries are listed too
        for (const wchar_t* id : {L"a@prod", L"b@off", L"c@prod", L"plain", L"d@x@y", L"e@Größe\U0001F600"})
            manifest->AddInstance({-1, id, L""});
        manifest->AddDU({-1, L"first", L"1.0", L"en", L"x86", L"3", 1});
        manifest->AddDU({-1, L"Second", L"2.0", L"core", L"nu", L"1", 1});
        manifest->AddDU({-1, L"third", L"1.0", L"core", L"nu", L"1", 1});
        manifest->AddDUHaveInfo({1, 2});
        manifest->AddDUHaveInfo({1, 1});
        manifest->AddDUHaveInfo({2, 3});
    }
    const std::string unusual = "Gr\\u00f6\\u00dfe\\ud83d\\ude00";
    EXPECT_EQ(java("products", dbpath()), (Lines{"length=3", "[prod]", "[" + unusual + "]", "[off]"}));
    // One element per instance row: the matches first, "plain" (no "@") skipped.
    EXPECT_EQ(java("instances", dbpath(), "prod"), (Lines{"length=6", "[a]", "[c]", "[]", "[]", "[]", "[]"}));
    EXPECT_EQ(java("instances", dbpath(), "x@y"), (Lines{"length=6", "[d]", "[]", "[]", "[]", "[]", "[]"}));
    EXPECT_EQ(java("instances", dbpath(), unusual), (Lines{"length=6", "[e]", "[]", "[]", "[]", "[]", "[]"}));
    // In the order of the DU table, without revisions.
    EXPECT_EQ(java("dus", dbpath(), "prod"), (Lines{"length=2", "[first-1.0-en-x86]", "[second-2.0-core-nu]"}));
    EXPECT_EQ(java("dus", dbpath(), unusual), (Lines{"length=1", "[third-1.0-core-nu]"}));
    EXPECT_EQ(java("dus", dbpath(), "unknown"), Lines{"length=0"});
    EXPECT_EQ(java("features", dbpath(), "prod"), Lines{"length=0"});
    EXPECT_EQ(java("sql", dbpath(), "select 1"), Lines{"length=0"});
}

TEST_F(JavaBridgeTest, EveryFailureAnswersAnEmptyArrayAndTheJvmGoesOn) {
    EXPECT_EQ(java("products", dbpath()), Lines{"length=0"});  // no file
    EXPECT_FALSE(fs::exists(hostPath()));
    EXPECT_EQ(java("products", "-"), Lines{"length=0"});  // null path

    fs::create_directories(hostPath().parent_path());
    testsupport::writeFile(hostPath(), std::string(4096, 'x'));  // no database
    EXPECT_EQ(java("dus", dbpath(), "prod"), Lines{"length=0"});
    EXPECT_EQ(testsupport::readFile(hostPath()), std::string(4096, 'x'));

    fs::remove(hostPath());
    ASSERT_EQ(sqlite3("create table MetaInfo (key varchar(64),value varchar(64));\n"
                      "insert into MetaInfo values ('version','0');\n"),
              "");  // damaged: a version without an id
    EXPECT_EQ(java("instances", dbpath(), "prod"), Lines{"length=0"});
}

}  // namespace
