// SeedFuzzTest.cpp — mutated seeds (bytes flipped, pieces of markup, huge and negative
// numbers, references to NUL, deep nesting inserted, ranges cut or doubled, required parts
// removed, a product sequences file that does not parse) never crash the readers. Each case
// runs in a child process, as the engine would: it either reads the seed or ends cleanly — no
// model, a logged failure or the refusal of a damaged seed. An assertion report (a damaged
// package is input, not a fault of the installer), a sanitizer report, any other signal or a
// hang fails the test with the case's seed and input kept on disk. Runs for a bounded time
// (FuzzBudget.h).
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/SeedExceptions.h>

#include "SeedPackageFixture.h"

#include <FuzzBudget.h>

#include <platform/HostPath.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kDUSeed = R"(<?xml version="1.0"?>
<duseed>
  <deploymentUnit id="Reports.Server-4.0-core-64" revision="4.0.1.5" schemaVersion="4" sizeInCache="1024">
    <requiredDeploymentUnit ref="Reports.Common-4.0-core"/>
  </deploymentUnit>
  <properties><propertyDeclaration id="ServerName" defaultValue="localhost"/></properties>
  <actionDeclaration id="Configure"><source name="Plenko.dll" type="sharedlib"><execute entryPoint="Configure"/></source></actionDeclaration>
  <prerequisite id="diskspace" type="ERROR" description="d"><condition><not><condition property="a" value="1"/></not></condition></prerequisite>
  <diskCostInfo rootFolder="[InstallDir]" extraCost="2048"/>
  <install>
    <actionSequence ref="InstallFiles"><action id="InstallDUBundle"><arg name="bundle" value="s.msi"/></action></actionSequence>
    <actionSequenceDeclaration id="ConfigureServer" after="ConfigureProducts"><property id="Configured" value="true"/><action id="Configure"/></actionSequenceDeclaration>
  </install>
  <uninstall/>
</duseed>)";

const std::string kAssemblyList = R"(<assembly><sourcedir><file name="a.dll" installdir="[InstallDir]" size="4096"/>
<file name="b.dll" installdir="[DataDir]" size="12"/></sourcedir></assembly>)";

const std::string kProductSeed = R"(<productSeed>
  <product id="Quenex.Reports-4.0-core-nu" type="core" revision="4.0.1.0" defaultObjectModel="64" productShortName="reports"
           installiverseId="quenex.suite-4.0" schemaVersion="4" minimumZavrelVersion="4.0.0.0" sizeInCache="100">
    <feature id="root"><feature id="server"><requiredDeploymentUnit ref="Reports.Server-4.0-core"/></feature></feature>
  </product>
  <productSequence/><productSequence><property id="a" value="1"/></productSequence><productSequence/>
</productSeed>)";

const std::string kPieces[] = {"<",  ">",  "/>", "</a>", "<a>", "\"", "'", "&#0;", "&amp;", "&#x10FFFF;", "-1",
                               "99999999999999999999", "9223372036854775807", "<![CDATA[", "<!--", "\xFF\xFE",
                               "\xC3", std::string(1, '\0'), " encoding=\"latin1\"", "<actionSequence ref=\"x\">"};

std::string mutated(const std::string& base, std::mt19937_64& random) {
    std::string text = base;
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 6) {
            case 0:
                if (!text.empty() && at < text.size()) text[at] = static_cast<char>(random());
                break;
            case 1: text.insert(at, kPieces[random() % std::size(kPieces)]); break;
            case 2: text.erase(at, random() % 32); break;
            case 3: text.insert(at, text.substr(at, random() % 200)); break;
            case 4: {
                // Deep nesting, up to well beyond any limit, balanced or left open.
                const std::size_t levels = random() % 8 == 0 ? 50000 : random() % 3000;
                std::string deep;
                for (std::size_t n = 0; n < levels; ++n) deep += "<actionSequence ref=\"d\">";
                if (random() % 2 == 0)
                    for (std::size_t n = 0; n < levels; ++n) deep += "</actionSequence>";
                // After the end of a tag, so that the nesting lands in element content.
                const std::size_t content = text.find('>', at);
                text.insert(content == std::string::npos ? at : content + 1, deep);
                break;
            }
            default: {
                // A number attribute set to an extreme value.
                const std::size_t quote = text.find("=\"", at);
                if (quote != std::string::npos) text.insert(quote + 2, random() % 2 ? "-" : "99999999999");
                break;
            }
        }
    }
    return text;
}

/// `text` without the first element named `name` (start tag to its end tag, or the empty
/// element), or unchanged when it has none.
std::string withoutElement(std::string text, const std::string& name) {
    const std::size_t start = text.find("<" + name);
    if (start == std::string::npos) return text;
    const std::size_t tagEnd = text.find('>', start);
    std::size_t end = tagEnd + 1;
    if (text[tagEnd - 1] != '/') {
        const std::size_t close = text.find("</" + name + ">", tagEnd);
        end = close == std::string::npos ? tagEnd + 1 : close + name.size() + 3;
    }
    return text.erase(start, end - start);
}

