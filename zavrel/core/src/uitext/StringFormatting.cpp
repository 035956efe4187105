// StringFormatting.cpp — the recursive marker formatter, its two lookup mechanisms and the
// translation trace.
#include <zavrel/core/uitext/StringResolver.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <atomic>
#include <utility>

namespace {

// Expands markers in UI text: "#id#" becomes a string from a library and "[name]" a property
// value, with inserted values expanded in turn down to a fixed depth. One scanner,
// DoBasicFormatString, does the work for both kinds; a lookup mechanism tells it the delimiters,
// the permitted name characters and how to find a value. Each pass records its substitutions as a
// tree, which LogTranslation writes out when this process-wide flag is on. Values of secret
// properties are collected during the property pass and masked in the log lines of that pass and
// the one after it, while the returned text keeps them.
std::atomic<bool> gLogUIStrings{false};

// Levels of nesting below the starting text that are still scanned. With 1, "[A]" is replaced and
// A's value is scanned as well; if that holds "[B]", B's value is inserted unscanned and an error
// is logged.
constexpr int kTextIdDepth = 5;
constexpr int kPropertyDepth = 1;

std::wstring replaceAll(std::wstring text, const std::wstring& what, const std::wstring& with) {
    // An empty search text would match at every position and the loop would not end.
    if (what.empty()) return text;
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // isn't replaced again.
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::wstring maskSecrets(std::wstring text, const std::vector<std::wstring>& secrets) {
    // Each occurrence is masked, wherever it comes from: with a secret value of "1", every 1 in
    // the logged text is masked.
    for (const std::wstring& secret : secrets) text = replaceAll(std::move(text), secret, PropertyUtil::kMaskedValue);
    return text;
}

// "#TextId#": translated strings of one library.
class StringLookupMechanism : public IParamLookupMechanism {
public:
    // Library and secrets are held by reference and pointer, so both must outlive the mechanism.
    // Null secrets mean that nothing is masked.
    explicit StringLookupMechanism(const IStringLibrary& library, const std::vector<std::wstring>* secrets = nullptr)
        : library_(library), secrets_(secrets) {}
    bool Lookup(const std::wstring& name, std::wstring& value, std::wstring& libraryName) override {
        if (!library_.TryGetString(name, value)) return false;
        libraryName = library_.GetLibraryName(name);
        return true;
    }
    wchar_t OpenChar() const override { return L'#'; }
    // Same character as the opening one, so a '#' inside a marker closes it and can't open
    // another.
    wchar_t CloseChar() const override { return L'#'; }
    std::wstring NormalizeName(const std::wstring& marker) const override { return marker; }
    // '-' belongs to text ids too: a DU's override of a text id is named by the DU's
    // reference id joined to the id (see LookupScopedString), and reference ids hold '-'.
    bool IsNameChar(wchar_t c) const override {
        return StringUtil::IsAsciiAlnum(c) || c == L' ' || c == L'.' || c == L'_' || c == L'-';
    }
    std::wstring MaskForLog(const std::wstring& text) const override {
        return secrets_ ? maskSecrets(text, *secrets_) : text;
    }

private:
    const IStringLibrary& library_;
    const std::vector<std::wstring>* secrets_;  // values a property pass inserted that must stay out of the log
};

// "[Property]": values of the product-scope property of that name. Remembers the values of
// secret properties so that no log line written during the pass shows them.
class PropertyLookupMechanism : public IParamLookupMechanism {
public:
    PropertyLookupMechanism(IPropertyProvider& provider, IPropertyResolver& resolver,
                            std::shared_ptr<IPropertyAttributeProvider> attributes)
        : provider_(provider), resolver_(resolver), attributes_(std::move(attributes)) {}

    bool Lookup(const std::wstring& name, std::wstring& value, std::wstring& libraryName) override {
        // The name in the marker carries no scope; the resolver qualifies it for the product scope
        // before the provider is asked.
        const std::wstring qualified = resolver_.GetQualifiedId(name, L"$$product");
        const auto property = provider_.getProperty(qualified);
        if (!property) return false;
        value = property->GetValue();
        libraryName = L"GlobalProperties";
        // Without declarations to consult, no property value is trusted to the trace.
        const bool secret = !attributes_ || PropertyUtil::IsSecret(qualified, attributes_);
        // Recorded at lookup, before the value is scanned for further markers, so errors logged
        // from inside the value are masked too. An empty value has nothing to hide.
        if (secret && !value.empty()) secrets_.push_back(value);
        return true;
    }
    wchar_t OpenChar() const override { return L'['; }
    wchar_t CloseChar() const override { return L']'; }
    std::wstring NormalizeName(const std::wstring& marker) const override { return marker; }
    // Unlike text ids, property names allow no space or '-', so bracketed prose such as "[see
    // note]" stays as it is.
    bool IsNameChar(wchar_t c) const override { return StringUtil::IsAsciiAlnum(c) || c == L'.' || c == L'_'; }
    std::wstring MaskForLog(const std::wstring& text) const override { return maskSecrets(text, secrets_); }

    // A reference to the live list, not a copy: callers take it before the pass and see what the
    // pass adds.
    const std::vector<std::wstring>& secrets() const { return secrets_; }

private:
    IPropertyProvider& provider_;
    IPropertyResolver& resolver_;
    std::shared_ptr<IPropertyAttributeProvider> attributes_;
    std::vector<std::wstring> secrets_;
};

// Runs one pass and then traces it. `secrets` is read only after formatting, so for the property
// pass it already contains the values found on the way.
std::wstring formatPass(const std::wstring& text, IParamLookupMechanism& mechanism, int depth,
                        const std::vector<std::wstring>& secrets) {
    FormatStringLogDetails root;
    // The root keeps its id empty, which is how LogTranslation tells it from a substitution.
    root.text = text;
    const std::wstring result = DoBasicFormatString(text, mechanism, depth, *root.children);
    StringLibraryUtility::LogTranslation(root, result, secrets);
    return result;
}

}  // namespace

// Scans the text once, copying plain stretches and replacing markers. In "a#X#b" the "a" is copied
// at the first '#', X is looked up and its expanded value appended at the second, and the "b"
// follows after the loop.
std::wstring DoBasicFormatString(const std::wstring& text, IParamLookupMechanism& mechanism, int depth,
                                 FormatStringSteps& steps) {
    // Ends the recursion for values that refer to themselves or to each other; the text reached at
    // this point is returned with its markers unexpanded.
    if (depth < 0) {
        InstallLog::Error(L"DoBasicFormatString exceeded recursive depth with string: " + mechanism.MaskForLog(text));
        return text;
    }
    const wchar_t open = mechanism.OpenChar();
    const wchar_t close = mechanism.CloseChar();
    std::wstring result;
    bool inMarker = false;
    std::size_t start = 0;
    std::size_t openPos = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (!inMarker) {
            if (c == open) {
                // `start` marks the first character not yet copied. It moves to the opening
                // character, so a marker that is never closed is still copied whole at the end.
                result.append(text, start, i - start);
                inMarker = true;
                openPos = i;
                start = i;
            }
            continue;
        }
        if (c == close) {
            const std::wstring name = text.substr(openPos + 1, i - openPos - 1);
            const std::wstring marker = text.substr(openPos, i - openPos + 1);
            std::wstring value;
            std::wstring libraryName;
            // A doubled delimiter is the escape for a single one: "##" gives "#", and "[]" gives
            // "[".
            if (name.empty()) {
                result.push_back(open);
            } else if (mechanism.Lookup(name, value, libraryName)) {
                auto step = std::make_shared<FormatStringLogDetails>();
                step->text = value;
                step->id = name;
                step->library = libraryName;
                steps.push_back(step);
                // The value is expanded on its own and not put back into the text being scanned,
                // so a marker can't form from the end of a value and the text after it. Its
                // substitutions become children of this step.
                result += DoBasicFormatString(value, mechanism, depth - 1, *step->children);
            } else {
                // An unknown name leaves its marker visible in the result and doesn't stop the
                // formatting.
                result += mechanism.NormalizeName(marker);
                InstallLog::Error(L"Identifier not found in lookup: " + mechanism.MaskForLog(marker));
            }
            inMarker = false;
            start = i + 1;
        } else if (!mechanism.IsNameChar(c)) {
            // A character that can't be in a name turns the marker back into plain text. That
            // character is copied along with it and not looked at again, so in "[a[B]" the second
            // '[' opens nothing.
            result.append(text, openPos, i - openPos + 1);
            inMarker = false;
            start = i + 1;
        }
    }
    // Copies the rest, whether plain text or an unclosed marker: "50 #abc" comes out unchanged.
    if (start < text.size()) result.append(text, start, std::wstring::npos);
    return result;
}

