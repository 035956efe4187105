// UpdateOrderingCases.h — updates of generated packages whose activation and ordering must not
// change when the work behind them is made faster: ties between independent DUs, targets along
// one chain of requirements (whose dependers are reached again and again), DUs of several
// object models, language packs, static and management DUs. Each case is recorded as the lines
// the activation logs and the order of both root sequences.
#pragma once

#include "OrderingTestSupport.h"

#include <string>
#include <vector>

namespace orderingtest {

struct UpdateCase {
    const char* name;
    std::vector<DUSpec> dus;
    std::vector<std::string> targets;  // uninstalled and installed again
    ObjectModel objectModel = ObjectModel::nu;
};

inline std::vector<UpdateCase> UpdateCases() {
    const std::string core = "setup.core-4.0-core";
    return {
        {"ties between independent DUs",
         {{"setup.core-4.0-core-nu", {}, {"base"}, true},
          {"b-4.0-core-nu", {core}, {"b1"}},
          {"a-4.0-core-nu", {core}, {"a1"}},
          {"c-4.0-core-nu", {core}, {"c1"}},
          {"ab-4.0-core-nu", {"a-4.0-core", "b-4.0-core"}, {"ab1"}},
          {"z-4.0-core-nu", {core}, {"z1"}},
          {"m-4.0-core-nu", {"c-4.0-core", "a-4.0-core"}, {"m1"}, false, "management", "3"}},
         {"c-4.0-core-nu", "a-4.0-core-nu", "z-4.0-core-nu"}},
        {"targets along one chain",
         {{"setup.core-4.0-core-nu", {}, {"base"}, true},
          {"k1-4.0-core-nu", {core}, {"k1a"}},
          {"k2-4.0-core-nu", {"k1-4.0-core"}, {"k2a"}},
          {"k3-4.0-core-nu", {"k2-4.0-core"}, {"k3a"}},
          {"k4-4.0-core-nu", {"k3-4.0-core"}, {"k4a"}},
          {"k5-4.0-core-nu", {"k4-4.0-core"}, {"k5a"}},
          {"side-4.0-core-nu", {"k2-4.0-core"}, {"side1"}},
          {"mk-4.0-core-nu", {"k5-4.0-core"}, {"mk1"}, false, "management", "3"},
          {"free-4.0-core-nu", {core}, {"free1"}}},
         {"k4-4.0-core-nu", "k2-4.0-core-nu", "k3-4.0-core-nu"}},
        {"object models",
         {{"setup.core-4.0-core-nu", {}, {"base"}, true},
          {"lib-4.0-core-32", {core}, {"lib32"}},
          {"lib-4.0-core-64", {core}, {"lib64"}},
          {"lib-4.0-core-nu", {core}, {"libnu"}},
          {"app-4.0-core-64", {"lib-4.0-core"}, {"app64"}},
          {"tool-4.0-core-nu", {"lib-4.0-core"}, {"toolnu"}},
          {"old-4.0-core-32", {"lib-4.0-core"}, {"old32"}}},
         {"lib-4.0-core-64", "lib-4.0-core-32"},
         ObjectModel::_64},
        {"language packs",
         {{"setup.core-4.0-core-nu", {}, {"base"}, true},
          {"srv-4.0-core-nu", {core}, {"srv1"}},
          {"srv-4.0-de-nu", {"srv-4.0-core"}, {"srvde"}},
          {"srv-4.0-fr-nu", {"srv-4.0-core"}, {"srvfr"}},
          {"cli-4.0-core-nu", {"srv-4.0-core"}, {"cli1"}},
          {"cli-4.0-de-nu", {"cli-4.0-core", "srv-4.0-de"}, {"clide"}}},
         {"srv-4.0-core-nu"}},
        {"static and management DUs",
         {{"setup.core-4.0-core-nu", {}, {"base"}, true},
          {"s1-4.0-core-nu", {core}, {"s1a"}, false, "static"},
          {"s2-4.0-core-nu", {"s1-4.0-core"}, {"s2a"}, false, "static"},
          {"u-4.0-core-nu", {"s2-4.0-core"}, {"u1"}},
          {"v-4.0-core-nu", {"u-4.0-core"}, {"v1"}},
          {"mv-4.0-core-nu", {"v-4.0-core", "u-4.0-core"}, {"mv1"}, false, "management", "3"},
          {"mt-4.0-core-nu", {"u-4.0-core"}, {"mt1"}, false, "management", "4", "", {"u-4.0-core"}},
          {"w-4.0-core-nu", {core}, {"w1"}}},
         {"u-4.0-core-nu", "v-4.0-core-nu"}},
    };
}

/// What an update of the case's whole package logs from its activation on (without times) and
/// the action order of both root sequences, in one list of lines.
inline std::vector<std::string> RecordUpdate(const UpdateCase& c, const std::wstring& folder) {
    const GeneratedPackage package(c.dus, folder);
    const auto state = package.state();
    testsupport::LogCapture log;
    const auto sequences = CalculateRootSequences(deltaOf(package.list(c.targets), package.list(c.targets)), state,
                                                  state, c.objectModel, package.manager());
    std::vector<std::string> record;
    bool started = false;
    for (const std::string& line : log.lines()) {
        if (line.find("Calculating root sequence for updating") != std::string::npos) started = true;
        if (started) record.push_back(line);
    }
    const auto join = [](const std::vector<std::string>& actions) {
        std::string text;
        for (const auto& action : actions) text += " " + action;
        return text;
    };
    record.push_back("install:" + join(actionOrder(sequences.installSequence->getChildElements())));
    record.push_back("uninstall:" + join(actionOrder(sequences.uninstallSequence->getChildElements())));
    return record;
}

}  // namespace orderingtest
