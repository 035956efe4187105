// ActionDeclaration.cpp — how an action is run, and the parameters it declares.
#include "model/impl/ActionDeclaration.h"

#include "ContainerCopy.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

ParamData::ParamData(SeedText name, SeedText defaultValue) : name_(name), default_(std::move(defaultValue)) {
    INSTALL_ASSERT(name.get() != NULL);
}

ActionDeclaration::ActionDeclaration(const Fields& fields)
    : DUSeedElement(fields.sourceDU),
      id_(fields.id),
      actionText_(fields.actionText),
      sourceName_(fields.sourceName),
      sourceType_(fields.sourceType),
      sourceDir_(fields.sourceDir),
      executeEntryPoint_(fields.executeEntryPoint),
      rollbackEntryPoint_(fields.rollbackEntryPoint),
      cleanupEntryPoint_(fields.cleanupEntryPoint),
      defaultInstallSequence_(fields.defaultInstallSequence),
      defaultUninstallSequence_(fields.defaultUninstallSequence),
      outputs_(CopyOrNull(fields.outputDataList)) {
    const SeedText& id = fields.id;
    const SeedText& sourceName = fields.sourceName;
    const SeedText& sourceType = fields.sourceType;
    const auto& paramDataList = fields.paramDataList;
    INSTALL_ASSERT(id.get() != NULL);
    INSTALL_ASSERT(sourceName.get() != NULL);
    INSTALL_ASSERT(sourceType.get() != NULL);
    INSTALL_ASSERT(paramDataList.get() != NULL);
    params_ = CopyOrNull(paramDataList);
}

}  // namespace InstallModel
