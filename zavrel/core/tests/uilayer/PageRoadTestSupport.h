// PageRoadTestSupport.h — a machine for the page road tests: the headless page library in the
// UI binary folder as "Frollin.dll", the test validators beside it as "Graxen.dll", page and
// validator declarations and page references read from seed text, and the calls the pages
// recorded, split into thread and entry.
#pragma once

#include "seed/ProductSeedReaders.h"
#include "seed/SeedXml.h"
#include "ui/HeadlessUITestSupport.h"

#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/seed/IDialogRef2.h>
#include <zavrel/core/seed/IValidatorDeclaration.h>

#include <platform/ThreadMessages.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pageroad {

namespace fs = std::filesystem;

class PageRoadMachine : public headlessui::HeadlessMachine {
public:
    explicit PageRoadMachine(bool silent = false) : HeadlessMachine(silent) {
        installLibrary("Frollin.dll");
        fs::copy_file(testprograms::buildFolder() / "libZavrelTestValidators.so",
                      hostFolder(headlessui::kBinaryFolder) / "libGraxen.so", fs::copy_options::overwrite_existing);
        validators("");
    }

    /// Replaces the test validators' script ("<key> pass|fail|warning|block [<output>]").
    void validators(const std::string& text) const { std::ofstream(validatorScript_, std::ios::trunc) << text; }
    /// The validator calls so far ("<entry> <key>"), and forgets them.
    std::vector<std::string> validatorCalls() const {
        std::vector<std::string> lines;
        std::ifstream in(validatorRecord_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(validatorRecord_);
        return lines;
    }

    /// The recorded page calls without their thread; every call must have come on `uiThread`
    /// (0: any thread but this one).
    std::vector<std::string> entries(std::uint32_t uiThread = 0) {
        std::vector<std::string> result;
        for (const auto& line : calls()) {
            // A recorded text with line breaks goes on over the next lines.
            if (!result.empty() && (line.empty() || line[0] < '0' || line[0] > '9')) {
                result.back() += "\n" + line;
                continue;
            }
            const auto [thread, entry] = headlessui::SplitCall(line);
            const auto id = static_cast<std::uint32_t>(std::stoul(thread));
            if (uiThread != 0)
                EXPECT_EQ(id, uiThread) << entry;
            else
                EXPECT_NE(id, platform::currentThreadId()) << entry << " ran on the calling thread";
            result.push_back(entry);
        }
        return result;
    }

    /// Page and validator declarations from "<declarations>" seed text.
    void declare(const std::string& xml) {
        seedtest::SeedXml seed(xml);
        auto pages = std::make_shared<InstallModel::DialogDeclaration2Map>();
        auto checks = std::make_shared<InstallModel::ValidatorDeclarationMap>();
        for (auto* node = seed.root()->first_node(); node; node = node->next_sibling()) {
            if (std::string(node->name()) == "dialogDeclaration2") {
                auto declaration = GetDialogDeclaration2(ProductSourceDU(), node);
                (*pages)[*declaration->getId()] = declaration;
            } else {
                auto declaration = GetValidatorDeclaration(ProductSourceDU(), node);
                (*checks)[*declaration->getId()] = declaration;
            }
        }
        dialogDeclarations = pages;
        validatorDeclarations = checks;
    }

    static std::shared_ptr<InstallModel::IDialogRef2> Ref(const std::string& xml) {
        seedtest::SeedXml seed(xml);
        return GetDialogRef2(seed.root());
    }

    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations;
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations;

private:
    fs::path validatorScript_ = root() / "validators.txt";
    fs::path validatorRecord_ = root() / "validators-record.txt";
    testsupport::ScopedEnvironmentVariable scriptVariable_{"ZAVREL_TEST_VALIDATORS", validatorScript_.c_str()};
    testsupport::ScopedEnvironmentVariable recordVariable_{"ZAVREL_TEST_VALIDATORS_RECORD", validatorRecord_.c_str()};
};

}  // namespace pageroad
