// PathHelpers.cpp — splitting, joining and slash handling of Windows-style path texts.
#include <corvak/PathHelpers.h>

#include <cctype>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

// Cuts Windows-style paths into drive, directory, name and extension, joins such parts again, and
// tidies slashes, working on the text alone. splitUnits finds the offsets, and both the buffer
// form and the string forms of splitting cut at them, so they agree on where a part begins.
// Templates let the library's text and the 8-bit text share one implementation. The slash
// functions change the path in place and assign to it only when something changes; the two
// directory functions strip a copy and leave their argument alone.
template <class U>
bool isSeparator(U u) noexcept {
    return u == U('\\') || u == U('/');
}

template <class U>
bool hasDrive(const U* p, std::size_t n) noexcept {
    // The length test comes first so that p[1] is not read in a shorter text.
    return n >= 2 && p[1] == U(':') && p[0] < 128 && std::isalpha(static_cast<int>(p[0])) != 0;
}

// Offsets of the parts of a path: [0, dirStart) drive, [dirStart, nameStart) directory,
// [nameStart, extStart) name, [extStart, n) extension.
struct PathParts {
    // The offsets keep the order dirStart <= nameStart <= extStart <= n, and an empty part is two
    // equal offsets.
    std::size_t dirStart = 0;
    std::size_t nameStart = 0;
    std::size_t extStart = 0;
    std::size_t n = 0;
};

// For C:\a.b\file.txt, 15 units long, dirStart is 2, nameStart 7 and extStart 11, so the directory
// keeps both its slashes and the extension keeps its dot.
template <class U>
PathParts splitUnits(const U* p, std::size_t n) noexcept {
    PathParts parts;
    parts.n = n;
    parts.dirStart = hasDrive(p, n) ? 2 : 0;
    parts.nameStart = parts.dirStart;
    for (std::size_t i = parts.dirStart; i < n; ++i)
        if (isSeparator(p[i]))
            parts.nameStart = i + 1;
    parts.extStart = n;
    // The last dot wins, so x.tar.gz has the extension .gz. The search stops at nameStart, so the
    // dot in a.b\file is not taken, while .profile is all extension with an empty name.
    for (std::size_t i = n; i > parts.nameStart; --i) {
        if (p[i - 1] == U('.')) {
            parts.extStart = i - 1;
            break;
        }
    }
    return parts;
}

template <class S>
std::size_t lengthOf(const S& s) {
    return std::char_traits<typename S::unit_type>::length(static_cast<const typename S::unit_type*>(s));
}

template <class S>
S slice(const S& s, std::size_t from, std::size_t to) {
    const typename S::unit_type* p = s;
    return S(s.mid(typename S::iterator(p + from), typename S::iterator(p + to)));
}

template <class S>
S fromUnits(const std::basic_string<typename S::unit_type>& units) {
    return S(units.c_str());
}

// Copies what fits and leaves room for the terminating zero: "file" into a capacity of 4 gives
// "fil". A null buffer or a zero capacity is skipped, so a caller can leave out parts it does not
// want.
template <class U>
void copyPart(U* out, unsigned capacity, const U* p, std::size_t from, std::size_t to) noexcept {
    if (out == nullptr || capacity == 0)
        return;
    std::size_t i = 0;
    for (; from + i < to && i + 1 < capacity; ++i)
        out[i] = p[from + i];
    out[i] = U(0);
}

// An output is assigned only when its part is present; otherwise it keeps the caller's text. The
// path must not be one of the outputs, since it is still read after dirOut is written.
template <class S>
void splitPathEx(const S& path, S& dirOut, S& nameOut, S& extOut, std::size_t limits[4]) {
    using U = typename S::unit_type;
    const U* p = path;
    const PathParts parts = splitUnits(p, lengthOf(path));
    auto bounded = [&](std::size_t from, std::size_t to, std::size_t limit) {
        return slice(path, from, std::min(to, from + limit));
    };
    const S drive = bounded(0, parts.dirStart, limits[0]);
    const S dir = bounded(parts.dirStart, parts.nameStart, limits[1]);
    if (!drive.isEmpty() || !dir.isEmpty())
        dirOut = drive + dir;
    if (parts.extStart > parts.nameStart)
        nameOut = bounded(parts.nameStart, parts.extStart, limits[2]);
    if (parts.n > parts.extStart)
        extOut = bounded(parts.extStart, parts.n, limits[3]);
}

// Joins the parts that are neither null nor empty, adding the colon, slash or dot where it is
// missing: C, dir, f and txt give C:dir\f.txt.
template <class S, class U>
S makePath(const U* drive, const U* dir, const U* name, const U* ext) {
    std::basic_string<U> out;
    auto has = [](const U* t) { return t != nullptr && *t != U(0); };
    if (has(drive)) {
        out += drive;
        if (out.back() != U(':'))
            out += U(':');
    }
    if (has(dir)) {
        out += dir;
        if (!isSeparator(out.back()))
            out += U('\\');
    }
    if (has(name))
        out += name;
    if (has(ext)) {
        if (*ext != U('.'))
            out += U('.');
        out += ext;
    }
    constexpr std::size_t kMaxPath = 511;
    // A longer result is cut at its end, so the extension is lost first.
    if (out.size() > kMaxPath)
        out.resize(kMaxPath);
    return fromUnits<S>(out);
}

} // namespace

