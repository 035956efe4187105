// DialogDeclaration.cpp — a wizard page of the old kind and its data records.
#include <zavrel/core/model/impl/DialogDeclaration.h>

#include "ContainerCopy.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

WritePropertyData::WritePropertyData(SeedText value, bool optional) : default_(value), optional_(optional) {
    INSTALL_ASSERT(value.get() != NULL);
}

LayoutData::LayoutData(SeedText function, SeedText library, SeedText type)
    : function_(function), library_(library), type_(type) {
    INSTALL_ASSERT(function.get() != NULL);
    INSTALL_ASSERT(library.get() != NULL);
    INSTALL_ASSERT(type.get() != NULL);
}

ValidatorData::ValidatorData(SeedText function, SeedText library, SeedText checkingProperty, SeedText arguments,
                             SeedText severity, SeedText errormsg)
    : function_(function),
      library_(library),
      checkingProperty_(checkingProperty),
      arguments_(arguments),
      severity_(severity),
      errorMessage_(errormsg) {
    INSTALL_ASSERT(function.get() != NULL);
    INSTALL_ASSERT(library.get() != NULL);
    INSTALL_ASSERT(checkingProperty.get() != NULL);
    INSTALL_ASSERT(arguments.get() != NULL);
    INSTALL_ASSERT(severity.get() != NULL);
    INSTALL_ASSERT(errormsg.get() != NULL);
}

DialogDeclaration::DialogDeclaration(std::shared_ptr<const RevisionedID> sourceDU, SeedText identifier,
                                     bool allReadProperties, const std::shared_ptr<ReadPropertyMap>& readProperties,
                                     const std::shared_ptr<WritePropertyMap>& writeProperties,
                                     const std::shared_ptr<ValidatorDataList>& validators,
                                     const std::shared_ptr<LayoutMap>& layoutData)
    : DUSeedElement(std::move(sourceDU)), id_(identifier), allReadProperties_(allReadProperties) {
    INSTALL_ASSERT(identifier.get() != NULL);
    INSTALL_ASSERT(layoutData.get() != NULL);
    readProperties_ = CopyOrEmpty(readProperties);
    writeProperties_ = CopyOrEmpty(writeProperties);
    validators_ = CopyOrEmpty(validators);
    layouts_ = CopyOrNull(layoutData);
}

}  // namespace InstallModel
