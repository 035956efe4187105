// ContextInfo.h — what can be read of a thread's call context.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/context/ScopeInfo.h>
#include <tralvo/context/Step.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace Tralvo400::Context {

class TRALVO_API ContextInfo {
public:
    using Map = std::map<std::string, std::string>;

    virtual ~ContextInfo();
    virtual const Map& vars() const = 0;
    virtual const Map& settings() const = 0;
    virtual bool is_valid() const = 0;
    virtual std::uint32_t major_tick() const = 0;
    virtual std::uint32_t major_depth() const = 0;
    virtual std::uint32_t minor_tick() const = 0;
    virtual std::uint32_t minor_depth() const = 0;
    virtual const Step& root() const = 0;
    virtual const Step& caller() const = 0;
    virtual const Step& callee() const = 0;
    virtual const std::string& architect() const = 0;
    virtual const std::string& developer() const = 0;
    /// The passport of the thread's statistics record; empty when it has none.
    virtual const std::string& passport() const = 0;
    /// The innermost open scope; the dummy scope when none is open.
    virtual const ScopeInfo& scope_info() const = 0;
    virtual void print(std::ostream& os) const = 0;
};

/// What may be changed of a thread's call context.
class TRALVO_API ContextUpdater {
public:
    virtual ~ContextUpdater();
    /// True for a real context record, false for the dummy context.
    virtual bool is_valid() const = 0;
    /// Sets the context variable `name` to `value`; true when taken.
    virtual bool set_var(const std::string& name, const std::string& value) = 0;
};

/// Handed out where a thread has no context: answers every read empty, invalid, and takes no
/// write.
class TRALVO_API DummyContextProps : public ContextInfo, public ContextUpdater {
public:
    ~DummyContextProps() override;
    const Map& vars() const override;
    const Map& settings() const override;
    bool is_valid() const override { return false; }
    std::uint32_t major_tick() const override { return 0; }
    std::uint32_t major_depth() const override { return 0; }
    std::uint32_t minor_tick() const override { return 0; }
    std::uint32_t minor_depth() const override { return 0; }
    const Step& root() const override;
    const Step& caller() const override;
    const Step& callee() const override;
    const std::string& architect() const override;
    const std::string& developer() const override;
    const std::string& passport() const override;
    const ScopeInfo& scope_info() const override;
    void print(std::ostream& os) const override;
    bool set_var(const std::string& name, const std::string& value) override;

    static DummyContextProps& instance();
};

/// The calling thread's call context: `Info()->major_tick()`, `Updater()->set_var(...)`. A
/// thread without a context record gets the dummy context (with a warning when warnings are
/// on). The pointer is the thread's own: use it on that thread, while the record lives.
struct TRALVO_API Info {
    const ContextInfo* operator->() const;
};
struct TRALVO_API Updater {
    ContextUpdater* operator->() const;
};

}  // namespace Tralvo400::Context
