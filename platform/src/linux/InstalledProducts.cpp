// InstalledProducts.cpp — Linux: the installed-product records as one table of the machine
// database. Codes are stored upper-cased, so lookups ignore letter case; every SQL text is
// fixed and the code reaches SQLite only as a bound parameter.
#include <platform/InstalledProducts.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include "MachineDatabase.h"
#include "MachineText.h"

#include <new>

namespace platform {

namespace {

using detail::DatabaseError;
using detail::MachineSession;
using detail::Statement;
using detail::runWrite;

std::string folded(std::wstring_view code) { return toUtf8(detail::upperCased(code)); }

}  // namespace

int productState(std::wstring_view productCode) {
    try {
        MachineSession session(false);
        Statement query(session, "SELECT state FROM installed_products WHERE code = ?1");
        query.bind(1, folded(productCode));
        return query.step() ? static_cast<int>(query.columnInt(0)) : kProductStateUnknown;
    } catch (const DatabaseError&) {
        return kProductStateUnknown;
    } catch (const std::bad_alloc&) {
        return kProductStateUnknown;
    }
}

std::uint32_t recordProductState(std::wstring_view productCode, int state) {
    return runWrite([&](MachineSession& session) {
        Statement upsert(session,
                         "INSERT INTO installed_products(code, state) VALUES (?1, ?2) "
                         "ON CONFLICT(code) DO UPDATE SET state = excluded.state");
        upsert.bind(1, folded(productCode)).bind(2, static_cast<std::int64_t>(state));
        upsert.step();
    });
}

std::uint32_t removeProductRecord(std::wstring_view productCode) {
    return runWrite([&](MachineSession& session) {
        Statement remove(session, "DELETE FROM installed_products WHERE code = ?1");
        remove.bind(1, folded(productCode));
        remove.step();
    });
}

}  // namespace platform

namespace platform::detail {

void setUpInstalledProductTables(MachineSession& session) {
    session.execute("CREATE TABLE IF NOT EXISTS installed_products(code TEXT PRIMARY KEY, state INTEGER NOT NULL);");
    setUpMsiProductTables(session);
}

}  // namespace platform::detail
