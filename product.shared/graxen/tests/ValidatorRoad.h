// ValidatorRoad.h — a product machine that runs validator references through the engine's
// validator runner over declarations given as seed text: the road by which the engine loads a
// built validator library by name, binds its arguments and fills severity and message.
#pragma once

#include "sequence/ProductSequenceTestSupport.h"
#include "seed/SeedXml.h"

#include <zavrel/core/validation/ValidatorRefs.h>

#include <cstring>
#include <memory>
#include <string>

namespace graxentest {

/// The declarations of `xml`: a single <validatorDeclaration>, or a list of them under one root.
inline std::shared_ptr<const InstallModel::ValidatorDeclarationMap> ValidatorDeclarations(const char* xml) {
    const seedtest::SeedXml seed(xml);
    auto map = std::make_shared<InstallModel::ValidatorDeclarationMap>();
    const auto add = [&](seedtest::XmlNode* node) {
        auto declaration = GetValidatorDeclaration(ProductSourceDU(), node);
        (*map)[*declaration->getId()] = declaration;
    };
    if (std::strcmp(seed.root()->name(), "validatorDeclaration") == 0) {
        add(seed.root());
    } else {
        for (auto* node = seed.root()->first_node(); node; node = node->next_sibling()) add(node);
    }
    return map;
}

class ValidatorRoad : public prodseqtest::ProductSequenceMachine {
protected:
    /// Runs one <validatorRef> against `declarations` with the machine's properties.
    ValidatorResult Run(const std::string& reference) {
        const seedtest::SeedXml seed(reference);
        return RunValidatorRef(GetValidatorRef(seed.root()), declarations, bank, resolver, dialogs);
    }

    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> declarations;
};

}  // namespace graxentest
