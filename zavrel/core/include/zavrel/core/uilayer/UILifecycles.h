// UILifecycles.h — choosing the user interface of a run: the UI layer of product sequence 1,
// the UI lifecycle that hands out the layers of product sequences 2 and 3 and opens the
// progress pages, and the binding of the UI controller of a page library that keeps its own
// wizard ("wxLib").
//
// Every operation runs on the engine's main thread.
#pragma once

#include <zavrel/core/ui/PageLibrary.h>
#include <zavrel/core/ui/UILayer.h>

#include <memory>
#include <string>

class IProgressMonitor;
class IPropertyProvider;
class IStringResolver;

/// The property that carries a wizard's page sequence (an opaque text of the page library).
inline constexpr const wchar_t* kUIPageSequenceKey = L"_$UIPageSequenceKey";
/// The id of the declaration that names the UI controller factory of a "wxLib" product.
inline constexpr const wchar_t* kGetUIControllerDialogId = L"GetUIController";

/// The layer of product sequence 1 (and, through the legacy lifecycle, of 2 and 3):
///  - new-style pages and silent: the silent layer (declarations, validators, resolver);
///  - new-style pages, interactive: the MFC layer (also the bank and the string resolver);
///  - no new-style pages: the legacy layer (old-style declarations, resolver, attribute
///    provider and the silent flag, which its UI session decides on).
std::shared_ptr<IUILayer> SelectUILayer(bool newDialogs, const UILayerArguments& arguments, bool silent);

/// Whether the first new-style declaration (the lowest id) has the source type "wxlib" in any
/// letter case; the others are not looked at. A null or empty map gives false.
bool DeclaresWxLibDialog(const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations);

/// The lifecycle of a run: the wx lifecycle for an interactive run with new-style pages whose
/// first declaration is a "wxLib" one, else the legacy lifecycle (which keeps both flags and
/// makes its layers with SelectUILayer).
///
/// The run makes its lifecycle again before the install phase: pass the lifecycle it replaces
/// as `previous`. A new wx lifecycle takes over the UI controller a previous wx lifecycle holds,
/// so the wizard that product sequence 2 showed carries the install's progress and product
/// sequence 3. A wx lifecycle that holds no controller when the install's progress opens (the
/// pages before ran silently) binds one from the declarations given here and the monitor's
/// UI binary folder, and starts it.
std::shared_ptr<IUILifecycle> CreateUILifecycle(
    bool silent, bool newDialogs, const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations,
    const std::shared_ptr<IUILifecycle>& previous = nullptr);

/// The UI controller of a "wxLib" product: the factory that the declaration "GetUIController"
/// names (source type exactly "wxLib"), in the library "$ui.binary.dir" (read from `bank`)
/// followed by the declared library name. Binds anew on every call. A missing or differently
/// typed declaration, a factory that cannot be found and an empty controller are fatal
/// assertions.
std::shared_ptr<IInstallUIControl> BindUIController(
    const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations,
    const std::shared_ptr<IPropertyProvider>& bank);

/// The monitor arguments of a lifecycle's progress page: the engine folder, "$ui.binary.dir",
/// the translation of `titleTextId`, "$ui.resources.dir", "billboard.bmp" and the translations
/// of "#Cancel#", "#CancelCaption#", "#CancelResume#", "#CancelMsg#" and "#CancelExitSetup#",
/// with the product's string resolver.
ProgressMonitorArguments MakeProgressMonitorArguments(const std::wstring& engineFolder, IPropertyProvider& bank,
                                                      const std::shared_ptr<IStringResolver>& strings,
                                                      const std::wstring& titleTextId);

/// Opens the progress page of the preparation ("#PrepareLaunch#") and begins its task with the
/// translation of "#PleaseWaitLoad#" and a total of 100.
std::shared_ptr<IProgressMonitor> OpenPreparationProgress(IUILifecycle& lifecycle, const std::wstring& engineFolder,
                                                          IPropertyProvider& bank,
                                                          const std::shared_ptr<IStringResolver>& strings);

/// Opens the progress page of the install transaction ("#DialogCaption#").
std::shared_ptr<IProgressMonitor> OpenInstallProgress(IUILifecycle& lifecycle, const std::wstring& engineFolder,
                                                      IPropertyProvider& bank,
                                                      const std::shared_ptr<IStringResolver>& strings);
