// MsiLibrary.h — every package this process opens through libmsi goes through here, counted.
//
// libmsi never lets go of a package file it opened: the table streams it reads at the open keep
// the file's stdio stream and about 26 KB of their data alive after the database itself is
// released, so each open costs the process a descriptor and that memory until it ends.
// msiPackageOpens (platform/Msi.h) tells a long-lived process how far it has gone.
#pragma once

#include <libmsi.h>

#include <filesystem>

namespace platform::detail {

/// libmsi_database_new on a host path, counted by msiPackageOpens whether it succeeds or not.
LibmsiDatabase* openLibmsiDatabase(const std::filesystem::path& host, guint flags, const char* persist, GError** error);

}  // namespace platform::detail
