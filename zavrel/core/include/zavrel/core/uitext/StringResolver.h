// StringResolver.h — translating texts with markers: "#TextId#" becomes the translated
// string of the setup language, "[Property]" the property's value.
//
// Markers that cannot be found stay in the text and log one Error line each; a runaway
// nesting logs the depth error and leaves the deepest value unformatted. Nothing here stops
// the caller. Resolvers keep lazily loaded state without a lock: one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class IStringLibrary;
class IPropertyProvider;
class IPropertyBank;
class IPropertyResolver;
class IPropertyAttributeProvider;
class InstallData;

class IStringResolver {
public:
    virtual ~IStringResolver() = default;
    /// The text with its markers replaced.
    virtual std::wstring Translate(const std::wstring& text) = 0;
    /// Whether the resolver's libraries hold the text id.
    virtual bool HasString(const std::wstring& id) = 0;
};

/// The marker syntax and lookup of one formatting pass.
class IParamLookupMechanism {
public:
    virtual ~IParamLookupMechanism() = default;
    /// True, the value and the name of the library it came from when the name was found.
    [[nodiscard]] virtual bool Lookup(const std::wstring& name, std::wstring& value, std::wstring& libraryName) = 0;
    virtual wchar_t OpenChar() const = 0;
    virtual wchar_t CloseChar() const = 0;
    /// The text inserted for a marker whose name was not found.
    virtual std::wstring NormalizeName(const std::wstring& marker) const = 0;
    virtual bool IsNameChar(wchar_t c) const = 0;
    /// The text as it may appear in the log: values the mechanism knows to be secret are
    /// written as "********".
    virtual std::wstring MaskForLog(const std::wstring& text) const { return text; }
};

/// One step of a translation, kept for the trace log.
struct FormatStringLogDetails {
    std::wstring text;
    std::wstring id;
    std::wstring library;
    std::shared_ptr<std::vector<std::shared_ptr<FormatStringLogDetails>>> children =
        std::make_shared<std::vector<std::shared_ptr<FormatStringLogDetails>>>();
};
using FormatStringSteps = std::vector<std::shared_ptr<FormatStringLogDetails>>;

/// Formats one text: each found marker is replaced by its value, itself formatted with
/// depth - 1. Below depth 0 the text comes back unchanged with an Error line.
std::wstring DoBasicFormatString(const std::wstring& text, IParamLookupMechanism& mechanism, int depth,
                                 FormatStringSteps& steps);

namespace StringLibraryUtility {

/// Text ids only, nesting depth 5.
std::wstring FormatString(const std::wstring& text, const std::shared_ptr<IStringLibrary>& library);

/// Three passes: text ids (depth 5), properties qualified from the product scope (depth 1),
/// text ids again (depth 5). `provider` and `resolver` must be present. The values of
/// secret properties (declared hidden, or named as passwords; with no attribute provider
/// every property counts as secret) never appear in the trace.
std::wstring FormatStringWithProperties(const std::wstring& text, const std::shared_ptr<IStringLibrary>& library,
                                        const std::shared_ptr<IPropertyProvider>& provider,
                                        const std::shared_ptr<IPropertyResolver>& resolver,
                                        const std::shared_ptr<IPropertyAttributeProvider>& attributes = nullptr);

/// Writes the trace of one pass at Info when tracing is on; every occurrence of a text in
/// `secrets` is written as "********".
void LogTranslation(const FormatStringLogDetails& root, const std::wstring& result,
                    const std::vector<std::wstring>& secrets = {});

/// Switches the trace on or off for the process; off at start.
void SetLogUIStrings(bool on);
bool GetLogUIStrings();

/// Lets a DU or the product override a text id: the translation of "#<scope><id>#" when the
/// resolver holds that id, else of "#<id>#" when it holds the id, else the id itself.
std::wstring LookupScopedString(const std::shared_ptr<IStringResolver>& resolver, const std::wstring& scope,
                                const std::wstring& id);

}  // namespace StringLibraryUtility

/// The setup language: the bank's value of "setup.core.prime-4.0-core$SetupUILanguage".
std::wstring GetSetupUILanguage(const std::shared_ptr<IPropertyResolver>& resolver,
                                const std::shared_ptr<IPropertyProvider>& bank);

/// The engine's resolver: engine, framework and product libraries of the setup language,
/// loaded on first use and reloaded when the language property changes.
class ZavrelStringResolver : public IStringResolver {
public:
    explicit ZavrelStringResolver(std::shared_ptr<InstallData> installData);
    std::wstring Translate(const std::wstring& text) override;
    bool HasString(const std::wstring& id) override;

private:
    void EnsureLibrary();

    std::shared_ptr<InstallData> installData_;
    std::shared_ptr<IStringLibrary> library_;
    std::wstring loadedLanguage_;
};

/// The page runtime's resolver: framework, current page and product libraries.
class DialogStringResolver : public IStringResolver {
public:
    /// Stores the arguments and loads the language at once.
    DialogStringResolver(std::shared_ptr<IPropertyBank> bank, std::shared_ptr<IPropertyResolver> resolver,
                         std::wstring defaultLanguage);
    std::wstring Translate(const std::wstring& text) override;
    bool HasString(const std::wstring& id) override;

    /// Binds the resolver to a page and its bank (an empty name unbinds the page); reloads
    /// when the bank's setup language differs from the loaded one.
    void SetDialog(const std::wstring& dialogName, std::shared_ptr<IPropertyBank> bank);
    void ClearDialog();
    void LoadLanguage();

private:
    void rebuildChain();

    std::shared_ptr<IPropertyBank> bank_;
    std::shared_ptr<IPropertyResolver> resolver_;
    std::wstring defaultLanguage_;
    std::wstring currentLanguage_;
    std::vector<std::shared_ptr<IStringLibrary>> slots_;  // framework, page (may be empty), product
    std::map<std::wstring, std::shared_ptr<IStringLibrary>> pageLibraries_;
    std::shared_ptr<IStringLibrary> library_;
};

/// Text ids only, over one library.
class BasicStringResolver : public IStringResolver {
public:
    explicit BasicStringResolver(std::shared_ptr<IStringLibrary> library);
    std::wstring Translate(const std::wstring& text) override;
    bool HasString(const std::wstring& id) override;

private:
    std::shared_ptr<IStringLibrary> library_;
};
