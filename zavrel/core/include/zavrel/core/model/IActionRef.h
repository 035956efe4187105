// IActionRef.h — a use of a declared action inside a sequence ("action"), with its arguments.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>

namespace InstallModel {

/// An argument that an action reference passes.
class IArgData {
public:
    virtual ~IArgData() = default;
    /// The argument name; never null.
    virtual SeedText getName() const = 0;
    /// The argument value; never null, possibly empty.
    virtual SeedText getValue() const = 0;
};

using ArgDataList = std::vector<std::shared_ptr<IArgData>>;

class IActionRef : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::ActionRef; }
    /// Id of the referenced action declaration; never null.
    virtual SeedText getId() const = 0;
    /// Text of "actionText"; may be null.
    virtual SeedText getActionText() const = 0;
    /// The arguments; never null, may be empty.
    virtual std::shared_ptr<const ArgDataList> getArgs() const = 0;
    /// The mapped outputs, or null when the reference maps none.
    virtual std::shared_ptr<const OutputDataList> getOutputs() const = 0;
};

}  // namespace InstallModel
