// UILayers.h — the UI layers that show (or validate) the product sequences' pages: the MFC
// layer of interactive runs with new-style pages, the silent layer of silent runs with them,
// and the legacy layer of products with old-style pages.
//
// Each layer supports one kind of page reference; showing the other kind is a fatal assertion.
// Every operation runs on the engine's main thread; the MFC layer drives its pages on a UI
// thread of its own, the legacy layer through a UI session.
#pragma once

#include <zavrel/core/ui/UILayer.h>

#include <memory>

/// The layer of interactive runs of a product with new-style pages. Start starts its UI
/// thread; each ShowDialogRef2 makes the page with the factory its declaration names, in the
/// library at "$ui.binary.dir" + the declared library name, shows it and waits for a button:
///  - Next runs the page's validators over its values: a blocking failure shows its message
///    and keeps the page; each warning asks (answering No goes on); every validator passing
///    returns {0, the page's values};
///  - Back and Cancel return {1} and {2} at once, without validation and without values.
/// Values reach the product only through an accepted Next. `propertyBank` and
/// `stringResolver` are kept for the layer's lifetime.
std::shared_ptr<IUILayer> CreateMFCUILayer(
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations,
    std::shared_ptr<IPropertyResolver> propertyResolver, std::shared_ptr<IPropertyBank> propertyBank,
    std::shared_ptr<IStringResolver> stringResolver);

/// The layer of silent runs of a product with new-style pages: shows nothing; each page's
/// validators all run over the properties the run has ("Validator failed:" and the message at
/// Error for each failure); any failure, of either severity, answers Cancel, else Next without
/// values.
std::shared_ptr<IUILayer> CreateSilentUILayer(
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations,
    std::shared_ptr<IPropertyResolver> propertyResolver);

/// The layer of products with old-style pages, silent or not: Start starts a UI session for
/// the silent flag, each ShowDialogRef runs the page's dialog runtime on the session's thread
/// (which writes the page's values itself) and Stop stops the session. Answers 0, 1 and 2 are
/// Next, Back and Cancel without values; any other is logged ("Unknown dialog result type.
/// Returning Next") and taken as Next.
std::shared_ptr<IUILayer> CreateLegacyUILayer(
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations,
    std::shared_ptr<IPropertyResolver> propertyResolver, std::shared_ptr<IPropertyAttributeProvider> attributeProvider,
    bool silent);
