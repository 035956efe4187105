// SequenceExecutionTracker.h — how the DU sequence executor reports where it stands in a root
// sequence, so that an interrupted transaction resumes at the right element.
//
// The executor calls ElementStarted before it runs an element (with the element's coordinates
// in the phase's root sequence and the direction) and ElementDone after the element completed
// (with the bank of what it wrote). When the walk goes on, the completion and the start of the
// element it runs next are one call, ElementDoneAndNextStarted, made before anything of the
// next element runs; ElementDone alone ends a walk. The tracker over the manifest turns each
// call into one manifest write (one durable commit) of the transaction protocol, in call order;
// errors of those writes pass through to the executor unchanged.
#pragma once

#include <zavrel/core/sequence/SeedElementCoordinates.h>

#include <memory>

class IPropertyBank;
class Nembra;

class ISequenceExecutionTracker {
public:
    virtual ~ISequenceExecutionTracker() = default;
    virtual void ElementStarted(const std::shared_ptr<const SeedElementCoordinates>& coordinates, bool isForward) = 0;
    virtual void ElementDone(const std::shared_ptr<IPropertyBank>& propertyBank) = 0;
    /// ElementDone(propertyBank) followed by ElementStarted(nextCoordinates, nextIsForward), as
    /// one write: either both land or, when the start is refused, the completion alone.
    virtual void ElementDoneAndNextStarted(const std::shared_ptr<IPropertyBank>& propertyBank,
                                           const std::shared_ptr<const SeedElementCoordinates>& nextCoordinates,
                                           bool nextIsForward) = 0;
};

/// One per DU phase: records elements of the uninstall phase (`uninstalling`) or of the install
/// phase as transaction elements through the manifest handle. Keeps no state between calls.
class SequenceExecutionTracker final : public ISequenceExecutionTracker {
public:
    /// `manifest` must be set (assertion).
    SequenceExecutionTracker(bool uninstalling, std::shared_ptr<Nembra> manifest);
    /// RegisterCurrentTransactionElement(text form of the coordinates, install phase, isForward).
    void ElementStarted(const std::shared_ptr<const SeedElementCoordinates>& coordinates, bool isForward) override;
    /// CommitCurrentTransactionElement(bank); the bank must be set.
    void ElementDone(const std::shared_ptr<IPropertyBank>& propertyBank) override;
    /// CommitCurrentTransactionElementAndRegisterNext(bank, text form of the next coordinates,
    /// install phase, nextIsForward): one commit of the working manifest.
    void ElementDoneAndNextStarted(const std::shared_ptr<IPropertyBank>& propertyBank,
                                   const std::shared_ptr<const SeedElementCoordinates>& nextCoordinates,
                                   bool nextIsForward) override;

private:
    bool uninstalling_;
    std::shared_ptr<Nembra> manifest_;
};
