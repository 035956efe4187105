// SimpleFileChannel_Win32.cpp — two-file log channel with an optional size limit.
#include <zavrel/shared/SimpleFileChannel_Win32.h>

#include <platform/HostPath.h>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Message.h>

#include <cctype>

namespace PocoWrapper {
namespace {

// Appends log messages to one of two files and, once the one in use has reached the limit, changes
// to the other after trying to delete its old content. Properties supply both paths and the limit;
// the first open or log then picks the more recently modified file as current_. That choice holds
// until a rotation or close, so a path set meanwhile does not redirect the open file. The mutex
// guards all of this state.
Poco::Timestamp modifiedTimeOr0(const std::string& windowsPath) {
    try {
        Poco::File file(platform::toHostPath(windowsPath).string());
        if (file.exists()) return file.getLastModified();
    } catch (const Poco::Exception&) {
        // An unreadable file counts as absent.
    }
    // The epoch makes a missing file lose to one modified later, and lets two missing files tie.
    return Poco::Timestamp(0);
}

void removeIgnoringFailure(const std::string& windowsPath) {
    try {
        Poco::File file(platform::toHostPath(windowsPath).string());
        if (file.exists()) file.remove();
    } catch (const Poco::Exception&) {
        // The switch then appends to the existing file.
    }
}

}  // namespace

SimpleFileChannel_Win32::SimpleFileChannel_Win32() = default;

SimpleFileChannel_Win32::~SimpleFileChannel_Win32() {
    try {
        close();
    } catch (...) {
        // Closing only releases a descriptor; nothing to report from a destructor.
    }
}

void SimpleFileChannel_Win32::open() {
    Poco::FastMutex::ScopedLock lock(mutex_);
    openLocked();
}

// The caller must hold mutex_, which is not recursive; this is why log calls this and not open.
void SimpleFileChannel_Win32::openLocked() {
    if (current_) return;
    const Poco::Timestamp primary = modifiedTimeOr0(path_);
    const Poco::Timestamp secondary = modifiedTimeOr0(secondaryPath_);
    // A tie, as when neither file exists, goes to the primary path.
    current_ = std::make_unique<LogFile_Win32>(primary >= secondary ? path_ : secondaryPath_);
}

void SimpleFileChannel_Win32::close() {
    Poco::FastMutex::ScopedLock lock(mutex_);
    current_.reset();
}

void SimpleFileChannel_Win32::log(const Poco::Message& msg) {
    Poco::FastMutex::ScopedLock lock(mutex_);
    openLocked();
    // The size is tested before writing, so the last message may carry a file past the limit; the
    // next call then switches. A limit of 0 turns rotation off.
    if (limit_ != 0 && current_->size() >= limit_) {
        // Taken before the reset, because it needs the path of the current file.
        const std::string other = current_->path() == path_ ? secondaryPath_ : path_;
        removeIgnoringFailure(other);
        current_.reset();
        current_ = std::make_unique<LogFile_Win32>(other);
    }
    current_->write(msg.getText());
}

// Reads a number and an optional unit, with blanks allowed around the number: "10 M" gives 10 *
// 1024 * 1024 = 10485760. Units are case-sensitive, so "k" throws.
std::uint64_t SimpleFileChannel_Win32::parseRotation(const std::string& value) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    };
    skipBlanks();
    std::uint64_t n = 0;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
        n = n * 10 + static_cast<std::uint64_t>(value[i] - '0');
        ++i;
    }
    skipBlanks();
    std::string unit;
    while (i < value.size() && std::isalpha(static_cast<unsigned char>(value[i]))) unit += value[i++];
    if (unit.empty()) return n;
    if (unit == "K") return n * 1024;
    if (unit == "M") return n * 1024 * 1024;
    if (unit == "never") return 0;
    throw Poco::InvalidArgumentException("rotation", value);
}

void SimpleFileChannel_Win32::setProperty(const std::string& name, const std::string& value) {
    Poco::FastMutex::ScopedLock lock(mutex_);
    if (name == "path") {
        path_ = value;
        // With path "app.log" the second file defaults to "app.log.0"; a secondaryPath set earlier
        // is kept.
        if (secondaryPath_.empty()) secondaryPath_ = value + ".0";
    } else if (name == "secondaryPath") {
        secondaryPath_ = value;
    } else if (name == "rotation") {
        // Parsed first, so a rejected value throws before limit_ or rotation_ changes.
        limit_ = parseRotation(value);
        rotation_ = value;
    } else {
        Poco::Channel::setProperty(name, value);
    }
}

std::string SimpleFileChannel_Win32::getProperty(const std::string& name) const {
    Poco::FastMutex::ScopedLock lock(mutex_);
    if (name == "path") return path_;
    if (name == "secondaryPath") return secondaryPath_;
    if (name == "rotation") return rotation_;
    return Poco::Channel::getProperty(name);
}

}  // namespace PocoWrapper
