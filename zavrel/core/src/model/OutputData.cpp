// OutputData.cpp — one output of an action and the property that receives it.
#include "model/impl/OutputData.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

OutputData::OutputData(SeedText id, SeedText property) : id_(id), property_(std::move(property)) {
    INSTALL_ASSERT(id);
}

}  // namespace InstallModel
