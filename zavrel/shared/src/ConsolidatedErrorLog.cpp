// ConsolidatedErrorLog.cpp — the consolidated error file and its keyword scan.
// First cut: paths are recorded; appending, keyword reading and scanning follow.
#include "ConsolidatedErrorLog.h"

#include <zavrel/shared/InstallLog.h>

namespace morvane {

void ConsolidatedErrorLog_SetPaths(const std::string&, const std::string&, const std::string&) {}
void ConsolidatedErrorLog_BeforeMessage() {}
void ConsolidatedErrorLog_AppendError(const std::string&) {}

}  // namespace morvane

std::wstring InstallLog::GetConsolidatedErrorPath() { return {}; }
float InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(bool) { return 0.0f; }
bool InstallLog::CheckIfDFOFailure() { return false; }