namespace StringLibraryUtility {

void SetLogUIStrings(bool on) { gLogUIStrings = on; }
bool GetLogUIStrings() { return gLogUIStrings; }

// Walks the tree with its own stack, parents before children. As the last child pushed is taken
// first, siblings appear in reverse order, each followed by its own children; the indent, one
// "----" per level, shows what belongs where.
void LogTranslation(const FormatStringLogDetails& root, const std::wstring& result,
                    const std::vector<std::wstring>& secrets) {
    if (!gLogUIStrings) return;
    std::vector<std::pair<const FormatStringLogDetails*, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        // Copied out of the stack, because the entry is removed on the next line and the vector
        // may reallocate when children are added.
        const auto [step, depth] = stack.back();
        stack.pop_back();
        for (const auto& child : *step->children) stack.emplace_back(child.get(), depth + 1);
        if (step->id.empty()) {
            InstallLog::Info(PocoWrapper::format(L"UIText: Translating the string '%s'", maskSecrets(step->text, secrets)));
        } else {
            std::wstring indent;
            for (int level = 0; level < depth; ++level) indent += L"----";
            InstallLog::Info(PocoWrapper::format(L"UIText: %s id (%s) resolves to '%s' in library %s", indent, step->id,
                                                 maskSecrets(step->text, secrets), step->library));
        }
    }
    InstallLog::Info(PocoWrapper::format(L"UIText: Final translated string: '%s'", maskSecrets(result, secrets)));
}

