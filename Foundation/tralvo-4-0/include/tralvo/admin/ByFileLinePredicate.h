// ByFileLinePredicate.h — a device filter that passes records by their source file and line.
//
//     Admin::ByFileLine lines(false);
//     lines.set("src/parser.cpp", {100, 180}, true);
//     lines.predicate(Admin::main_device_admin());   // only those lines trace from now on
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/ByFileLine.h>
#include <tralvo/admin/Predicate.h>

namespace Tralvo400::Admin {

class DeviceAdmin;

/// Holds its own copy of the filter: later changes of the ByFileLine it was made from do not
/// reach it.
class TRALVO_API ByFileLinePredicate : public Predicate::Intf {
public:
    explicit ByFileLinePredicate(const ByFileLine& filter);
    ~ByFileLinePredicate() override;
    /// The record's source file and line; a record without file gets the default flag.
    bool evaluate(const Message& message) const override;
    std::unique_ptr<Intf> clone() const override;
    /// 0 while the filter knows a file; else 2 (default on) or 1 (default off).
    int shortcut() const override;
    /// "ByFileLinePredicate".
    void print_name(std::ostream& os) const override;
    const ByFileLine& filter() const { return filter_; }

private:
    ByFileLine filter_;
};

/// A predicate owning a ByFileLinePredicate over a copy of `filter`.
TRALVO_API Predicate predicate(const ByFileLine& filter);
/// Installs that predicate on `device`.
TRALVO_API void predicate(const ByFileLine& filter, DeviceAdmin& device);

}  // namespace Tralvo400::Admin
