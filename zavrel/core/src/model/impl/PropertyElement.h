// PropertyElement.h — the implementation of `IPropertyElement`.
#pragma once

#include <zavrel/core/model/IPropertyElement.h>
#include "model/impl/DUSeedElement.h"

namespace InstallModel {

class PropertyElement final : public IPropertyElement, public DUSeedElement {
public:
    /// `id` and `value` must not be null (asserted); the value may be empty.
    PropertyElement(std::shared_ptr<const RevisionedID> sourceDU, SeedText id, SeedText value);
    SeedText getId() const override { return id_; }
    SeedText getValue() const override { return value_; }

private:
    SeedText id_;
    SeedText value_;
};

}  // namespace InstallModel
