// FeatureInfoTree.h — makes the run's feature info tree over a product's model features.
#pragma once

#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/state/IFeatureInfo.h>

#include <memory>
#include <set>
#include <string>

/// Makes the root node of a feature info tree over `rootFeature`. All nodes share one state
/// tracker built from a copy of `installedFeatureIds` and the one `provider`. With
/// `applyDefaultStates`, each feature's default state is stored as its node is made; with
/// `logStateChanges`, state changes and refused changes are logged. Child nodes are made on
/// first need.
///
/// A feature id holding "^" or "|" cannot be saved and restored as text, so such a model is
/// refused: the error names the feature and InstallException is thrown. None of the three
/// pointers may be null.
std::shared_ptr<IFeatureInfo> CreateFeatureInfoTree(const std::shared_ptr<InstallModel::IFeature>& rootFeature,
                                                    const std::shared_ptr<const std::set<std::wstring>>& installedFeatureIds,
                                                    const std::shared_ptr<IFeatureInfoFromEngineProvider>& provider,
                                                    bool applyDefaultStates, bool logStateChanges);
