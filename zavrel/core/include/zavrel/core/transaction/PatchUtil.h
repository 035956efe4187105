// PatchUtil.h — telling patch instances and revisions apart.
#pragma once

#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <memory>
#include <vector>

namespace PatchUtil {

/// The instances of install type patch in the product's feature tree, in tree order; empty
/// for a product without a root feature.
std::shared_ptr<std::vector<std::shared_ptr<IInstance>>> GetPatchInstances(
    const std::shared_ptr<InstallModel::IProduct>& product);

/// The reference id of the same core id and version in the locale "core".
RefID GetCoreRefID(const ResolvedID& id);

/// True when the revision of `a` is above that of `b` (dotted numbers, part by part).
bool RevisionGreater(const RevisionedID& a, const RevisionedID& b);

}  // namespace PatchUtil
