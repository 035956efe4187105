// ActionDeclaration.cpp — how an action is run, and the parameters it declares.
#include "model/impl/ActionDeclaration.h"

#include "ContainerCopy.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

ParamData::ParamData(SeedText name, SeedText defaultValue) : name_(name), default_(std::move(defaultValue)) {
    INSTALL_ASSERT(name.get() != NULL);
}

ActionDeclaration::ActionDeclaration(Fields fields)
    : DUSeedElement(std::move(fields.sourceDU)),
      id_(std::move(fields.id)),
      actionText_(std::move(fields.actionText)),
      sourceName_(std::move(fields.sourceName)),
      sourceType_(std::move(fields.sourceType)),
      sourceDir_(std::move(fields.sourceDir)),
      executeEntryPoint_(std::move(fields.executeEntryPoint)),
      rollbackEntryPoint_(std::move(fields.rollbackEntryPoint)),
      cleanupEntryPoint_(std::move(fields.cleanupEntryPoint)),
      defaultInstallSequence_(std::move(fields.defaultInstallSequence)),
      defaultUninstallSequence_(std::move(fields.defaultUninstallSequence)),
      outputs_(AdoptOrCopy(std::move(fields.outputDataList))) {
    // The asserted expressions are the texts of the fatal log lines; names stay as they are.
    const SeedText& id = id_;
    const SeedText& sourceName = sourceName_;
    const SeedText& sourceType = sourceType_;
    const auto& paramDataList = fields.paramDataList;
    INSTALL_ASSERT(id.get() != NULL);
    INSTALL_ASSERT(sourceName.get() != NULL);
    INSTALL_ASSERT(sourceType.get() != NULL);
    INSTALL_ASSERT(paramDataList.get() != NULL);
    params_ = AdoptOrCopy(std::move(fields.paramDataList));
}

}  // namespace InstallModel
