// GeneratedSeeds.h — the DU seed and assembly list that the benchmarks generate for each DU
// of their packages, about the size of a real product DU's files.
#pragma once

#include <string>

namespace benchseeds {

/// One DU seed of the generated package: identity, a dependency, declarations, a prerequisite,
/// a disk cost and both root sequences, about the size of a real product DU's seed.
inline std::string generatedSeed(int n) {
    // The id stays without version or platform so it can be reused: the attribute below appends
    // "-4.0-core-" and a platform, while the bundle names use it bare, as in gen.du3.msi.
    const std::string id = "gen.du" + std::to_string(n);
    std::string seed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed>\n";
    // Odd numbers get platform "64" and even ones "nu", so n = 3 gives gen.du3-4.0-core-64 at
    // revision 4.0.1.3. The parentheses are needed because + binds tighter than ?:.
    seed += "  <deploymentUnit id=\"" + id + "-4.0-core-" + (n % 2 ? "64" : "nu") +
            "\" revision=\"4.0.1." + std::to_string(n) + "\" schemaVersion=\"4\" sizeInCache=\"2048\">\n";
    // The DUs form a chain: each names its predecessor, and number 0 ends it with no dependency.
    // The ref leaves off the platform, so n = 3 asks for gen.du2-4.0-core.
    if (n > 0) seed += "    <requiredDeploymentUnit ref=\"gen.du" + std::to_string(n - 1) + "-4.0-core\"/>\n";
    seed += "  </deploymentUnit>\n  <properties>\n";
    // The declarations are the same for every n. The action call below refers to Prop0 and Prop1,
    // so keep at least two.
    for (int p = 0; p < 4; ++p) {
        seed += "    <propertyDeclaration id=\"Prop" + std::to_string(p) + "\" defaultValue=\"[InstallDir]v" +
                std::to_string(p) + "\" description=\"#property.p" + std::to_string(p) + ".description#\"/>\n";
    }
    // Only the bundle names and the sequence id Configure<n> vary with n here; the action itself
    // is called Configure in every seed.
    seed += "  </properties>\n"
            "  <actionDeclaration id=\"Configure\" actionText=\"#action.configure#\">\n"
            "    <source name=\"Plenko.dll\" type=\"sharedlib\"><execute entryPoint=\"Configure\"/>"
            "<rollback entryPoint=\"Unconfigure\"/></source>\n"
            "    <param name=\"name\"/><param name=\"port\" default=\"6400\"/>\n"
            "  </actionDeclaration>\n"
            "  <prerequisite id=\"diskspace\" type=\"error\" description=\"#prereq.disk#\">\n"
            "    <property id=\"Needed\" value=\"1024\"/><condition property=\"$os.free\" value=\"enough\"/>\n"
            "  </prerequisite>\n"
            "  <diskCostInfo rootFolder=\"[InstallDir]\" extraCost=\"4096\"/>\n"
            "  <install>\n"
            "    <actionSequence ref=\"InstallFiles\">\n"
            "      <action id=\"InstallDUBundle\"><arg name=\"bundle\" value=\"" + id + ".msi\"/></action>\n"
            "    </actionSequence>\n"
            "    <actionSequenceDeclaration id=\"Configure" + std::to_string(n) + "\" after=\"ConfigureProducts\">\n"
            "      <property id=\"Configured\" value=\"true\"/>\n"
            "      <action id=\"Configure\"><arg name=\"name\" value=\"[Prop0]\"/><arg name=\"port\" value=\"[Prop1]\"/></action>\n"
            "    </actionSequenceDeclaration>\n"
            "  </install>\n"
            "  <uninstall>\n"
            "    <actionSequence ref=\"RemoveFiles\">\n"
            "      <action id=\"UninstallDUBundle\"><arg name=\"bundle\" value=\"" + id + ".msi\"/></action>\n"
            "    </actionSequence>\n"
            "  </uninstall>\n</duseed>\n";
    return seed;
}

// Lists for different n differ only in the file sizes; the names file0.dll to file7.dll and their
// folders repeat.
inline std::string generatedAssemblyList(int n) {
    std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<assembly>\n  <sourcedir>\n";
    for (int f = 0; f < 8; ++f) {
        // Odd files go to InstallDir, even ones to CommonDir. Sizes are never zero and differ
        // between DUs: n = 2, f = 3 gives 3003. The product is computed in int, so n must stay
        // below about two million.
        list += "    <file name=\"file" + std::to_string(f) + ".dll\" installdir=\"[" +
                (f % 2 ? "InstallDir" : "CommonDir") + "]\" size=\"" + std::to_string(1000 * (n + 1) + f) + "\"/>\n";
    }
    return list + "  </sourcedir>\n</assembly>\n";
}

}  // namespace benchseeds
