#include <corvak/SSFileSearch.h>
#include <corvak/SEnv.h>
#include <corvak/SFileSys.h>

#include "HostText.h"
#include "LibAssert.h"
#include "WideText.h"

#include <platform/HostPath.h>

#include <cwctype>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace CORVAK_NAMESPACE {

namespace {

using detail::u16Of;
using detail::wcharOf;
namespace fs = std::filesystem;

bool wildcardMatch(const std::u16string& pattern, const std::u16string& name) {
    if (pattern == u"*.*" || pattern == u"*")
        return true;
    std::size_t p = 0, n = 0, star = std::u16string::npos, mark = 0;
    const auto same = [](char16_t a, char16_t b) {
        return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star != std::u16string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

std::u16string backslashed(std::u16string s) {
    for (auto& c : s)
        if (c == u'/')
            c = u'\\';
    return s;
}

std::u16string lowered(std::u16string s) {
    for (auto& c : s)
        c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    return s;
}

std::mutex g_systemLock;
std::u16string g_windowsDirectory;
std::u16string g_systemDirectory;

} // namespace

struct SSFileSearch::State {
    std::u16string pattern;
    std::deque<std::u16string> pending;
    std::set<std::u16string> visited;  // lower-cased keys only; the folders keep their case
    std::u16string current;
    bool open = false;
    std::vector<std::u16string> entries;  // the current folder's matches
    std::size_t position = 0;
    bool includeDots = false;
};

SSFileSearch::SSFileSearch() : m_state(std::make_unique<State>()) {}
SSFileSearch::~SSFileSearch() = default;

void SSFileSearch::SetSystemDirectories(const SWCharString& windowsDirectory, const SWCharString& systemDirectory) {
    std::lock_guard guard(g_systemLock);
    g_windowsDirectory = u16Of(windowsDirectory);
    g_systemDirectory = u16Of(systemDirectory);
}

bool SSFileSearch::open(const SWCharString& pattern, SIArray<SWCharString>& directories, bool withSystemDirectories,
                        bool withPath, bool includeDots) {
    State& s = *m_state;
    s.pattern = u16Of(pattern);
    s.includeDots = includeDots;
    for (unsigned i = 0; i < directories.GetSize(); ++i) {
        const std::u16string dir = backslashed(u16Of(directories[i]));
        directories[i] = wcharOf(dir);
        s.pending.push_back(dir);
    }
    if (withSystemDirectories) {
        std::lock_guard guard(g_systemLock);
        if (!g_windowsDirectory.empty())
            s.pending.push_back(backslashed(g_windowsDirectory));
        if (!g_systemDirectory.empty())
            s.pending.push_back(backslashed(g_systemDirectory));
    }
    if (withPath) {
        const std::u16string path = backslashed(u16Of(SEnv::GetEnv(detail::wcharOfAscii("PATH"))));
        std::size_t start = 0;
        while (start <= path.size()) {
            const auto end = path.find(u';', start);
            const bool last = end == std::u16string::npos;
            std::u16string entry = path.substr(start, last ? std::u16string::npos : end - start);
            if (last && entry.empty())
                break;
            // An empty entry between two separators, like ".", is the current folder.
            if (entry.empty() || entry == u".") {
                std::u16string current;
                try {
                    current = u16Of(detail::wcharOfWide(detail::hostWide(SFileSys::getCurrentDirectory())));
                } catch (...) {
                }
                if (!current.empty())
                    s.pending.push_back(backslashed(current));
            } else {
                s.pending.push_back(entry);
            }
            if (last)
                break;
            start = end + 1;
        }
    }
    return true;
}

bool SSFileSearch::close() {
    m_state->open = false;
    m_state->entries.clear();
    m_state->position = 0;
    return true;
}

bool SSFileSearch::next(SWCharString& name, bool fullPath) {
    State& s = *m_state;
    while (true) {
        if (s.open && s.position < s.entries.size()) {
            const std::u16string& found = s.entries[s.position++];
            if (!fullPath) {
                name = wcharOf(found);
            } else {
                std::u16string full = s.current;
                if (full.empty() || full.back() != u'\\')
                    full.push_back(u'\\');
                name = wcharOf(full + found);
            }
            return true;
        }
        close();
        if (s.pending.empty())
            return false;
        std::u16string dir = s.pending.front();
        s.pending.pop_front();
        // Runs of "\" collapse (a leading pair stays); a trailing "\" goes.
        std::u16string collapsed;
        for (std::size_t i = 0; i < dir.size(); ++i) {
            if (dir[i] == u'\\' && !collapsed.empty() && collapsed.back() == u'\\' && i > 1)
                continue;
            collapsed.push_back(dir[i]);
        }
        if (collapsed.size() > 1 && collapsed.back() == u'\\')
            collapsed.pop_back();
        if (!s.visited.insert(lowered(collapsed)).second)
            continue;
        s.current = collapsed;
        s.open = true;
        if (s.includeDots) {
            for (const char16_t* dot : {u".", u".."})
                if (wildcardMatch(s.pattern, dot))
                    s.entries.emplace_back(dot);
        }
        std::error_code ec;
        const fs::path host = platform::toHostPath(detail::wideOfU16(collapsed));
        std::vector<std::u16string> names;
        for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
            const std::u16string entry = detail::u16OfWide(it->path().filename().wstring());
            if (wildcardMatch(s.pattern, entry))
                names.push_back(entry);
        }
        std::sort(names.begin(), names.end());
        s.entries.insert(s.entries.end(), names.begin(), names.end());
    }
}

} // namespace CORVAK_NAMESPACE
