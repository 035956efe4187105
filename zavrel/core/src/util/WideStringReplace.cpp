// WideStringReplace.cpp — wide-string replacement and translation with POCO's semantics.
#include <zavrel/core/util/WideStringReplace.h>

#include <Poco/Bugcheck.h>

namespace PocoWrapper {
namespace {

// Builds the result beside the input and swaps it in only at the end, so an exception
// (the empty-pattern assertion, an allocation failure) leaves the caller's string as it was.
void replaceFrom(std::wstring& str, std::wstring_view from, std::wstring_view to, std::wstring::size_type start) {
    if (start > str.size()) return;
    std::wstring result;
    result.reserve(str.size());
    result.append(str, 0, start);
    for (;;) {
        const auto pos = str.find(from, start);
        if (pos == std::wstring::npos) {
            result.append(str, start, std::wstring::npos);
            break;
        }
        result.append(str, start, pos - start);
        result.append(to);
        start = pos + from.size();
    }
    str.swap(result);
}

}  // namespace

std::wstring& replaceInPlace(std::wstring& str, const std::wstring& from, const std::wstring& to,
                             std::wstring::size_type start) {
    poco_assert(from.size() > 0);
    replaceFrom(str, from, to, start);
    return str;
}

std::wstring& replaceInPlace(std::wstring& str, const wchar_t* from, const wchar_t* to, std::wstring::size_type start) {
    poco_check_ptr(from);
    poco_check_ptr(to);
    poco_assert(*from);
    replaceFrom(str, from, to, start);
    return str;
}

std::wstring replace(const std::wstring& str, const std::wstring& from, const std::wstring& to,
                     std::wstring::size_type start) {
    std::wstring result(str);
    replaceInPlace(result, from, to, start);
    return result;
}

std::wstring replace(const std::wstring& str, const wchar_t* from, const wchar_t* to, std::wstring::size_type start) {
    std::wstring result(str);
    replaceInPlace(result, from, to, start);
    return result;
}

std::wstring translate(const std::wstring& str, const std::wstring& from, const std::wstring& to) {
    std::wstring result;
    result.reserve(str.size());
    for (const wchar_t c : str) {
        const auto pos = from.find(c);
        if (pos == std::wstring::npos) result += c;
        else if (pos < to.size()) result += to[pos];
    }
    return result;
}

}  // namespace PocoWrapper
