// SequenceDump.h — two read-only passes over a computed DU root sequence: the dump into the
// install log, and the scan for the properties that its actions' arguments name.
//
// Neither pass changes the tree or raises for content: element kinds a pass does not handle are
// logged (dump) or passed over (scan). A null child list or child is a programming error and
// fails an assertion.
#pragma once

#include <zavrel/core/model/IDUSequences.h>

#include <memory>
#include <set>
#include <string>

class IPropertyResolver;

namespace SequenceDump {

/// Logs the tree at Info between "*** SEQUENCE DUMP ***" and "*** END SEQUENCE DUMP ***", one
/// line per element labelled with its coordinates (" <0, 1, 2>"), nested sequences indented
/// by two blanks per level; the elements scheduled before and after a sequence stand at its
/// own indent around its header line.
void DumpSequence(const std::shared_ptr<InstallModel::IRootSequence>& root);

/// Adds to `ids` the ASCII-lower-cased qualified id of every property that an argument of a
/// result action names in square brackets, resolved in the action's DU scope; an id the
/// resolver cannot resolve is passed over.
void VisitSequenceElements(std::set<std::wstring>& ids, const std::shared_ptr<InstallModel::IRootSequence>& root,
                           const std::shared_ptr<IPropertyResolver>& resolver);

}  // namespace SequenceDump
