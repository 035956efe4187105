// RenameData.h — the records of DU renames: one DU that gets a new id, and the actions of its
// seed whose arguments follow the new names.
#pragma once

#include <zavrel/core/model/RefID.h>

#include <set>
#include <string>

namespace OemParser {

class RenameData {
public:
    virtual ~RenameData() = default;
    RefID sourceId;
    RefID targetId;
};

class RenameDUData : public RenameData {};

class RenameDUAndUpdateActionsData : public RenameData {
public:
    /// Ids of the actions in the DU's seed whose arguments are updated with the new names.
    std::set<std::wstring> actions;
};

}  // namespace OemParser
