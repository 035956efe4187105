// IProcessedInstallState.h — an install state resolved to one finalised revision per DU,
// with the DU index over their models.
#pragma once

#include <zavrel/manifest/IInstallState.h>

#include <memory>
#include <set>

namespace InstallModel {
class IDUIndex;
}

class IProcessedInstallState : public IInstallState {
public:
    /// One revisioned id per DU of the state, in id order.
    virtual std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const = 0;
    /// The DU models and folders of those revisions.
    virtual std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const = 0;
};
