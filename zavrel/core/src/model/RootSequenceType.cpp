// RootSequenceType.cpp — the text of a root sequence type, as the sequencer's log lines show it.
#include <zavrel/core/model/IDUSequences.h>

namespace InstallModel {

std::wstring RootSequenceTypeToString(RootSequenceType type) {
    return type == RootSequenceType::Install ? L"Install" : L"Uninstall";
}

}  // namespace InstallModel
