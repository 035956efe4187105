// SeedElementCoordinates.h — names one element of a sequence tree by the chain of child
// positions that leads to it from the root, with the elements along that path.
//
// Invariant: the index list and the element chain have the same length (the depth). A value
// never changes once made; moving up or down makes a new one. The text form, kept per
// transaction element in the manifest, is the indices in decimal joined with "-" ("0-3-1");
// it reads back to the same indices with StringToCoordinates.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SeedElementCoordinates {
public:
    using ElementChain = std::vector<std::shared_ptr<InstallModel::ISeedElement>>;

    /// Depth 0.
    SeedElementCoordinates() = default;
    /// The root: indices [0], chain [root].
    explicit SeedElementCoordinates(std::shared_ptr<InstallModel::ISeedElement> root);
    /// Asserts that both lists have the same length.
    SeedElementCoordinates(std::vector<std::uint32_t> indices, ElementChain elementChain);

    std::size_t GetDepth() const { return indices_.size(); }
    /// The index at a level (0 = the root's); throws std::out_of_range beyond the depth.
    std::uint32_t GetIndex(std::size_t level) const;
    /// The element at a level; throws std::out_of_range beyond the depth.
    std::shared_ptr<InstallModel::ISeedElement> GetElement(std::size_t level) const;
    /// The element of the last level; null at depth 0.
    std::shared_ptr<InstallModel::ISeedElement> GetCurrentElement() const;
    /// New coordinates without the last level; asserts a depth above 0.
    std::shared_ptr<const SeedElementCoordinates> GetParent() const;
    /// New coordinates with one more level.
    std::shared_ptr<const SeedElementCoordinates> GetChild(std::uint32_t index,
                                                           std::shared_ptr<InstallModel::ISeedElement> element) const;

private:
    std::vector<std::uint32_t> indices_;
    ElementChain elementChain_;
};

/// The indices in decimal joined with `separator` (nothing before the first or after the last).
std::wstring JoinCoordinateIndices(const SeedElementCoordinates& coordinates, const std::wstring& separator);
/// The text form: the indices joined with "-"; empty coordinates give the empty text.
std::wstring CoordinatesToString(const SeedElementCoordinates& coordinates);
/// The indices of a text form. Empty pieces (a leading, trailing or doubled "-") are dropped; a
/// piece that is not a decimal integer throws Poco::SyntaxException (the caller decides what
/// a resume does with it). The element chain is rebuilt by walking the tree again.
std::vector<std::int32_t> StringToCoordinates(const std::wstring& text);
