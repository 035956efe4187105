// ProductPageBase.h — the page base the product pages are built on, chosen by the build: the
// wizard page base DlgBase2 (the factory build, LxDialog) or the modal page base DlgBase (the
// dispatch build, DialogDispatch, compiled with LXDIALOGS_DISPATCH_BUILD). Both offer the pages
// the same helpers (texts, controls, properties), so one set of page sources serves both.
#pragma once

#if defined(LXDIALOGS_DISPATCH_BUILD)

#include "DlgBase.h"

using ProductPageBase = DlgBase;

#else

#include <zavrel/dialogs/DlgBase2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

/// What the factory hands a page: its dialog id and its product context.
struct PageArguments {
    std::wstring dialogId;
    std::shared_ptr<IProductContext> context;
};

/// The wizard page base, made from the page arguments.
class ProductPageBase : public DlgBase2 {
protected:
    ProductPageBase(std::uint32_t templateId, PageArguments arguments)
        : DlgBase2(std::move(arguments.dialogId), std::move(arguments.context), templateId) {}
};

#endif
