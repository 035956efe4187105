// InstallDeltaWriter.h — writing an install delta into a manifest.
#pragma once

#include <zavrel/core/state/InstallDelta.h>

#include <memory>
#include <set>

class IManifestDB;
class IProcessedInstallState;

namespace InstalliverseHelper {

/// Writes the delta into the manifest inside the transaction point "UpdateManifest": new entries,
/// instances, DU rows and references first, then the installed and enabled flags, then the
/// references, entries, instances and DU rows that go. A failure (a manifest error, or a manifest
/// that does not match the delta) rolls the whole update back and throws; the states only serve
/// as preconditions.
void UpdateManifest(const std::shared_ptr<const IInstallDelta>& installDelta, const std::shared_ptr<IManifestDB>& manifest,
                    const std::shared_ptr<IProcessedInstallState>& currentInstallState,
                    const std::shared_ptr<IProcessedInstallState>& targetInstallState);

/// The delta without the DUs it both uninstalls and installs (a repair keeps their rows); the
/// delta itself when there are none. The delta passed in is never changed.
std::shared_ptr<const IInstallDelta> RemoveReinstalledDUs(const std::shared_ptr<const IInstallDelta>& installDelta);

/// One element per distinct id, ids that differ only in letter case counting as one.
std::shared_ptr<std::set<RevisionedID>> MakeRevisionedIDSet(const std::shared_ptr<const RevisionedIDList>& ids);

}  // namespace InstalliverseHelper
