// Uncategorized.h — the miscellaneous Windows platform actions: the exported entries that DU
// sequences name (library "Uncategorized", source type "sharedlib").
//
// Every entry takes the action context by value, releases it before returning and answers the
// action's result (ActionResult::ResultType: 0 success, 1 failed). A registry or service step
// that fails makes the action fail. No exception leaves an entry: it is logged at Error with the
// action's name and the action answers 1.
#pragma once

#include <zavrel/uncategorized/UncategorizedExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

#define UNCATEGORIZED_ACTION(name) \
    extern "C" UNCATEGORIZED_API std::int32_t name(std::shared_ptr<IActionContext> context)

// The product's entry in the list of installed programs (Add/Remove Programs).
UNCATEGORIZED_ACTION(AddARPEntry);
UNCATEGORIZED_ACTION(RemoveARPEntry);
// The product's NT services.
UNCATEGORIZED_ACTION(StartTazzleNTService);
UNCATEGORIZED_ACTION(StopTazzleNTService);
UNCATEGORIZED_ACTION(DeleteTazzleNTService);
UNCATEGORIZED_ACTION(CreateTazzleNTService);
UNCATEGORIZED_ACTION(CheckTazzleNTService);
UNCATEGORIZED_ACTION(DiableTazzleNTServices);  // the export is spelled so
// The platform's web applications deployed into a web application server, or taken out.
UNCATEGORIZED_ACTION(TazzleDeployment);
UNCATEGORIZED_ACTION(RollbackTazzleDeployment);
UNCATEGORIZED_ACTION(TazzleOutOfBoxDeployment);
UNCATEGORIZED_ACTION(RollbackTazzleOutOfBoxDeployment);
// Fonts of the desktop, and the ASP.NET version and paths for the IIS configuration.
UNCATEGORIZED_ACTION(RegisterFont);
UNCATEGORIZED_ACTION(UnRegisterFont);
UNCATEGORIZED_ACTION(MsiGETASPNETVersion);
UNCATEGORIZED_ACTION(SetASPDotNetDllPath);
// SharePoint on this machine: its version, its web applications, web.config merges.
UNCATEGORIZED_ACTION(CheckSharePointExists);
UNCATEGORIZED_ACTION(EnumSharePointServers);
UNCATEGORIZED_ACTION(MergeWebConfigXml);
// The portal's language packs in the chosen IIS web sites.
UNCATEGORIZED_ACTION(ConfigYoldraLangPack);
UNCATEGORIZED_ACTION(RollbackConfigYoldraLangPack);
// The web server configuration of the product's web applications (one entry per call).
UNCATEGORIZED_ACTION(ConfigureTazzleMetabase);
UNCATEGORIZED_ACTION(UnConfigureTazzleMetabase);

#undef UNCATEGORIZED_ACTION
