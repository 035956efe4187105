// ContainerCopy.h — the own copies that seed elements keep of the containers they are given.
#pragma once

#include <memory>

namespace InstallModel {

/// A new container with the same (shared) entries; null for a null source. Later changes
/// to the caller's container do not reach the copy.
template <class Container>
std::shared_ptr<Container> CopyOrNull(const std::shared_ptr<Container>& source) {
    return source ? std::make_shared<Container>(*source) : nullptr;
}

/// As `CopyOrNull`, but a null source yields a new empty container.
template <class Container>
std::shared_ptr<Container> CopyOrEmpty(const std::shared_ptr<Container>& source) {
    return source ? std::make_shared<Container>(*source) : std::make_shared<Container>();
}

}  // namespace InstallModel
