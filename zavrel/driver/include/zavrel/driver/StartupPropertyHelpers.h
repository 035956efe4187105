// StartupPropertyHelpers.h — the run's start-up steps on the user's properties: the framework
// bank merged from the response file and the command line, the install folder put into its
// one written form, and a setup UI language for which UI texts exist.
//
// Error contract: nothing here throws on bad values. FixUpInstallDir answers false (with an
// Error line) for an install folder that normalises to nothing; an empty language result
// leaves the property as it was.
#pragma once

#include <memory>
#include <string>

class IPropertyBank;
class IPropertyProvider;
class InstallData;

/// Merges the response-file properties, then the command line's (which win), each id resolved
/// in the product scope, into a new bank. With `replaceBase` the bank becomes the base bank of
/// the install data (ids that do not resolve to a qualified id are dropped) and the install
/// folder is fixed up; otherwise it is chained over the current base bank and wins on reads.
/// The defaults become the install data's defaults. Both banks are dumped at Debug with hidden
/// values masked, whatever the debug setting.
void BuildFrameworkPropertyBank(std::shared_ptr<IPropertyBank> commandLineProperties,
                                std::shared_ptr<IPropertyProvider> responseFileProperties,
                                std::shared_ptr<IPropertyProvider> defaultProperties,
                                const std::shared_ptr<InstallData>& installData, bool replaceBase, bool isTrue64BitProduct);

/// Normalises the install folder property (slashes to backslashes, blanks around segments
/// and empty segments dropped, one trailing backslash) and, for a product that is not true
/// 64-bit, moves a folder below the 64-bit program files folder below the x86 one. True when
/// the property is missing (nothing to do) or was set.
bool FixUpInstallDir(const std::shared_ptr<IPropertyBank>& bank, bool isTrue64BitProduct);

/// Makes the setup UI language one for which UI texts exist: with `useAvailableLanguages` the
/// current one when "$available.ui.langs" lists it, else the one calculated from that list;
/// otherwise, only when none is set, the one calculated from the engine's own UI texts.
void FixUpSetupUILanguage(const std::shared_ptr<InstallData>& installData, bool useAvailableLanguages);