// Resolves text ids only; property markers such as "[Dir]" stay in the result.
std::wstring FormatString(const std::wstring& text, const std::shared_ptr<IStringLibrary>& library) {
    if (!library) {
        InstallLog::Error("Cannot format string using NULL string library.");
        return text;
    }
    StringLookupMechanism strings(*library);
    return formatPass(text, strings, kTextIdDepth, {});
}

// Three passes: text ids, properties, then text ids again, because a property value may itself
// hold one. "#Msg#" may become "Use [Mode]", then "Use #Full#", then the text of Full. Property
// markers that first appear in the last pass are not expanded.
std::wstring FormatStringWithProperties(const std::wstring& text, const std::shared_ptr<IStringLibrary>& library,
                                        const std::shared_ptr<IPropertyProvider>& provider,
                                        const std::shared_ptr<IPropertyResolver>& resolver,
                                        const std::shared_ptr<IPropertyAttributeProvider>& attributes) {
    if (!library) {
        InstallLog::Error("Cannot format string using NULL string library.");
        return text;
    }
    // A null library is logged and the text returned, but a null provider or resolver is asserted.
    // `attributes` may be null; every property value found is then treated as secret.
    INSTALL_ASSERT(provider);
    INSTALL_ASSERT(resolver);
    StringLookupMechanism strings(*library);
    const std::wstring pass1 = formatPass(text, strings, kTextIdDepth, {});
    PropertyLookupMechanism properties(*provider, *resolver, attributes);
    // The list is still empty when it is passed here and fills up while the pass runs.
    const std::wstring pass2 = formatPass(pass1, properties, kPropertyDepth, properties.secrets());
    // The text now contains property values, so this mechanism gets the secrets for its error
    // lines, which the first one didn't need.
    StringLookupMechanism stringsAfterProperties(*library, &properties.secrets());
    return formatPass(pass2, stringsAfterProperties, kTextIdDepth, properties.secrets());
}

// Prefers the string named by scope and id joined without a separator, then the plain id. If
// neither exists, or there is no resolver, the bare id is returned, without '#', so the caller
// still has something to show.
std::wstring LookupScopedString(const std::shared_ptr<IStringResolver>& resolver, const std::wstring& scope,
                                const std::wstring& id) {
    if (!resolver) return id;
    if (resolver->HasString(scope + id)) return resolver->Translate(L"#" + scope + id + L"#");
    if (resolver->HasString(id)) return resolver->Translate(L"#" + id + L"#");
    return id;
}

}  // namespace StringLibraryUtility
