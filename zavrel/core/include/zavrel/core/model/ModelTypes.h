// ModelTypes.h — the enumerations of the install model, with the seed words they are read from.
#pragma once

#include <cstdint>

namespace InstallModel {

/// How the feature tree shows a feature ("collapse", "expand", "hidden").
enum class FeatureDisplay : std::int32_t { Collapse = 0, Expand = 1, Hidden = 2 };

/// Whether a feature is selected by default ("notInstalled", "install").
enum class FeatureDefaultState : std::int32_t { NotInstalled = 0, Install = 1 };

/// How a DU is activated ("default", "management", "productmanagement", "static").
enum class ActivationType : std::int32_t { Default = 0, Management = 1, ProductManagement = 2, Static = 3 };

}  // namespace InstallModel

/// What an instance installs ("product", "patch").
enum class InstanceInstallType : std::int32_t { Product = 0, Patch = 1 };
