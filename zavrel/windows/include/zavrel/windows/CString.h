// CString.h — the small text classes the helper library passes across its boundary.
//
// CString holds wide text (wchar_t is 32-bit here: one character per code point, except where a
// caller hands in UTF-16 code units explicitly); CStringA holds 8-bit text (UTF-8 where an
// encoding applies); CStringArray is an ordered list of CString. They carry the operations the
// helpers and their callers use, under the names callers know; everything is inline, so both
// sides of the library boundary build the same code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using DWORD = std::uint32_t;
using WORD = std::uint16_t;

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}
    CString(const wchar_t* text, int length) : text_(text, static_cast<std::size_t>(length)) {}
    CString(std::wstring text) : text_(std::move(text)) {}
    CString(std::wstring_view text) : text_(text) {}

    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    const wchar_t* GetString() const { return text_.c_str(); }
    wchar_t GetAt(int index) const { return text_[static_cast<std::size_t>(index)]; }

    /// Position of the first occurrence at or after `start`, or -1.
    int Find(std::wstring_view what, int start = 0) const {
        const auto at = text_.find(what, static_cast<std::size_t>(start));
        return at == std::wstring::npos ? -1 : static_cast<int>(at);
    }
    int Find(wchar_t what, int start = 0) const {
        const auto at = text_.find(what, static_cast<std::size_t>(start));
        return at == std::wstring::npos ? -1 : static_cast<int>(at);
    }
    /// Replaces every occurrence, left to right without overlaps; returns the count. An empty
    /// `from` replaces nothing.
    int Replace(std::wstring_view from, std::wstring_view to) {
        if (from.empty()) return 0;
        int count = 0;
        std::wstring result;
        std::size_t begin = 0;
        for (auto at = text_.find(from); at != std::wstring::npos; at = text_.find(from, begin)) {
            result.append(text_, begin, at - begin).append(to);
            begin = at + from.size();
            ++count;
        }
        if (count == 0) return 0;
        result.append(text_, begin);
        text_ = std::move(result);
        return count;
    }
    CString Mid(int first) const { return CString(text_.substr(std::min<std::size_t>(first, text_.size()))); }
    CString Mid(int first, int count) const {
        return CString(text_.substr(std::min<std::size_t>(first, text_.size()), static_cast<std::size_t>(count)));
    }
    CString Left(int count) const { return CString(text_.substr(0, static_cast<std::size_t>(count))); }
    CString& MakeLower() {
        for (auto& c : text_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        return *this;
    }

    CString& operator+=(const CString& other) { text_ += other.text_; return *this; }
    CString& operator+=(const wchar_t* other) { text_ += other; return *this; }
    CString& operator+=(wchar_t c) { text_ += c; return *this; }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.text_ == b; }

    const std::wstring& str() const { return text_; }
    std::wstring& str() { return text_; }

private:
    std::wstring text_;
};

class CStringA {
public:
    CStringA() = default;
    CStringA(const char* text) : text_(text != nullptr ? text : "") {}
    CStringA(std::string text) : text_(std::move(text)) {}

    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    const char* GetString() const { return text_.c_str(); }
    friend bool operator==(const CStringA& a, const CStringA& b) { return a.text_ == b.text_; }

    const std::string& str() const { return text_; }
    std::string& str() { return text_; }

private:
    std::string text_;
};

class CStringArray {
public:
    int GetSize() const { return static_cast<int>(items_.size()); }
    const CString& GetAt(int index) const { return items_[static_cast<std::size_t>(index)]; }
    CString& operator[](int index) { return items_[static_cast<std::size_t>(index)]; }
    const CString& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
    int Add(const CString& item) {
        items_.push_back(item);
        return GetSize() - 1;
    }
    void RemoveAll() { items_.clear(); }

private:
    std::vector<CString> items_;
};
