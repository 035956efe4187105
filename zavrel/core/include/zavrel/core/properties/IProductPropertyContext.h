// IProductPropertyContext.h — the property part of the run's product context, as a page's
// property view reads and writes it: reads through the provider operations, writes through
// SetProperty. The product context of sequence execution implements it.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

class IProductPropertyContext : public IPropertyProvider {
public:
    /// Qualifies the id from the product scope and stores the value in the run's bank;
    /// reports no failure.
    virtual void SetProperty(const std::wstring& id, const std::wstring& value) = 0;
};
