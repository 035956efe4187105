// MofrinTestPackages.h — install packages for the OEM tool's tests, built from the sample package
// under a temporary system root: a full package (product, ARP and shortcut DUs in the feature
// tree, the ARP DU with its own content.msi, a German language pack), baseline installers of it
// at chosen revisions, an update (patch) package, descriptions, and the program run as a child.
#pragma once

#include <MsiTestFiles.h>
#include <RunProgram.h>
#include <SourceTree.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace mofrintest {

namespace fs = std::filesystem;

inline constexpr char kArpProductCode[] = "{AAAAAAAA-0000-4000-8000-0000000000A1}";

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

/// The host folder of a Windows path "C:\<relative>" under the root.
inline fs::path hostOf(const testsupport::TempSystemRoot& root, const std::string& relative) {
    return root.path() / "drives" / "c" / relative;
}

inline void writeInstallerFrame(const fs::path& folder, const std::string& productId) {
    testsupport::writeFile(folder / "setup.ini", "[Setup]\nPRODUCT=" + productId + "\n");
    testsupport::writeFile(folder / "setup.exe", "MZ");
    testsupport::writeFile(folder / "zavrel" / "engine.txt", "engine");
}

/// The full package: the sample with the ARP and shortcut DUs in the server's instance, the
/// product's revision given, setup.ini, setup.exe and the engine folder, and a German language
/// pack.
inline void writeFullPackage(const fs::path& folder, const std::string& revision = "4.0.1.0", bool withMsi = false) {
    fs::create_directories(folder);
    fs::copy(testsupport::samplePackageFolder(), folder, fs::copy_options::recursive);
    fs::remove(folder / "README.md");
    const fs::path seed = folder / "dunit" / "quenex.reports-4.0-core-nu" / "product.seed.xml";
    std::string text = testsupport::readFile(seed);
    text = replaced(text, "<deploymentUnitRef ref=\"reports.common-4.0-core\" defaultObjectModel=\"nu\"/>",
                    "<deploymentUnitRef ref=\"reports.common-4.0-core\" defaultObjectModel=\"nu\"/>"
                    "<deploymentUnitRef ref=\"quenex.reports.arp-4.0-core\" defaultObjectModel=\"nu\"/>"
                    "<deploymentUnitRef ref=\"quenex.reports.shortcut-4.0-core\" defaultObjectModel=\"nu\"/>");
    text = replaced(text, "revision=\"4.0.1.0\"", "revision=\"" + revision + "\"");
    testsupport::writeFile(seed, text);
    writeInstallerFrame(folder, "quenex.reports-4.0-core-nu");
    const fs::path de = folder / "langs" / "de" / "dunit";
    testsupport::writeFile(
        de / "quenex.reports-4.0-de-nu" / "product.seed.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"quenex.reports-4.0-de-nu\" type=\"de\" "
        "revision=\"4.0.1.0\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"reports\" "
        "installiverseId=\"quenex.suite-4.0\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"reports.de\">"
        "<instance id=\"ReportsDe\" installType=\"product\">"
        "<deploymentUnitRef ref=\"reports.common-4.0-de\" defaultObjectModel=\"nu\"/></instance></feature>"
        "</product><productSequence/><productSequence/><productSequence/></productSeed>\n");
    testsupport::writeFile(de / "reports.common-4.0-de-nu" / "seed.xml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit "
                           "id=\"reports.common-4.0-de-nu\" revision=\"4.0.1.0\" schemaVersion=\"4\" sizeInCache=\"1\">"
                           "<requiredDeploymentUnit ref=\"reports.common-4.0-core\"/></deploymentUnit>"
                           "<install/><uninstall/></duseed>\n");
    if (withMsi)
        testsupport::buildMsi(folder / "dunit" / "quenex.reports.arp-4.0-core-nu" / "content.msi", kArpProductCode,
                              {{"arp", "{11111111-0000-4000-8000-000000000001}", false}});
}

