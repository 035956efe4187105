// DUSeedElement.h — the implementation base of every DU seed element: holds the source DU.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

class DUSeedElement : public virtual IDUSeedElement {
public:
    /// `sourceDU` must not be null (asserted); product elements pass the shared empty id.
    explicit DUSeedElement(std::shared_ptr<const RevisionedID> sourceDU);
    std::shared_ptr<const RevisionedID> getSourceDU() const override;

private:
    std::shared_ptr<const RevisionedID> sourceDU_;
};

}  // namespace InstallModel
