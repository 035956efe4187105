// DialogDeclaration.cpp — a wizard page of the old kind and its data records.
#include "model/impl/DialogDeclaration.h"

#include "ContainerCopy.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

// Builds a wizard page declaration and the records for its written properties, layouts and
// validators. Each constructor stores its texts in the initialiser list and only then asserts the
// required ones. The assertions compare the pointer with null, so a text that is present but empty
// passes. The page constructor takes its containers ready made and hands them to the copy helpers
// after its own assertions.
WritePropertyData::WritePropertyData(SeedText value, bool optional) : default_(value), optional_(optional) {
    INSTALL_ASSERT(value.get() != NULL);
}

LayoutData::LayoutData(const Fields& fields)
    : function_(fields.function), library_(fields.library), type_(fields.type) {
    // These names alias the caller's fields, not the members. The members were copied from the
    // fields, not moved, so the assertions still see the values passed in.
    const SeedText& function = fields.function;
    const SeedText& library = fields.library;
    const SeedText& type = fields.type;
    INSTALL_ASSERT(function.get() != NULL);
    INSTALL_ASSERT(library.get() != NULL);
    INSTALL_ASSERT(type.get() != NULL);
}

ValidatorData::ValidatorData(const Fields& fields)
    : function_(fields.function),
      library_(fields.library),
      checkingProperty_(fields.checkingProperty),
      arguments_(fields.arguments),
      severity_(fields.severity),
      errorMessage_(fields.errormsg) {
    const SeedText& function = fields.function;
    const SeedText& library = fields.library;
    const SeedText& checkingProperty = fields.checkingProperty;
    const SeedText& arguments = fields.arguments;
    const SeedText& severity = fields.severity;
    const SeedText& errormsg = fields.errormsg;
    INSTALL_ASSERT(function.get() != NULL);
    INSTALL_ASSERT(library.get() != NULL);
    INSTALL_ASSERT(checkingProperty.get() != NULL);
    INSTALL_ASSERT(arguments.get() != NULL);
    INSTALL_ASSERT(severity.get() != NULL);
    INSTALL_ASSERT(errormsg.get() != NULL);
}

DialogDeclaration::DialogDeclaration(std::shared_ptr<const RevisionedID> sourceDU, SeedText identifier,
                                     bool allReadProperties,
                                     const std::shared_ptr<const ReadPropertyMap>& readProperties,
                                     const std::shared_ptr<const WritePropertyMap>& writeProperties,
                                     const std::shared_ptr<const ValidatorDataList>& validators,
                                     const std::shared_ptr<const LayoutMap>& layoutData)
    : DUSeedElement(std::move(sourceDU)), id_(identifier), allReadProperties_(allReadProperties) {
    // `id_` is copied from `identifier`; moving it there would leave nothing to test here.
    INSTALL_ASSERT(identifier.get() != NULL);
    // The layout map is the one container that must be present. The other three are not asserted
    // and go through `CopyOrEmpty` instead.
    INSTALL_ASSERT(layoutData.get() != NULL);
    readProperties_ = CopyOrEmpty(readProperties);
    writeProperties_ = CopyOrEmpty(writeProperties);
    validators_ = CopyOrEmpty(validators);
    layouts_ = CopyOrNull(layoutData);
}

}  // namespace InstallModel
