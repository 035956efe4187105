// FeatureUtil.h — functions over a whole feature info tree: the selected-feature list and the
// "Available features" block, the log dump, the saved installing-state text of a step back,
// applying a feature list, and the features marked for repair.
#pragma once

#include <zavrel/core/InstallMode.h>
#include <zavrel/core/state/IFeatureInfo.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace FeatureUtil {

/// Separators of the saved installing-state text: "id^State|".
extern const wchar_t* const StateSeparator;
extern const wchar_t* const ItemSeparator;

/// The first node in pre-order whose id equals `id` without regard to letter case; null when none.
std::shared_ptr<IFeatureInfo> FindFeature(const std::shared_ptr<IFeatureInfo>& root, const std::wstring& id);

/// True when the feature will be present after the run.
bool IsFeatureSelected(const std::shared_ptr<IFeatureInfo>& node, bool respectEnabled);

/// Appends the visible nodes of the subtree to `listing` (pre-order, indented) and to `list`
/// every visible node whose whole subtree is selected (post-order); true when the node and all
/// its descendants are selected.
bool AppendFeatureListing(std::wstring& list, std::wstring& listing, const std::shared_ptr<IFeatureInfo>& node,
                          bool respectEnabled, int depth, bool includeHidden);

/// The "### Available features" block followed by the "features=" line of a response file.
std::wstring GetAvailableFeaturesText(const std::shared_ptr<IFeatureInfo>& root);

/// The comma-separated ids of the selected features; empty when none.
std::wstring GetFeatureListString(const std::shared_ptr<IFeatureInfo>& root, bool respectEnabled, bool includeHidden);

/// "<id> - Enabled|Disabled | Hidden|NotHidden | <installed>-><installing>".
std::wstring FormatFeatureLine(const std::shared_ptr<IFeatureInfo>& node);

/// Writes the tree, one indented line per feature, to the log at Info level.
void DumpFeatureTree(const std::shared_ptr<IFeatureInfo>& root);

/// Every feature's stored installing state as "id^State|" items in pre-order.
std::wstring SaveFeatureTreeInstallingState(const std::shared_ptr<IFeatureInfo>& root);

/// Sets the states of a saved text back on the tree with the tree's rules, item by item.
/// Unknown ids and state texts are logged and skipped; an item that is not "id^State" fails
/// the installer assertion (such text is never made by SaveFeatureTreeInstallingState).
void RestoreFeatureTreeInstallingState(const std::shared_ptr<IFeatureInfo>& root, const std::wstring& savedText);

/// The lower-cased id of every node to the node (a later node with the same id wins).
std::map<std::wstring, std::shared_ptr<IFeatureInfo>> MapFeaturesById(const std::shared_ptr<IFeatureInfo>& root);

/// Sets the root to `Uninstall`, then the listed features (letter case ignored) to `Install`,
/// or `Repair` in a repair run; an uninstall run ignores the list.
void SetFeatureStatesFromList(const std::shared_ptr<IFeatureInfo>& root, InstallMode mode,
                              const std::wstring& featureList);

/// The lower-cased ids of the features with an instance whose stored state is `Repair`.
std::shared_ptr<std::set<std::wstring>> GetRepairFeatureIds(const std::shared_ptr<IFeatureInfo>& root);
/// The same ids joined with ", ".
std::wstring GetRepairFeatureIdsText(const std::shared_ptr<IFeatureInfo>& root);

}  // namespace FeatureUtil
