// PackageModels.h — loading every seed of an install package folder through the model manager
// in one call: the product folders and the DU folders below "dunit" and "langs\<lang>\dunit".
#pragma once

#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/IInstallModelManager.h>

#include <memory>
#include <string>
#include <vector>

/// What one package folder holds, as the manager read it.
struct PackageModels {
    struct ProductEntry {
        std::wstring folder;  // ending with "\"
        std::shared_ptr<InstallModel::IProduct> product;
    };
    /// Folders that hold "product.seed.xml" and whose product could be read, in name order.
    std::vector<ProductEntry> products;
    /// Every DU that could be read, indexed by id, with its folder as root folder.
    std::shared_ptr<InstallModel::DUMapIndex> duIndex = std::make_shared<InstallModel::DUMapIndex>();
    /// Folders below the DU roots whose seed could not be read (the manager has logged each).
    std::vector<std::wstring> unreadableFolders;
};

/// Reads `packageFolder`\dunit\* and `packageFolder`\langs\*\dunit\*: a folder holding
/// "product.seed.xml" is a product folder, any other a DU folder. Each folder goes through
/// `manager` (so it is read at most once for the run and kept there). A missing "dunit" or
/// "langs" folder contributes nothing.
PackageModels LoadPackageModels(IInstallModelManager& manager, const std::wstring& packageFolder);
