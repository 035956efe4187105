// IDialogRef.h — a page of the old UI layer shown from a product sequence ("dialogRef").
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

class IDialogRef : public virtual ISeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::DialogRef; }
    /// The id of the page declaration; never null.
    virtual SeedText getId() const = 0;
    /// The argument text for the page; null when absent.
    virtual SeedText getArgument() const = 0;
};

}  // namespace InstallModel
