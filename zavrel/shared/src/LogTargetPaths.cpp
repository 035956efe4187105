// LogTargetPaths.cpp — where the consolidated error file of a log file lives.
#include "LogTargetPaths.h"

#include <Poco/Path.h>

namespace morvane {

std::string consolidatedErrorPathFor(const std::string& logPathUtf8) {
    // Treating the file name as one more folder and dropping it leaves the log's folder.
    Poco::Path folder(logPathUtf8, Poco::Path::PATH_WINDOWS);
    folder.makeDirectory();
    folder.popDirectory();
    return folder.toString(Poco::Path::PATH_WINDOWS) + "ErrorsAndWarnings.log";
}

}  // namespace morvane
