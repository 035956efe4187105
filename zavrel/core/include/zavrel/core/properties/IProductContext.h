// IProductContext.h — the context of a product sequence run: an action context that also
// answers the product's feature tree, disk cost and text formatting, and reads properties.
//
// Its primary table holds the five IActionContext operations followed by the six below, in
// this order; the second table is IUserErrorHandler, the third IPropertyProvider (the only
// part with a virtual destructor). Page libraries and script executors call it across library
// boundaries, so the order is fixed. A product context can be handed wherever a property
// provider is expected; it is owned through a shared pointer made for its concrete class.
#pragma once

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/state/InstallStates.h>

#include <list>
#include <memory>
#include <string>

class IFeatureInfo;

class IProductContext : public IActionContext, public IUserErrorHandler, public IPropertyProvider {
public:
    /// Kept for old page libraries: always an empty list.
    virtual std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() = 0;
    /// The root of the product's feature tree with its installing states.
    virtual std::shared_ptr<IFeatureInfo> GetRootFeature() = 0;
    /// Kept for old page libraries; no engine context reads the argument.
    virtual InstalledState GetDUInstalledState(const std::wstring& duId) = 0;
    virtual InstallingState GetDUInstallingState(const std::wstring& duId) = 0;
    /// The net space of each root folder of the current selection.
    virtual std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() = 0;
    /// The text with its property references replaced; `ignored` is not read by any engine
    /// context (callers pass the empty text).
    virtual std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) = 0;

protected:
    ~IProductContext() = default;
};
