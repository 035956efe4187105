// DUSeedParser.h — reading a DU folder's seed.xml (and its assemblylist.xml) into the DU model.
//
// Error contract:
//  - a seed file that does not exist, cannot be loaded, is not well-formed or has another
//    root gives a null model (the XML loader logs the last three cases);
//  - a repairable value (revision, variant, activation, size in cache, schema version, extra
//    cost, an unknown element) is logged at Error and replaced by its default;
//  - a structural breach (no "deploymentUnit", a missing root sequence, a prerequisite with
//    "ref", two "properties", an empty sequence id or ref, a trigger on a DU without
//    management activation) is an assertion that ends the run;
//  - a size in the assembly list that is not a number throws Poco::SyntaxException.
#pragma once

#include <zavrel/core/model/IDeploymentUnit.h>

#include <memory>
#include <string>

/// The DU that every DU other than the installer's own core DUs requires; added to a DU's
/// required DUs when its seed does not list it.
inline constexpr wchar_t SetupCoreDURef[] = L"setup.core-4.0-core";

/// The whole DU of `seedFilePath`. The assembly list is read when `readAssemblyListAlways`
/// is set or when the file exists; its sizes are summed per folder property in kilobytes
/// (bytes / 1024 + 1 per file). Null when the seed cannot be read (see above).
std::shared_ptr<InstallModel::IDeploymentUnit> GetDUModel(const std::wstring& seedFilePath,
                                                          const std::wstring& assemblyListPath,
                                                          bool readAssemblyListAlways);
