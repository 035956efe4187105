// LogFile_Win32.cpp — append-only log file named by a Windows path text.
#include <zavrel/shared/LogFile_Win32.h>

#include <platform/HostPath.h>

#include <Poco/Exception.h>
#include <Poco/File.h>

namespace PocoWrapper {

LogFile_Win32::LogFile_Win32(const std::string& path) : path_(path) { readCreationDate(); }

LogFile_Win32::~LogFile_Win32() = default;

void LogFile_Win32::readCreationDate() {
    try {
        Poco::File file(platform::toHostPath(path_).string());
        if (file.exists()) creationDate_ = file.getSize() != 0 ? file.created() : file.getLastModified();
    } catch (const Poco::Exception&) {
        // An unreadable date keeps "now"; the next write reports whether the file is usable.
    }
}

void LogFile_Win32::open() {
    if (!file_.open(path_)) throw Poco::OpenFileException(path_);
    readCreationDate();
}

void LogFile_Win32::write(const std::string& text) {
    if (!file_.isOpen()) open();
    if (!file_.append(text, "\r\n")) throw Poco::WriteFileException(path_);
}

std::uint64_t LogFile_Win32::size() const {
    if (file_.isOpen()) return file_.position();
    try {
        Poco::File file(platform::toHostPath(path_).string());
        return file.exists() ? file.getSize() : 0;
    } catch (const Poco::Exception&) {
        return 0;
    }
}

}  // namespace PocoWrapper
