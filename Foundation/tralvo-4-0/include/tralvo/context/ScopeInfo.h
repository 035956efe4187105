// ScopeInfo.h — what can be read of an open traced scope.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace Tralvo400 {
class EventInfo;
}

namespace Tralvo400::Context {

class TRALVO_API ScopeInfo {
public:
    using Map = std::map<std::string, std::string>;

    virtual ~ScopeInfo();
    virtual const Map& scope_vars() const = 0;
    virtual const Map& scope_args() const = 0;
    virtual const std::string& scope_result() const = 0;
    virtual const std::string& scope_error() const = 0;
    virtual const Map& scope_settings() const = 0;
    virtual bool set_scope_setting(const std::string& name, const std::string& value) = 0;
    virtual bool is_valid() const = 0;
    /// The scope that was innermost when this one opened; the dummy scope when none was.
    virtual const ScopeInfo& previous_scope_info() const = 0;
    virtual std::uint32_t major_tick() const = 0;
    virtual std::uint32_t major_depth() const = 0;
    virtual std::uint32_t minor_tick() const = 0;
    virtual std::uint32_t minor_depth() const = 0;
    virtual std::uint32_t depth() const = 0;
    virtual const EventInfo* event_info() const = 0;
    virtual const std::string& title() const = 0;
    virtual void print(std::ostream& os) const = 0;
    /// Offers a reply's connection ids (hexadecimal text) to the scope's statistics record;
    /// true when it took them. A scope without statistics record declines (the base).
    virtual bool update_pemsa_record_outgoing_connection_ids(const std::string& hex) const;
};

/// Handed out where no scope is open: takes every write, answers every read empty, invalid.
class TRALVO_API DummyScopeProps : public ScopeInfo {
public:
    ~DummyScopeProps() override;
    const Map& scope_vars() const override;
    const Map& scope_args() const override;
    const std::string& scope_result() const override;
    const std::string& scope_error() const override;
    const Map& scope_settings() const override;
    bool set_scope_setting(const std::string& name, const std::string& value) override;
    bool is_valid() const override { return false; }
    const ScopeInfo& previous_scope_info() const override { return *this; }
    std::uint32_t major_tick() const override { return 0; }
    std::uint32_t major_depth() const override { return 0; }
    std::uint32_t minor_tick() const override { return 0; }
    std::uint32_t minor_depth() const override { return 0; }
    std::uint32_t depth() const override { return 0; }
    const EventInfo* event_info() const override { return nullptr; }
    const std::string& title() const override;
    void print(std::ostream& os) const override;

    /// The library's one dummy scope.
    static DummyScopeProps& instance();
};

}  // namespace Tralvo400::Context
