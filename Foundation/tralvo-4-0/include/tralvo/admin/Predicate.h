// Predicate.h — the handle of a device's record filter.
//
// A handle is either a constant (true or false) or owns one filter object. An object whose
// shortcut() already says it is constant is released at once, so a constant filter never
// costs a call per record.
#pragma once

#include <tralvo/TralvoExport.h>

#include <iosfwd>
#include <memory>

namespace Tralvo400::Admin {

class Message;

class TRALVO_API Predicate {
public:
    /// A filter object.
    class TRALVO_API Intf {
    public:
        virtual ~Intf();
        /// Whether the record passes.
        virtual bool evaluate(const Message& message) const = 0;
        /// A new copy.
        virtual std::unique_ptr<Intf> clone() const = 0;
        /// 0 evaluate me, 1 constant false, 2 constant true. The base answers 0.
        virtual int shortcut() const;
        /// The base prints "Predicate".
        virtual void print_name(std::ostream& os) const;
    };

    /// The constant `value`.
    explicit Predicate(bool value);
    /// Takes `object`; when it is null the handle is the constant false, when its shortcut is
    /// not 0 the object is released and only the constant kept.
    explicit Predicate(std::unique_ptr<Intf> object);
    Predicate(const Predicate& other);
    Predicate& operator=(const Predicate& other);
    Predicate(Predicate&&) noexcept;
    Predicate& operator=(Predicate&&) noexcept;
    ~Predicate();

    /// 2 true, 1 false, 0 the object decides.
    int shortcut() const { return shortcut_; }
    bool evaluate(const Message& message) const;
    /// "True", "False", or the object's print_name.
    void print(std::ostream& os) const;
    /// The owned object, null for a constant.
    const Intf* object() const { return object_.get(); }

private:
    int shortcut_;
    bool value_;
    std::unique_ptr<Intf> object_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const Predicate& p);

}  // namespace Tralvo400::Admin
