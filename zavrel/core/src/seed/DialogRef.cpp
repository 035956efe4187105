// DialogRef.cpp — a page of the old UI layer in a product sequence.
#include "seed/DialogRef.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

DialogRef::DialogRef(SeedText id, SeedText argument) : id_(std::move(id)), argument_(std::move(argument)) {
    INSTALL_ASSERT(id_.get() != nullptr);
}

}  // namespace InstallModel
