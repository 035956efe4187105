// IRequiredDUData.h — one DU that a DU requires ("requiredDeploymentUnit" of a DU seed).
#pragma once

#include <zavrel/core/model/InstallModelFwd.h>
#include <zavrel/core/model/RefID.h>

namespace InstallModel {

class IRequiredDUData {
public:
    virtual ~IRequiredDUData() = default;
    /// The reference id of the required DU (lower-cased core-version-locale).
    virtual RefID getRefId() const = 0;
    /// True when the reference carries a true "trigger" attribute.
    virtual bool isTrigger() const = 0;
};

}  // namespace InstallModel
