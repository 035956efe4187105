// ResultSequences.h — the elements the DU sequencer builds for one transaction: actions bound
// to their declarations and declared sequences with their before, own and after lists.
//
// A MutableResultSequence is shared: the sequencer keeps it in its sequence map, may place it
// in a list more than once, and several DUs extend its lists.
#pragma once

#include "model/impl/DUSeedElement.h"
#include <zavrel/core/model/IDUSequences.h>

namespace InstallModel {

class ResultAction final : public IResultAction, public DUSeedElement {
public:
    /// Both must be set (asserted); the source DU is the reference's.
    ResultAction(std::shared_ptr<IActionDeclaration> actionDeclarationPtr, std::shared_ptr<IActionRef> actionRefPtr);
    std::shared_ptr<IActionDeclaration> GetActionDeclaration() const override { return actionDeclaration_; }
    std::shared_ptr<IActionRef> GetActionRef() const override { return actionRef_; }

private:
    std::shared_ptr<IActionDeclaration> actionDeclaration_;
    std::shared_ptr<IActionRef> actionRef_;
};

class MutableResultSequence final : public IResultSequence, public DUSeedElement {
public:
    /// `id` must be set (asserted); the three lists start empty.
    MutableResultSequence(std::shared_ptr<const RevisionedID> sourceDU, std::shared_ptr<const std::wstring> id);
    std::shared_ptr<const std::wstring> GetId() const override { return id_; }
    std::shared_ptr<DUSeedElementList> GetChildElements() const override;
    std::shared_ptr<DUSeedElementList> GetOwnElements() const override { return own_; }
    std::shared_ptr<DUSeedElementList> GetBeforeElements() const override { return before_; }
    std::shared_ptr<DUSeedElementList> GetAfterElements() const override { return after_; }

private:
    std::shared_ptr<const std::wstring> id_;
    std::shared_ptr<DUSeedElementList> before_ = std::make_shared<DUSeedElementList>();
    std::shared_ptr<DUSeedElementList> after_ = std::make_shared<DUSeedElementList>();
    std::shared_ptr<DUSeedElementList> own_ = std::make_shared<DUSeedElementList>();
};

}  // namespace InstallModel
