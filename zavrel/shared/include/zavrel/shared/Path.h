// Path.h — the installer's path object: POCO's Path over Windows path texts, for UTF-8 and
// wide text alike.
//
// Paths are parsed and written in Windows style whatever the host: the installer keeps Windows
// path texts and only the platform layer maps them to host paths. The style argument of some
// overloads is POCO's; PATH_NATIVE means the installer's native style, Windows.
//
// Error contract: nothing is caught. Parsing an invalid text throws POCO's
// PathSyntaxException from the constructors, `assign` and `parseDirectory`; `tryParse` is the
// non-throwing test. The static queries answer in Windows form for the emulated machine.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <Poco/Path.h>

#include <string>
#include <vector>

namespace PocoWrapper {

class MORVANE_API Path {
public:
    using Style = Poco::Path::Style;

    /// An empty relative path.
    Path();
    /// An empty path, absolute or relative.
    explicit Path(bool absolute);
    Path(const char* path);
    Path(const wchar_t* path);
    Path(const std::string& path);
    Path(const std::wstring& path);
    Path(const std::string& path, Style style);
    Path(const std::wstring& path, Style style);
    /// Takes POCO's parts as they are (its text is not parsed again).
    explicit Path(const Poco::Path& path);
    /// The parent taken as a folder, with `fileName` as its file name.
    Path(const Path& parent, const std::string& fileName);
    Path(const Path& parent, const std::wstring& fileName);
    Path(const Path& parent, const char* fileName);
    Path(const Path& parent, const wchar_t* fileName);
    /// The parent resolved with a relative path.
    Path(const Path& parent, const Path& relative);

    Path& operator=(const std::string& path);
    Path& operator=(const std::wstring& path);
    Path& assign(const std::string& path);
    Path& assign(const std::wstring& path);
    Path& assign(const std::string& path, Style style);
    Path& assign(const std::wstring& path, Style style);
    Path& assign(const Path& path);
    /// `assign` followed by `makeDirectory`.
    Path& parseDirectory(const std::string& path);
    Path& parseDirectory(const std::wstring& path);
    Path& parseDirectory(const std::string& path, Style style);
    Path& parseDirectory(const std::wstring& path, Style style);
    /// True when the text parsed; the path is unchanged otherwise.
    bool tryParse(const std::string& path);
    bool tryParse(const std::wstring& path);
    bool tryParse(const std::string& path, Style style);
    bool tryParse(const std::wstring& path, Style style);

    /// The whole path as text (Windows style unless told otherwise).
    std::wstring toString() const;
    std::wstring toString(Style style) const;
    /// A copy of the POCO path (UTF-8 parts).
    const Poco::Path& poco() const { return path_; }

    Path& makeDirectory();
    Path& makeFile();
    Path& makeParent();
    /// Relative to the current folder of the emulated machine.
    Path& makeAbsolute();
    Path& makeAbsolute(const Path& base);
    Path& append(const Path& path);
    Path& resolve(const Path& path);

    bool isAbsolute() const { return path_.isAbsolute(); }
    bool isRelative() const { return path_.isRelative(); }
    /// True when the file name is empty.
    bool isDirectory() const { return path_.isDirectory(); }
    bool isFile() const { return path_.isFile(); }
    int depth() const { return path_.depth(); }

    Path& setNode(const std::wstring& node);
    std::wstring getNode() const;
    Path& setDevice(const std::wstring& device);
    std::wstring getDevice() const;
    /// The directory at `index` (0 is the outermost); the file name for index == depth().
    std::wstring directory(int index) const;
    Path& pushDirectory(const std::wstring& name);
    Path& popDirectory();
    Path& setFileName(const std::wstring& name);
    std::wstring getFileName() const;
    Path& setBaseName(const std::wstring& name);
    std::wstring getBaseName() const;
    Path& setExtension(const std::wstring& extension);
    std::wstring getExtension() const;
    std::wstring version() const;

    Path parent() const;
    Path absolute() const;
    Path absolute(const Path& base) const;

    static Path forDirectory(const std::wstring& path);
    static Path forDirectory(const std::wstring& path, Style style);
    /// Current, home and temporary folder of the emulated machine, each ending with "\".
    static std::wstring current();
    static std::wstring home();
    static std::wstring temp();
    /// The null device, "NUL:".
    static std::wstring null();
    /// Replaces %NAME% by the environment variable's value (names compared without regard to
    /// case); unknown names stay as they are.
    static std::wstring expand(const std::wstring& text);
    /// Looks for `name` in the ";"-separated folders of `pathList`; on success `result` names it.
    static bool find(const std::wstring& pathList, const std::wstring& name, Path& result);
    /// The text unchanged (paths are Unicode throughout).
    static std::wstring transcode(const std::wstring& path);
    /// Appends the drive roots ("C:\", ...) to `roots`.
    static void listRoots(std::vector<std::wstring>& roots);

    bool operator==(const Path& other) const { return toString() == other.toString(); }
    bool operator!=(const Path& other) const { return !(*this == other); }

private:
    Poco::Path path_;
};

}  // namespace PocoWrapper
