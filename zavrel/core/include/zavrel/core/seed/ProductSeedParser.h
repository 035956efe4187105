// ProductSeedParser.h — reading a product folder's product.seed.xml (and, when the seed holds
// three empty "productSequence" placeholders, the productsequences.xml beside it) into the
// product model.
//
// Error contract:
//  - a seed that cannot be loaded or whose root is not "productSeed" gives a null product
//    (the XML loader logs why);
//  - duplicate declaration ids, unknown elements under "properties" and a missing root feature
//    are logged at Error and the reading goes on;
//  - every structural breach (an unknown element under the root, a reserved property id, a
//    prerequisite with "ref", a condition on a root product sequence, an inline sequence next
//    to a companion file, a fourth placeholder, a companion file that exists but does not
//    load, an incomplete product) is an assertion that ends the run.
#pragma once

#include <zavrel/core/model/IProduct.h>

#include <memory>
#include <string>

/// The product of the seed at `productSeedPath`, a path ending in "product.seed.xml"; null
/// when the seed cannot be loaded. Its property declarations end with the seven that the
/// engine declares itself: features, SelectedLanguagePacks, dialogargument and the four
/// message page keys.
std::shared_ptr<InstallModel::IProduct> GetProductModel(const std::wstring& productSeedPath);
