// FilterChannel.cpp — per-target priority filter and failure barrier of the installer log.
#include <zavrel/shared/FilterChannel.h>
#include <zavrel/shared/InstallException.h>

#include <Poco/Exception.h>
#include <Poco/LoggingRegistry.h>

#include <cstdio>
#include <exception>

namespace PocoWrapper {

// Goes through setChannel so that a null channel is refused here too; the other methods use
// pChannel_ without a check.
FilterChannel::FilterChannel(Poco::Channel::Ptr pChannel, int priority) : priority_(priority) {
    setChannel(std::move(pChannel));
}

FilterChannel::~FilterChannel() = default;

void FilterChannel::setChannel(Poco::Channel::Ptr pChannel) {
    // AssertionFailed aborts the process, so a null pointer never replaces the current channel.
    if (pChannel.isNull()) AssertionFailed("pChannel != NULL", __FILE__, __LINE__, L"");
    pChannel_ = std::move(pChannel);
}

Poco::Channel::Ptr FilterChannel::getChannel() const { return pChannel_; }

void FilterChannel::setProperty(const std::string& name, const std::string& value) {
    if (name == "channel") {
        // The name must already be registered: channelForName throws for an unknown one, and the
        // current channel then stays.
        setChannel(Poco::LoggingRegistry::defaultRegistry().channelForName(value));
    } else {
        pChannel_->setProperty(name, value);
    }
}

void FilterChannel::open() { pChannel_->open(); }

// Unlike in log, an exception from the wrapped channel reaches the caller.
void FilterChannel::close() { pChannel_->close(); }

void FilterChannel::log(const Poco::Message& msg) {
    // POCO numbers severe priorities lower: with priority_ at warning (4), an error (3) passes and
    // information (6) is dropped.
    if (priority_ < static_cast<int>(msg.getPriority())) return;
    // An exception leaving here would end the splitter's loop, and the targets after this one
    // would miss the message.
    try {
        pChannel_->log(msg);
    } catch (const Poco::Exception& e) {
        reportFailure(e.displayText());
    } catch (const std::exception& e) {
        reportFailure(e.what());
    } catch (...) {
        reportFailure("unknown failure");
    }
}

void FilterChannel::reportFailure(const std::string& what) noexcept {
    // Once per target: a full disk would otherwise repeat the same line for every message.
    if (failureReported_.exchange(true)) return;
    // Goes to standard error because a line sent to the installer log would come back to this
    // failing target.
    std::fprintf(stderr, "Installer log: a log target failed; its messages are dropped while it fails: %s\n",
                 what.c_str());
    std::fflush(stderr);
}

}  // namespace PocoWrapper