/// An update package of the product: its patch product (version and revision given) adds one
/// DU; with `withProductDU` it ships the core product DU as well, else that comes from the
/// baseline.
inline void writePatchPackage(const fs::path& folder, const std::string& version, const std::string& revision,
                              bool withProductDU = true) {
    const std::string id = "quenex.reportspatch-" + version + "-core-nu";
    writeInstallerFrame(folder, id);
    fs::create_directories(folder / "dunit");
    fs::copy(testsupport::samplePackageFolder() / "dunit" / "setup.core.prime-4.0-core-nu",
             folder / "dunit" / "setup.core.prime-4.0-core-nu");
    if (withProductDU)
        fs::copy(testsupport::samplePackageFolder() / "dunit" / "quenex.reports-4.0-core-nu",
                 folder / "dunit" / "quenex.reports-4.0-core-nu");
    // The product's localized DUs ship with the update, German and French.
    for (const std::string locale : {"de", "fr"})
        testsupport::writeFile(
            folder / "dunit" / ("quenex.reports-4.0-" + locale + "-nu") / "product.seed.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"quenex.reports-4.0-" + locale +
                "-nu\" type=\"" + locale +
                "\" revision=\"4.0.1.0\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"reports\" "
                "installiverseId=\"quenex.suite-4.0\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"reports." + locale +
                "\"/></product><productSequence/><productSequence/><productSequence/></productSeed>\n");
    testsupport::writeFile(
        folder / "dunit" / id / "product.seed.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"" + id +
            "\" type=\"core\" revision=\"" + revision +
            "\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"reportspatch\" productType=\"patch\" "
            "installiverseId=\"quenex.suite-4.0\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"fix\">"
            "<instance id=\"Fix\" installType=\"patch\"><productDeploymentUnitRef ref=\"quenex.reports-4.0-core\" defaultObjectModel=\"nu\"/>"
            "<deploymentUnitRef ref=\"reports.hotfix-4.0-core\" defaultObjectModel=\"nu\"/></instance></feature>"
            "</product><productSequence/><productSequence/><productSequence/></productSeed>\n");
    testsupport::writeFile(folder / "dunit" / "reports.hotfix-4.0-core-nu" / "seed.xml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit "
                           "id=\"reports.hotfix-4.0-core-nu\" revision=\"4.0.1.1\" schemaVersion=\"4\" sizeInCache=\"1\">"
                           "<requiredDeploymentUnit ref=\"reports.common-4.0-core\"/></deploymentUnit>"
                           "<install/><uninstall/></duseed>\n");
}

/// A package whose product's one instance references `count` DUs (dus.du0000 ... each with a
/// small payload file), beside the sample's setup DUs.
inline void writeManyDUPackage(const fs::path& folder, int count) {
    writeInstallerFrame(folder, "quenex.many-4.0-core-nu");
    fs::create_directories(folder / "dunit");
    for (const char* du : {"setup.core.prime-4.0-core-nu", "setup.core-4.0-core-nu"})
        fs::copy(testsupport::samplePackageFolder() / "dunit" / du, folder / "dunit" / du, fs::copy_options::recursive);
    std::string refs;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "dus.du%04d", i);
        refs += std::string("<deploymentUnitRef ref=\"") + name + "-4.0-core\" defaultObjectModel=\"nu\"/>";
        const fs::path du = folder / "dunit" / (std::string(name) + "-4.0-core-nu");
        testsupport::writeFile(du / "seed.xml",
                               std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"") +
                                   name + "-4.0-core-nu\" revision=\"4.0.1.0\" schemaVersion=\"4\" sizeInCache=\"1\">"
                                   "<requiredDeploymentUnit ref=\"setup.core-4.0-core\"/></deploymentUnit>"
                                   "<install/><uninstall/></duseed>\n");
        testsupport::writeFile(du / "payload" / "data.bin", std::string(4096, 'x'));
    }
    testsupport::writeFile(
        folder / "dunit" / "quenex.many-4.0-core-nu" / "product.seed.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"quenex.many-4.0-core-nu\" "
        "type=\"core\" revision=\"4.0.1.0\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"many\" "
        "installiverseId=\"quenex.suite-4.0\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\">"
        "<feature id=\"all\"><instance id=\"All\" installType=\"product\">" + refs +
            "</instance></feature></feature></product><productSequence/><productSequence/><productSequence/>"
            "</productSeed>\n");
}

/// A description cloning the product (and, with `patch`, the patch product of that version).
inline std::string description(const std::string& patchVersion = "", const std::string& extra = "") {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<oem name=\"Acme\">\n"
        "  <cloneProduct sourceId=\"quenex.reports-4.0-core-nu\">\n"
        "    <languageIncludeList value=\"de\"/>\n"
        "    <removeFeature id=\"reports.samples\"/>\n"
        "    <replaceProperty id=\"ServerPort\" defaultValue=\"7400\"/>\n"
        "    <arp duSourceId=\"quenex.reports.arp-4.0-core\">\n"
        "      <arg id=\"publisher\" value=\"Acme Corp\"/>\n"
        "      <arg id=\"display_name\" lang=\"all\" value=\"Acme Reports\"/>\n"
        "    </arp>\n" + extra +
        "  </cloneProduct>\n";
    if (!patchVersion.empty())
        text += "  <clonePatchProduct sourceId=\"quenex.reportspatch-" + patchVersion + "-core-nu\"/>\n";
    return text + "</oem>\n";
}

/// What a run of the program left: its exit code and everything it printed (both streams).
struct MofrinRun {
    int exitCode = -1;
    std::string output;
    bool printed(const std::string& text) const { return output.find(text) != std::string::npos; }
};

inline MofrinRun runMofrin(const testsupport::TempSystemRoot& root, const std::vector<std::string>& arguments) {
    const auto run = testprograms::runProgram(testprograms::buildFolder() / "Mofrin", arguments,
                                              root.path() / "mofrin-output.txt", true);
    return MofrinRun{run.exitCode, run.output};
}

}  // namespace mofrintest
