// EngineExitTest.cpp — the engine program's exit code tells a package that loads from one
// that does not: a DU that cannot be read fails the run.
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// The product's one feature is empty and its three sequences hold nothing, so the seed loads
// without giving the run any unit to process.
const std::string kProductSeed =
    R"(<productSeed><product id="Quenex.Reports-4.0-core-nu" type="core" revision="4.0.1.0" defaultObjectModel="64"
         productShortName="reports" installiverseId="quenex.suite-4.0" schemaVersion="4"
         minimumZavrelVersion="4.0.0.0"><feature id="root"/></product>
       <productSequence/><productSequence/><productSequence/></productSeed>)";

// Runs the engine on C:\pkg; its exit code.
int runEngine(const testsupport::TempSystemRoot& root) {
    // The single quotes keep the shell from reading the backslash in the package path as an
    // escape.
    const std::string command = (testprograms::buildFolder() / "Zavrel").string() + " -package 'C:\\pkg' > " +
                                (root.path() / "engine.out").string() + " 2>&1";
    const int status = std::system(command.c_str());
    // A run ended by a signal answers 128 plus its number, for example 139 for signal 11, so a
    // crash cannot pass for the expected 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(EngineExitTest, APackageWithAnUnreadableDUIsNoSuccess) {
    testsupport::TempSystemRoot root;
    const auto package = root.path() / "drives/c/pkg/dunit";
    testsupport::writeFile(package / "quenex.reports-4.0-core-nu/product.seed.xml", kProductSeed);
    // The sound package runs first, so the later exit code 1 can come only from the folder added
    // in between.
    EXPECT_EQ(runEngine(root), 0) << testsupport::readFile(root.path() / "engine.out");

    // Neither element is closed, which makes the seed malformed XML.
    testsupport::writeFile(package / "broken-4.0-core-nu/seed.xml", "<duseed><deploymentUnit id=\"broken\">");
    EXPECT_EQ(runEngine(root), 1);
    const std::string output = testsupport::readFile(root.path() / "engine.out");
    EXPECT_NE(output.find("Unreadable DU folder: C:\\pkg\\dunit\\broken-4.0-core-nu\\"), std::string::npos) << output;
    EXPECT_NE(output.find("Package C:\\pkg has 1 unreadable DU folder(s)."), std::string::npos) << output;
}

TEST(EngineExitTest, CommandLineErrorsEndTheRunWithTheUsageAndTheLogIsShownAsAHostPath) {
    testsupport::TempSystemRoot root;
    const std::string engine = (testprograms::buildFolder() / "Zavrel").string();
    const std::string out = (root.path() / "engine.out").string();
    // The first command line has an unknown option, the second an -l without its argument. The
    // leading blank separates them from the program's path.
    for (const char* bad : {" -bogus", " -q -l"}) {
        SCOPED_TRACE(bad);
        const int status = std::system((engine + bad + " > " + out + " 2>&1").c_str());
        // WEXITSTATUS has a meaning only after a normal exit, so this must hold before the code is
        // read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string output = testsupport::readFile(out);
        EXPECT_NE(output.find("Usage:"), std::string::npos) << output;
        EXPECT_NE(output.find("-resume_after_cache Resume the installation after cache 1"), std::string::npos);
    }
    const int status = std::system((engine + " -l 'C:\\my logs' Secret=hunter2 > " + out + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string output = testsupport::readFile(out);
    EXPECT_NE(output.find("Log file: C:\\my logs\\zavrel.log"), std::string::npos) << output;
    EXPECT_NE(output.find("Log file on this machine: " + (root.path() / "drives/c/my logs/zavrel.log").string()),
              std::string::npos)
        << output;
    const std::string log = testsupport::readFile(root.path() / "drives/c/my logs/zavrel.log");
    // main logs this line before RunEngine receives the arguments, so finding it here shows that
    // lines logged before -l is known still reach the file.
    EXPECT_NE(log.find("starting."), std::string::npos);
    // The value of the Secret assignment must not be written to the log.
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
}
