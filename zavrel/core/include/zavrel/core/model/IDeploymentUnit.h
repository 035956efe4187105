// IDeploymentUnit.h — the model of one deployment unit as its DU seed describes it.
#pragma once

#include <zavrel/core/model/InstallModelFwd.h>
#include <zavrel/core/model/ModelTypes.h>
#include <zavrel/core/model/RevisionedID.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace InstallModel {

using RequiredDUList = std::vector<std::shared_ptr<IRequiredDUData>>;
/// Install-folder property name to the kilobytes the DU's assemblies need there.
using AssemblySizeMap = std::map<std::wstring, std::int64_t>;
using DiskCostInfoList = std::vector<std::shared_ptr<const ExtraDiskCostInfo>>;

class IDeploymentUnit {
public:
    virtual RevisionedID getId() const = 0;
    virtual std::wstring getVariant() const = 0;
    /// The DUs this DU requires; null when the reader set none.
    virtual std::shared_ptr<const RequiredDUList> getRequiredDUs() const = 0;
    /// Prerequisites, declarations and root sequences; null when the reader set none. A DU's
    /// property declarations are reached through it.
    virtual std::shared_ptr<const IAFData> getIAFData() const = 0;
    /// The revision text; the same text as the revision part of the id.
    virtual std::wstring getRevision() const = 0;
    virtual std::wstring getSchemaVersion() const = 0;
    virtual ActivationType getActivationType() const = 0;
    /// Null when the DU was never given an assembly size map.
    virtual std::shared_ptr<const AssemblySizeMap> getAssemblySizes() const = 0;
    virtual std::shared_ptr<const DiskCostInfoList> getDiskCostInfo() const = 0;
    /// The size in the install cache; -1 when unknown.
    virtual std::int64_t getSizeInCache() const = 0;
    virtual ~IDeploymentUnit() = default;
};

}  // namespace InstallModel