void AppendSlashToDir(SLibString& path, SLibUnit slash) {
    const std::size_t n = lengthOf(path);
    // An empty path stays empty, because a lone slash would turn it into the root.
    if (n != 0 && static_cast<const SLibUnit*>(path)[n - 1] != slash)
        path += SLibChar(slash);
}

void StripSlashOffDirBegin(SLibString& path, SLibUnit slash) {
    const SLibUnit* p = path;
    // Removes one slash at most and leaves a path that is just a slash as it is.
    if (lengthOf(path) >= 2 && p[0] == slash)
        path = path.mid(1u);
}

void StripSlashOffDirEnd(SLibString& path, SLibUnit slash) {
    const SLibUnit* p = path;
    const std::size_t n = lengthOf(path);
    if (n < 2)
        return;
    const bool strip = slash == SLibUnit('\\') ? (p[n - 1] == SLibUnit('\\') && p[n - 2] != SLibUnit(':'))
                                               : p[n - 1] == SLibUnit('/');
    if (strip)
        path = slice(path, 0, n - 1);
}

void ReduceConsecutiveSlashes(SLibString& path, SLibUnit slash) {
    const SLibUnit* p = path;
    const std::size_t n = lengthOf(path);
    std::basic_string<SLibUnit> out;
    out.reserve(n);
    std::size_t i = 0;
    // Two leading backslashes begin a network path, so the pair is kept and the rest of that run
    // dropped: \\\srv\\a becomes \\srv\a. Leading forward slashes shrink to one.
    if (slash == SLibUnit('\\') && n >= 2 && p[0] == slash && p[1] == slash) {
        out.append(2, slash);
        while (i < n && p[i] == slash)
            ++i;
    }
    for (; i < n; ++i)
        if (!(p[i] == slash && !out.empty() && out.back() == slash))
            out += p[i];
    // Units are only ever dropped here, so an equal length means an unchanged path.
    if (out.size() != n)
        path = fromUnits<SLibString>(out);
}

void UnifyAllSlashes(SLibString& path, SLibUnit slash) {
    if (path.isEmpty())
        return;
    const SLibUnit from = slash == SLibUnit('/') ? SLibUnit('\\') : SLibUnit('/');
    std::basic_string<SLibUnit> units(static_cast<const SLibUnit*>(path));
    bool changed = false;
    for (auto& u : units) {
        if (u == from) {
            u = slash;
            changed = true;
        }
    }
    if (changed)
        path = fromUnits<SLibString>(units);
}

SLibString GetBottomLevelDir(const SLibString& path, SLibUnit slash) {
    SLibString stripped(path);
    StripSlashOffDirEnd(stripped, slash);
    const SLibUnit* p = stripped;
    const std::size_t n = lengthOf(stripped);
    for (std::size_t i = n; i > 0; --i)
        if (p[i - 1] == slash)
            return slice(stripped, i, n);
    return path;
}

SLibString GetParentLevelDir(const SLibString& path, SLibUnit slash) {
    SLibString stripped(path);
    StripSlashOffDirEnd(stripped, slash);
    const SLibUnit* p = stripped;
    for (std::size_t i = lengthOf(stripped); i > 0; --i)
        if (p[i - 1] == slash)
            return slice(stripped, 0, i - 1);
    return SLibString();
}

void SplitPath(const SLibString& path, SLibUnit* drive, unsigned driveCapacity, SLibUnit* dir, unsigned dirCapacity,
               SLibUnit* name, unsigned nameCapacity, SLibUnit* ext, unsigned extCapacity, SLibUnit slash) {
    const SLibUnit* p = path;
    const PathParts parts = splitUnits(p, lengthOf(path));
    copyPart(drive, driveCapacity, p, 0, parts.dirStart);
    copyPart(dir, dirCapacity, p, parts.dirStart, parts.nameStart);
    copyPart(name, nameCapacity, p, parts.nameStart, parts.extStart);
    copyPart(ext, extCapacity, p, parts.extStart, parts.n);
}

void SplitPathEx(const SLibString& path, SLibString& dirOut, SLibString& nameOut, SLibString& extOut, SLibUnit slash) {
    // Half of SIZE_MAX cuts nothing, yet adding an offset to it in splitPathEx does not overflow.
    std::size_t unlimited[4] = {SIZE_MAX / 2, SIZE_MAX / 2, SIZE_MAX / 2, SIZE_MAX / 2};
    splitPathEx(path, dirOut, nameOut, extOut, unlimited);
}

void AnsiSplitPathEx(const SAnsiString& path, SAnsiString& dirOut, SAnsiString& nameOut, SAnsiString& extOut,
                     char slash) {
    // Longer parts are cut to these lengths, given in the order drive, directory, name, extension.
    std::size_t limits[4] = {2, 255, 255, 255};
    splitPathEx(path, dirOut, nameOut, extOut, limits);
}

SLibString MakePath(const SLibUnit* drive, const SLibUnit* dir, const SLibUnit* name, const SLibUnit* ext) {
    return makePath<SLibString>(drive, dir, name, ext);
}

SAnsiString AnsiMakePath(const char* drive, const char* dir, const char* name, const char* ext) {
    return makePath<SAnsiString>(drive, dir, name, ext);
}

bool IsAbsolutePath(const SLibString& path) {
    const SLibUnit* p = path;
    const std::size_t n = lengthOf(path);
    if (n == 0)
        return false;
    // A drive letter and colon suffice, so C:x counts as absolute; a leading forward slash does
    // not.
    return p[0] == SLibUnit('\\') || hasDrive(p, n);
}

} // namespace CORVAK_NAMESPACE
