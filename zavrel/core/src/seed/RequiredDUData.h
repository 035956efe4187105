// RequiredDUData.h — the required-DU record that the DU seed reader builds.
#pragma once

#include <zavrel/core/model/IRequiredDUData.h>

namespace InstallModel {

/// The implementation the DU seed reader builds.
class RequiredDUData final : public IRequiredDUData {
public:
    RequiredDUData(const RefID& refId, bool trigger) : refId_(refId), trigger_(trigger) {}
    RefID getRefId() const override { return refId_; }
    bool isTrigger() const override { return trigger_; }

private:
    RefID refId_;
    bool trigger_;
};

}  // namespace InstallModel