/// The product seed with three placeholders, the sequences left to a companion file.
std::string productWithPlaceholders() {
    std::string text = kProductSeed;
    const std::string inlineSequence = R"(<productSequence><property id="a" value="1"/></productSequence>)";
    return text.replace(text.find(inlineSequence), inlineSequence.size(), "<productSequence/>");
}

/// A damaged package of the kinds a damaged medium gives: a seed without a required part,
/// a product sequences file that does not parse, action sequences nested 300 to 1,000 deep.
/// Sets the three seeds (and the companion file, empty for none); returns the damaged one.
std::string damagedPackage(std::mt19937_64& random, std::string& du, std::string& product, std::string& companion) {
    switch (random() % 5) {
        case 0: du = withoutElement(du, "deploymentUnit"); return du;
        case 1: du = withoutElement(du, random() % 2 ? "install" : "uninstall"); return du;
        case 2: {
            // Fewer root sequences than a product has.
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) product = withoutElement(product, "productSequence");
            return product;
        }
        case 3: {
            product = productWithPlaceholders();
            const std::string whole = "<productSequences><productSequence><property id=\"b\" value=\"2\"/></productSequence>"
                                      "<productSequence/><productSequence/></productSequences>";
            companion = whole.substr(0, random() % whole.size());  // cut short: does not parse
            return companion;
        }
        default: {
            const std::size_t levels = 300 + random() % 701;
            std::string deep;
            for (std::size_t n = 0; n < levels; ++n) deep += "<actionSequence ref=\"d\">";
            for (std::size_t n = 0; n < levels; ++n) deep += "</actionSequence>";
            du.insert(du.find("<install>") + 9, deep);
            return du;
        }
    }
}

class SeedFuzzTest : public seedtest::SeedPackageFixture {
protected:
    // Writes the seeds of case `caseSeed`, the mutated or damaged one among them; returns it.
    std::string writeCase(std::uint64_t caseSeed) {
        std::mt19937_64 random(caseSeed);
        std::string seeds[] = {kDUSeed, kAssemblyList, kProductSeed};
        std::string companion;
        std::string input;
        if (random() % 4 == 0) {
            input = damagedPackage(random, seeds[0], seeds[2], companion);
        } else {
            const std::size_t which = random() % std::size(seeds);
            input = seeds[which] = mutated(seeds[which], random);
        }
        writeSeed(L"du\\seed.xml", seeds[0]);
        writeSeed(L"du\\assemblylist.xml", seeds[1]);
        writeSeed(L"product\\product.seed.xml", seeds[2]);
        std::filesystem::remove(drive() / "product" / "productsequences.xml");
        if (!companion.empty()) writeSeed(L"product\\productsequences.xml", companion);
        return input;
    }
};

}  // namespace

TEST_F(SeedFuzzTest, MutatedSeedsReadOrEndCleanly) {
    // One child runs case after case, noting each case's seed before it starts. A child that
    // ends early ended on the noted case, which fails the test.
    const fs::path progress = drive() / "progress";
    const fs::path errors = drive() / "stderr.txt";
    testsupport::FuzzBudget budget;
    std::uint64_t cases = 0;
    bool finished = false;
    while (!finished) {
        testsupport::writeFile(progress, "");
        testsupport::writeFile(errors, "");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_TRUNC);
            if (err >= 0) dup2(err, 2);
            while (budget.more()) {
                testsupport::writeFile(progress, std::to_string(budget.caseSeed()));
                (void)writeCase(budget.caseSeed());
                alarm(20);  // a hang ends the child with SIGALRM, which counts as a failure
                try {
                    InstallModelManager manager;
                    (void)manager.GetDUModel(L"C:\\du", false);
                    auto product = manager.GetProductModel(L"C:\\product");
                    // The engine runs a product of exactly three root sequences; it checks the
                    // number itself, so a product read with another number is no fault here.
                    if (product) (void)product->getRootProductSequences();
                } catch (const DamagedSeedException& damaged) {
                    damaged.report();  // the engine reports it and ends with 1: a clean end
                } catch (const std::exception&) {
                    // The engine's main reports it and exits with 1: a clean end.
                }
            }
            testsupport::writeFile(progress, "done " + std::to_string(budget.cases()));
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string noted = testsupport::readFile(progress);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && noted.rfind("done ", 0) == 0) {
            cases = std::stoull(noted.substr(5));
            finished = true;
            continue;
        }
        ASSERT_FALSE(noted.empty()) << "the child ended before its first case, status " << status;
        const std::uint64_t caseSeed = std::stoull(noted);
        const std::string report = testsupport::readFile(errors);
        const fs::path kept = fs::temp_directory_path() / ("zavrel-seed-fuzz-" + std::to_string(caseSeed) + ".xml");
        testsupport::writeFile(kept, writeCase(caseSeed));
        FAIL() << "case seed " << caseSeed << " (input kept in " << kept << "), status " << status << ":\n" << report;
    }
    RecordProperty("cases", static_cast<int>(cases));
}
