// Drevan.h — the Perl action executor: the factory a host calls to run actions written in Perl.
//
// Nothing in the engine binds this library: a host that wants Perl actions registers the
// executor for the source type "perl":
//
//     ActionExecutorRegistry::SetExecutorFactory(L"perl", [](const std::wstring& f) { return GetDrevan(f); });
//
// Each action runs the routine named by its entry point from the script named by its source
// name, in an embedded Perl interpreter (the bridge Jastro) that loads the module
// "zavrel/setuplibs/Drevan.pm" below the folder above the engine folder. The script reaches the
// action context through the six callbacks this library exports (Jastro.h); in a product
// sequence it also gets the product commands (argument names starting with "@@").
//
// Threads: ExecuteAction may be called from several threads at once. Interpreters are made
// lazily, one more whenever an action starts while every interpreter is busy, and each runs one
// action at a time; an interpreter, once made, serves later actions.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>
#include <zavrel/executors/drevan/DrevanExport.h>

#include <memory>
#include <string>

/// The process's Perl executor, never empty. The first call keeps `engineFolder` (a Windows path,
/// normalised, logged as "Drevan absolute path to zavrel folder : "); every later call returns
/// the same executor whatever its argument. No interpreter is made here.
extern "C" DREVAN_API std::shared_ptr<IActionExecutor> GetDrevan(const std::wstring& engineFolder);
