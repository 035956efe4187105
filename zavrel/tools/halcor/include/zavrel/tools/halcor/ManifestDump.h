// ManifestDump.h — the manifest dump tool `Halcor`: prints what an installation's manifest
// holds, one line per enabled core product or patch ("|"-separated DU id, name, type text and
// revision), or with a second argument the setup language of the latest transaction.
//
// The manifest is read from a private copy made for this run, so reading never changes the
// installation's file (opening a manifest may complete its tables). The three tables behind
// the revisions are read once per run. An error raised by the manifest library ends the run
// with its text and -1, like the tool's own errors.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace halcor {

/// The manifest file name inside an InstallData folder.
inline constexpr const wchar_t* kManifestFileName = L"Nembra.sqlite";

/// Runs the tool: `arguments` as the program got them (the program first), output written to
/// `out` as UTF-8. Returns the exit code (0, or -1 on every error).
int RunHalcor(const std::vector<std::string>& arguments, std::FILE* out);

}  // namespace halcor
