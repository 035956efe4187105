// Branch.h — the implementation of `IBranch`.
#pragma once

#include <zavrel/core/seed/IBranch.h>

namespace InstallModel {

class Branch final : public IBranch {
public:
    /// `productSequences` must not be null (asserted); the branch keeps its own copy.
    explicit Branch(const std::shared_ptr<SeedElementList>& productSequences);
    /// Takes over a list of product sequences that nobody else holds (the readers' own list).
    explicit Branch(SeedElementList&& productSequences);
    std::shared_ptr<SeedElementList> getChildElements() const override;

private:
    SeedElementList productSequences_;
};

}  // namespace InstallModel
