// RawArgFormatter.cpp — property references in raw action arguments.
#include <zavrel/core/sequence/RawArgFormatter.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/shared/InstallLog.h>

namespace {

// Expands property references written as [name] in raw action arguments, and lists the property
// ids such a text refers to. Format walks the text once, copies the literal parts and hands the
// content of each bracket to ResolveBracket, which gets an id from the resolver and looks it up in
// the bank. CollectPropertyIds scans by the same bracket rules but needs no bank, since it reads
// no values. Malformed brackets are logged and end the scan without failing the call.
const std::wstring kProductScope = L"$$product";

void reportUnclosed(const std::wstring& raw) { InstallLog::Error(L"Unclosed bracket in raw argument: " + raw); }
void reportEmpty() { InstallLog::Error("No property enclosed in raw argument brackets: []"); }

}  // namespace

namespace RawArgFormatter {

std::shared_ptr<std::wstring> Format(const std::wstring& raw, const std::shared_ptr<IPropertyBank>& bank,
                                     const std::wstring& scope, const std::shared_ptr<IPropertyResolver>& resolver) {
    std::wstring out;
    std::size_t literalStart = 0;
    // literalStart is the first character not yet copied. The search resumes there in raw, never
    // in out, so brackets inside a property's value are not expanded again.
    for (std::size_t open = raw.find(L'['); open != std::wstring::npos; open = raw.find(L'[', literalStart)) {
        const std::size_t close = raw.find(L']', open);
        if (close == std::wstring::npos) {
            reportUnclosed(raw);
            return std::make_shared<std::wstring>(out + raw.substr(literalStart));
        }
        if (close == open + 1) {
            reportEmpty();
            // An empty pair ends expansion, but earlier results stay: with P set to 1, "[P][]x[P]"
            // gives "1[]x[P]".
            return std::make_shared<std::wstring>(out + raw.substr(literalStart));
        }
        // For "a[P]b", open is 1 and close is 3: "a" is copied, P is resolved and literalStart
        // becomes 4, which leaves "b" for the append after the loop.
        out += raw.substr(literalStart, open - literalStart);
        out += ResolveBracket(raw.substr(open + 1, close - open - 1), bank, scope, resolver);
        literalStart = close + 1;
    }
    out += raw.substr(literalStart);
    return std::make_shared<std::wstring>(std::move(out));
}

std::wstring ResolveBracket(const std::wstring& name, const std::shared_ptr<IPropertyBank>& bank,
                            const std::wstring& scope, const std::shared_ptr<IPropertyResolver>& resolver) {
    // "[[]" is the escape for a literal bracket: the first ']' closes the outer '[', so the name
    // is a lone '['.
    if (name == L"[") return L"[";
    const std::wstring id = resolver->GetQualifiedId(name, scope);
    if (const auto property = bank->getProperty(id)) return property->GetValue();
    const std::wstring productId = resolver->GetQualifiedId(id, kProductScope);
    if (const auto property = bank->getProperty(productId)) {
        InstallLog::Error(L"Couldn't resolve property: " + id + L" from scope " + scope);
        InstallLog::Error(L"*** HACK: Falling back to resolve at product level, as: " + productId);
        return property->GetValue();
    }
    // Special properties that are not set are empty without a word.
    if (id.empty() || id[0] != L'$') InstallLog::Info(L"RawArgFormatter - property not set yet: " + id);
    return {};
}

std::shared_ptr<std::vector<std::wstring>> CollectPropertyIds(const std::wstring& raw, const std::wstring& scope,
                                                              const std::shared_ptr<IPropertyResolver>& resolver) {
    auto ids = std::make_shared<std::vector<std::wstring>>();
    for (std::size_t open = raw.find(L'['); open != std::wstring::npos;) {
        const std::size_t close = raw.find(L']', open + 1);
        if (close == std::wstring::npos) {
            reportUnclosed(raw);
            break;
        }
        const std::wstring name = raw.substr(open + 1, close - open - 1);
        if (name.empty()) {
            reportEmpty();
            break;
        }
        // The escape names no property, so it adds no id.
        if (name != L"[") {
            std::wstring id = resolver->ResolvePropertyId(name, scope);
            // A scope that is already the product scope would only repeat the same lookup.
            if (id.empty() && scope != kProductScope) {
                id = resolver->ResolvePropertyId(name, kProductScope);
                if (!id.empty()) InstallLog::Error(L"*** FIXME: Falling back to resolve at product scope, as: " + id);
            }
            if (id.empty()) {
                id = name;
                InstallLog::Error(L"*** FIXME: Can't decide how to resolve property id, using: " + id);
            }
            // Ids keep the order of the text, repeats included.
            ids->push_back(id);
        }
        open = raw.find(L'[', close + 1);
    }
    return ids;
}

}  // namespace RawArgFormatter
