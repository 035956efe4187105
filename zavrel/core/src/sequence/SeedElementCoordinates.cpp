// SeedElementCoordinates.cpp — positions of elements in sequence trees and their text form.
#include <zavrel/core/sequence/SeedElementCoordinates.h>

#include <zavrel/core/util/NumberParser.h>
#include <zavrel/shared/InstallException.h>

#include <stdexcept>

// Holds a position in a sequence tree as two parallel lists, an index and an element for each
// level, with the root at index 0. GetParent and GetChild build new objects and leave this one
// unchanged. The free functions write the indices as text such as "0-2-1" and read such text back
// into plain numbers, without elements.
SeedElementCoordinates::SeedElementCoordinates(std::shared_ptr<InstallModel::ISeedElement> root)
    : indices_{0}, elementChain_{std::move(root)} {}

// The asserted expressions are the texts of the fatal log lines; names stay as they are.

SeedElementCoordinates::SeedElementCoordinates(std::vector<std::uint32_t> indices, ElementChain elementChain) {
    // Compared before the moves below, which would empty both parameters. GetParent relies on
    // equal lengths when it trims both lists.
    INSTALL_ASSERT(indices.size () == elementChain.size());
    indices_ = std::move(indices);
    elementChain_ = std::move(elementChain);
}

std::uint32_t SeedElementCoordinates::GetIndex(std::size_t level) const { return indices_.at(level); }

std::shared_ptr<InstallModel::ISeedElement> SeedElementCoordinates::GetElement(std::size_t level) const {
    return elementChain_.at(level);
}

std::shared_ptr<InstallModel::ISeedElement> SeedElementCoordinates::GetCurrentElement() const {
    // The parent of a root has no levels left, so null is a normal result here.
    return elementChain_.empty() ? nullptr : elementChain_.back();
}

std::shared_ptr<const SeedElementCoordinates> SeedElementCoordinates::GetParent() const {
    const auto& indices = indices_;
    // With no levels, end() - 1 below would be invalid.
    INSTALL_ASSERT(indices.size () > 0);
    return std::make_shared<const SeedElementCoordinates>(std::vector<std::uint32_t>(indices_.begin(), indices_.end() - 1),
                                                          ElementChain(elementChain_.begin(), elementChain_.end() - 1));
}

std::shared_ptr<const SeedElementCoordinates> SeedElementCoordinates::GetChild(
    std::uint32_t index, std::shared_ptr<InstallModel::ISeedElement> element) const {
    auto indices = indices_;
    auto chain = elementChain_;
    indices.push_back(index);
    chain.push_back(std::move(element));
    return std::make_shared<const SeedElementCoordinates>(std::move(indices), std::move(chain));
}

std::wstring JoinCoordinateIndices(const SeedElementCoordinates& coordinates, const std::wstring& separator) {
    std::wstring text;
    for (std::size_t level = 0; level < coordinates.GetDepth(); ++level) {
        // The separator goes before each index but the first, so none leads or trails.
        if (level > 0) text += separator;
        text += std::to_wstring(coordinates.GetIndex(level));
    }
    return text;
}

std::wstring CoordinatesToString(const SeedElementCoordinates& coordinates) {
    return JoinCoordinateIndices(coordinates, L"-");
}

std::vector<std::int32_t> StringToCoordinates(const std::wstring& text) {
    std::vector<std::int32_t> indices;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(L'-', start), text.size());
        // Empty segments are skipped: "0--2" gives 0 and 2, and an empty text gives an empty list.
        // As '-' always separates, no segment can carry a minus sign.
        if (end > start) indices.push_back(PocoWrapper::NumberParser::parse(text.substr(start, end - start)));
        // After the last segment end equals the text's size, so this step passes it and stops the
        // loop.
        start = end + 1;
    }
    return indices;
}
