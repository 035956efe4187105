// FilterChannel.h — a POCO channel that passes on only messages severe enough for its target.
//
// Each target of the installer log is a chain of channels ending in one FilterChannel, so
// the filter is also where a target's failures stop: a wrapped channel that throws (full
// disk, unwritable file) is reported once on standard error and the message is dropped for
// that target only. A logging call may run in a destructor and must never throw.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <atomic>
#include <string>

namespace PocoWrapper {

class MORVANE_API FilterChannel : public Poco::Channel {
public:
    using Ptr = Poco::AutoPtr<FilterChannel>;

    /// Wraps `pChannel` (must not be null: the assertion "pChannel != NULL" fails otherwise)
    /// and passes messages whose POCO priority number is at most `priority`.
    FilterChannel(Poco::Channel::Ptr pChannel, int priority);

    /// Replaces the wrapped channel; the same assertion as the constructor.
    void setChannel(Poco::Channel::Ptr pChannel);
    Poco::Channel::Ptr getChannel() const;
    int getPriority() const { return priority_; }

    /// "channel": the channel registered under `value` in POCO's default LoggingRegistry
    /// becomes the wrapped channel. Any other name goes to the wrapped channel unchanged.
    void setProperty(const std::string& name, const std::string& value) override;

    void open() override;
    void close() override;
    /// Passes the message on when priority() >= the message's priority; never throws.
    void log(const Poco::Message& msg) override;

protected:
    ~FilterChannel() override;

private:
    void reportFailure(const std::string& what) noexcept;

    Poco::Channel::Ptr pChannel_;
    int priority_;
    std::atomic<bool> failureReported_{false};
};

}  // namespace PocoWrapper
