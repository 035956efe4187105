// ParamLineArgs.h — CParamLineArgs, a command line as a program name followed by named
// options ("-name value"), filled from an argument vector or one line of text, changed option
// by option, merged, and written back as items or one line; CParamLineTracker also remembers
// the options that were asked for and found.
//
// Invariants: names and values stay in step; no two names are equal without regard to case;
// options keep the order in which each was last set (setting one again moves it to the end).
#pragma once

#include <corvak/SChar.h>
#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API CParamLineArgs {
public:
    CParamLineArgs();
    // The vectors are read up to their first null entry (argc is not used).
    CParamLineArgs(int argc, char** const argv);
    CParamLineArgs(int argc, char16_t** const argv);
    explicit CParamLineArgs(const SLibString line);
    CParamLineArgs(const SLibString line, const SLibChar escape);
    CParamLineArgs(const CParamLineArgs& other);
    CParamLineArgs& operator=(const CParamLineArgs& other);
    virtual ~CParamLineArgs();

    void SetArgs(const CParamLineArgs& other);
    void SetArgs(int argc, char** const argv);
    void SetArgs(int argc, char16_t** const argv);
    // An empty line changes nothing.
    void SetArgs(const SLibString line);
    void SetArgs(const SLibString line, const SLibChar escape);
    void SetArg(const SLibString name, const SLibString value);
    bool RemoveArg(const SLibString name);
    bool Lookup(const SLibString name, SLibString& value) const;
    bool Lookup(const SLibString name) const;
    // The other set's program name (when not empty) and options win; its options move to the end.
    void MergeArgs(const CParamLineArgs& other);
    // The program name, then "-name" and (when not empty) the value, one item each.
    void GetArgs(SIArray<SLibString>& out) const;
    // As GetArgs, each item quoted by the Windows command-line rules where it needs it, so that
    // the Windows argument splitter gives the same items back.
    void GetArgsWithQuote(SIArray<SLibString>& out) const;
    SLibString GetProgramName() const { return m_programName; }
    SLibString getProgramName() const { return m_programName; }
    void SetProgramName(const SLibString name) { m_programName = name; }
    // The items of GetArgsWithQuote joined by blanks (an empty program name is left out, the
    // line then begins with the blank before the first option).
    SLibString GetCmdLine() const;

private:
    void DeleteAll();
    unsigned findIndex(const SLibString name) const;
    void setFromWords(const SIArray<SLibString>& words);

    SIArray<SLibStringCI> m_names;
    SIArray<SLibStringCI> m_values;
    SLibString m_programName;
};

class CORVAK_API CParamLineTracker : public CParamLineArgs {
public:
    using CParamLineArgs::CParamLineArgs;
    CParamLineTracker() = default;
    ~CParamLineTracker() override;

    // Lookup that also records a found option, with its value, among the consulted ones.
    bool Lookup(const SLibString name, SLibString& value);
    using CParamLineArgs::Lookup;
    const CParamLineArgs& GetConsulted() const noexcept { return m_consulted; }

private:
    CParamLineArgs m_consulted;
};

} // namespace CORVAK_NAMESPACE
