// PatchProductCheck.h — the check that every DU a componentized patch brings is reached from
// its feature tree. Kept with the install-state code because it resolves the patch's DU
// references as the install state does.
#pragma once

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/RevisionedID.h>

#include <memory>
#include <vector>

namespace PatchUtil {

/// Logs an Error line for each DU of `dus` (other than the product's own DU) that neither the
/// product instances of the feature tree require through `index` nor the product entry's
/// patch instances reference; a localized DU whose core form is among `dus` is judged by its
/// core form. Reports only; never fails.
void CheckProductDUsAgainstFeatures(const std::shared_ptr<InstallModel::IProduct>& product,
                                    const std::shared_ptr<std::vector<RevisionedID>>& dus,
                                    const std::shared_ptr<InstallModel::IDUIndex>& index);

}  // namespace PatchUtil
