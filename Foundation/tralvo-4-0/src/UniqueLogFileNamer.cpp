/*
 * Builds log file names from the stem, the process id and the local time down to the millisecond,
 * and recognises names of that form. next_name() and owns() each spell out the pattern, so a
 * change to one needs the same change in the other.
 */
#include <tralvo/log/UniqueLogFileNamer.h>

#include <tralvo/Settings.h>
#include <tralvo/log/DerodInfo.h>
#include <tralvo/simpletime/CalendarTime.h>
#include <tralvo/simpletime/Clock.h>

#include <cstdio>

namespace Tralvo400 {

UniqueLogFileNamer::~UniqueLogFileNamer() = default;

std::string UniqueLogFileNamer::next_name() {
    // Local time, as the file names that users look for carry their own clock's time.
    SimpleTime400::PhysicalTime now;
    SimpleTime400::clock().now(now);
    const SimpleTime400::LocalTime t(now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d_%02d_%02d_%02d_%03d", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute), static_cast<int>(t.second), static_cast<int>(t.millisecond));
    return in_folder(stem() + "_" + std::to_string(environment().process_id) + "_" + stamp + "_trace." +
                     info_.logext().text());
}

bool UniqueLogFileNamer::owns(const std::string& path) const {
    const std::string name = own_name(path);
    const std::string prefix = stem() + "_" + std::to_string(environment().process_id) + "_";
    const std::string suffix = "_trace." + info_.logext().text();
    // Demands at least one character between prefix and suffix. It also keeps the subtractions
    // below from wrapping around.
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    // Only the character set of the stamp is checked, not its field widths, so "1_2" passes as
    // well.
    for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
        if ((name[i] < '0' || name[i] > '9') && name[i] != '_') return false;
    return true;
}

}  // namespace Tralvo400
