// ActionDeclaration.cpp — how an action is run, and the parameters it declares.
#include <zavrel/core/model/impl/ActionDeclaration.h>

#include "ContainerCopy.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

ParamData::ParamData(SeedText name, SeedText defaultValue) : name_(name), default_(std::move(defaultValue)) {
    INSTALL_ASSERT(name.get() != NULL);
}

ActionDeclaration::ActionDeclaration(std::shared_ptr<const RevisionedID> sourceDU, SeedText id, SeedText actionText,
                                     SeedText sourceName, SeedText sourceType, SeedText sourceDir,
                                     SeedText executeEntryPoint, SeedText rollbackEntryPoint,
                                     SeedText cleanupEntryPoint, SeedText defaultInstallSequence,
                                     SeedText defaultUninstallSequence,
                                     const std::shared_ptr<ParamDataList>& paramDataList,
                                     const std::shared_ptr<OutputDataList>& outputDataList)
    : DUSeedElement(std::move(sourceDU)),
      id_(id),
      actionText_(std::move(actionText)),
      sourceName_(sourceName),
      sourceType_(sourceType),
      sourceDir_(std::move(sourceDir)),
      executeEntryPoint_(std::move(executeEntryPoint)),
      rollbackEntryPoint_(std::move(rollbackEntryPoint)),
      cleanupEntryPoint_(std::move(cleanupEntryPoint)),
      defaultInstallSequence_(std::move(defaultInstallSequence)),
      defaultUninstallSequence_(std::move(defaultUninstallSequence)),
      outputs_(CopyOrNull(outputDataList)) {
    INSTALL_ASSERT(id.get() != NULL);
    INSTALL_ASSERT(sourceName.get() != NULL);
    INSTALL_ASSERT(sourceType.get() != NULL);
    INSTALL_ASSERT(paramDataList.get() != NULL);
    params_ = CopyOrNull(paramDataList);
}

}  // namespace InstallModel
