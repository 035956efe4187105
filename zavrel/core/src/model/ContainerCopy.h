// ContainerCopy.h — the own copies that seed elements keep of the containers they are given.
#pragma once

#include <memory>

namespace InstallModel {

/// A new container with the same (shared) entries; null for a null source. Later changes
/// to the caller's container do not reach the copy, and the copy is read only.
template <class Container>
std::shared_ptr<const Container> CopyOrNull(const std::shared_ptr<const Container>& source) {
    return source ? std::make_shared<const Container>(*source) : nullptr;
}

/// As `CopyOrNull`, but a container that nobody else holds any more (one handed over with
/// std::move, or a temporary) is taken over instead of copied: no one can change it later.
template <class Container>
std::shared_ptr<const Container> AdoptOrCopy(std::shared_ptr<const Container>&& source) {
    if (source && source.use_count() == 1) return std::move(source);
    return CopyOrNull(source);
}

/// As `CopyOrNull`, but a null source yields a new empty container.
template <class Container>
std::shared_ptr<const Container> CopyOrEmpty(const std::shared_ptr<const Container>& source) {
    return source ? std::make_shared<const Container>(*source) : std::make_shared<const Container>();
}

}  // namespace InstallModel
