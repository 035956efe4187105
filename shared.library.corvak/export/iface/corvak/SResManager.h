// SResManager.h — localized texts, HTML pages and other resources from language modules.
//
// A language module is a resource module named base + "_" + language text + ".dll" (for
// example "Zumbel140_nl.dll"); "_xx" is the neutral module. SResManager keeps one collection
// per base name and folder, chooses the module for a locale with a fixed fallback chain
// (neutral for LCID 0, the language's own module, English, then the caller's module) and keeps
// loaded modules for the collection's life. SResString substitutes numbered arguments (%1 ...)
// into a text.
#pragma once

#include <corvak/RefCount.h>
#include <corvak/SLocale.h>
#include <corvak/SSimpleBuffer.h>
#include <corvak/SStringClasses.h>
#include <corvak/SharedLibrary.h>

#include <vector>

namespace CORVAK_NAMESPACE {

// Longest text a resource string delivers (units); longer ones are cut.
inline constexpr unsigned MaxResStringLength = 512;

class CORVAK_API SResCollection : public CRefCount {
public:
    virtual SWCharString LoadString(unsigned id, LCID lcid) = 0;
    virtual SWCharString LoadHTML(unsigned id, LCID lcid) = 0;
    virtual bool LoadResource(unsigned id, unsigned type, SSimpleBuffer& out, LCID lcid) = 0;
    // The module chosen for the LCID (0 = the thread's locale), or null.
    virtual HMODULE GetModule(LCID lcid) = 0;

protected:
    ~SResCollection() override = default;
};

class CORVAK_API SResManager {
public:
    static bool Initialize();
    static bool Terminate();

    static bool ThreadInitialize(LCID lcid, LCID& previous);
    static void ThreadUninitialize(LCID lcid);

    static CSmartRefCountPtr<SResCollection> GetCollection(const SWCharString& name, const SWCharString& folder);
    static CSmartRefCountPtr<SResCollection> GetCollection(const SWCharString& name, const SWCharString& folder, HMODULE module);

    static SWCharString LoadStringW(unsigned id, LCID lcid = 0);
    static SWCharString LoadHTML(unsigned id, LCID lcid = 0);
    static HMODULE GetResHandle(const CSmartRefCountPtr<SResCollection>& collection, LCID lcid);
    static bool LoadResource(unsigned id, unsigned type, SSimpleBuffer& out, HMODULE module);
    // A version-information string ("FileVersion", ...) of a module (null: the program).
    static SWCharString LoadFileInfo(const SWCharString& name, HMODULE module);

    // Keeps the manager initialised for a stretch of work.
    class Scope {
    public:
        Scope() { SResManager::Initialize(); }
        ~Scope() { SResManager::Terminate(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

// One character of the 16-bit strings (the tag character, a streamed character).
using SResChar = SWCharString::char_type;

class CORVAK_API SResString {
public:
    // The pattern is resource string id of the built-in collection, for the thread's locale.
    explicit SResString(unsigned id, SResChar tag = SResChar(u'%'));
    explicit SResString(const SWCharString& text, SResChar tag = SResChar(u'%'));
    SResString(const SResString& other);
    SResString& operator=(const SResString& other);
    ~SResString();

    SResString& operator<<(const SWCharString& value);
    SResString& operator<<(SResChar value);
    SResString& operator<<(double value);
    SResString& operator<<(unsigned int value);
    SResString& operator<<(int value);
    SResString& operator<<(unsigned long value);
    SResString& operator<<(long value);

    unsigned getVarCount() const noexcept { return static_cast<unsigned>(m_vars.size()); }
    unsigned getId() const noexcept { return m_id; }
    operator SWCharString() const;

protected:
    static int isTag(SResChar ch);

private:
    SWCharString m_pattern;
    SResChar m_tag;
    unsigned m_id = 0;
    std::vector<SWCharString> m_vars;
};

CORVAK_API SWCharString& operator<<(SWCharString& out, const SResString& text);

} // namespace CORVAK_NAMESPACE
