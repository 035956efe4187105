// SequenceExecutionTracker.cpp — each report of the DU sequence executor becomes one manifest
// transaction element write; a completion with the next start is one write too.
#include <zavrel/core/sequence/SequenceExecutionTracker.h>

#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/shared/InstallException.h>

// Passes the sequence executor's progress on to the manifest, one manifest call per report. A
// start registers the element under its coordinates as text, and a completion commits it with the
// property bank. The tracker does not remember which element is current, so the caller must report
// a start before its completion. The uninstall flag is fixed at construction, while the direction
// comes with each start.
SequenceExecutionTracker::SequenceExecutionTracker(bool uninstalling, std::shared_ptr<Nembra> manifest)
    : uninstalling_(uninstalling), manifest_(std::move(manifest)) {
    INSTALL_ASSERT(manifest_ != nullptr);
}

void SequenceExecutionTracker::ElementStarted(const std::shared_ptr<const SeedElementCoordinates>& coordinates,
                                              bool isForward) {
    INSTALL_ASSERT(coordinates != nullptr);
    // The manifest takes an installing flag, hence the negation; isForward is independent of it.
    manifest_->RegisterCurrentTransactionElement(CoordinatesToString(*coordinates), !uninstalling_, isForward);
}

void SequenceExecutionTracker::ElementDone(const std::shared_ptr<IPropertyBank>& propertyBank) {
    manifest_->CommitCurrentTransactionElement(propertyBank);
}

void SequenceExecutionTracker::ElementDoneAndNextStarted(const std::shared_ptr<IPropertyBank>& propertyBank,
                                                         const std::shared_ptr<const SeedElementCoordinates>& nextCoordinates,
                                                         bool nextIsForward) {
    INSTALL_ASSERT(nextCoordinates != nullptr);
    manifest_->CommitCurrentTransactionElementAndRegisterNext(propertyBank, CoordinatesToString(*nextCoordinates),
                                                              !uninstalling_, nextIsForward);
}
