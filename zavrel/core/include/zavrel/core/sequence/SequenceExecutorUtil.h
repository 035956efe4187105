// SequenceExecutorUtil.h — what both sequence executors do around one action: binding the
// reference's arguments and outputs against the declaration, writing the action's block in the
// log, and running the declaration in one of three modes through ExecuteAction.
//
// Binding problems (a parameter without value or default, extra arguments or outputs) are
// Error lines only; binding goes on. Nothing here catches what an executor throws.
#pragma once

#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/sequence/SeedElementCoordinates.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class IPropertyAttributeProvider;
class IPropertyProvider;
class IPropertyResolver;

namespace InstallModel {
class IDialogRef2;
}

/// The entry point a run uses.
enum ActionRunMode : std::int32_t { Execute = 0, Rollback = 1, Cleanup = 2 };

namespace SequenceExecutorUtil {

/// Keys compared exactly (case-sensitive).
using TextMap = std::map<std::wstring, std::wstring>;
using IdSet = std::set<std::wstring>;

/// Runs the declaration's entry point for the mode through ExecuteAction and returns the
/// result unchanged; 1 without running anything when the declaration has no entry point for
/// the mode. The declaration must be set (assertion).
std::int32_t RunAction(const std::shared_ptr<InstallModel::IActionDeclaration>& declaration, std::int32_t mode,
                       const std::shared_ptr<IActionContext>& context);

/// Parameter name to raw argument text: the reference's arguments (a later one of the same
/// name wins), then the defaults of declared parameters it does not give.
std::shared_ptr<TextMap> BindActionArguments(const std::shared_ptr<InstallModel::IActionRef>& actionRef,
                                             const std::shared_ptr<InstallModel::IActionDeclaration>& declaration);

/// Output id to receiving property id: the reference's mappings, then for each declared output
/// it does not map, the output's default target (its own id when it names none). A declaration
/// without an output list declares no outputs.
std::shared_ptr<TextMap> BindActionOutputs(const std::shared_ptr<InstallModel::IActionRef>& actionRef,
                                           const std::shared_ptr<InstallModel::IActionDeclaration>& declaration);

/// Writes the "Running action:" block (arguments, then the properties they name) at Info
/// through the logger. Values of hidden and secret properties are written "********".
void LogActionRun(const std::wstring& actionId, const std::wstring& scope, const TextMap& arguments,
                  const std::shared_ptr<const SeedElementCoordinates>& coordinates,
                  const std::shared_ptr<IPropertyProvider>& properties,
                  const std::shared_ptr<IPropertyResolver>& resolver,
                  const std::shared_ptr<IPropertyAttributeProvider>& attributes, const std::shared_ptr<ILogger>& logger);

/// A copy of the mapped value, or null when the key is absent.
std::shared_ptr<std::wstring> FindMappedValue(const TextMap& map, const std::wstring& key);

/// The ids the reference's argument values name in square brackets, trimmed of blanks and
/// ASCII-lower-cased; "[[]" (a literal bracket) is left out.
std::shared_ptr<IdSet> CollectActionRefPropertyIds(const std::shared_ptr<InstallModel::IActionRef>& actionRef);
/// The same over a page reference's argument values, where "[" counts as an id.
std::shared_ptr<IdSet> CollectDialogRefPropertyIds(const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef);

}  // namespace SequenceExecutorUtil
