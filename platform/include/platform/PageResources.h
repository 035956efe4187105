// PageResources.h — the resources a page library brings as data: dialog templates, strings,
// icons and bitmaps, one set per library, and the module-state switch that chooses whose set
// a page, a string or an image comes from (standing in for a library's resources and the
// switch to its module state on every exported entry).
//
// A library builds its ResourceSet once (usually in a function-local static) and switches to
// it with a ModuleStateScope at the top of every exported function; a Dialog made under the
// switch keeps that set, so its template is found wherever its window is made later.
// Images are what the model needs of a picture: whether it loaded and its size in pixels.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

/// A rectangle in dialog units (templates) or pixels (as the page sets it): left, top, size.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

/// What a picture stands for, for a renderer that has only its size (a library's resource
/// carries no pixels): the system's check box in one of its states. None: nothing beyond the
/// picture itself.
enum class ImageLook {
    None,
    CheckBoxUnchecked,
    CheckBoxChecked,
    CheckBoxPartlyChecked,  ///< some of what it stands for is chosen
    CheckBoxDisabled,       ///< cannot be changed
};

/// A picture as the model keeps it: whether it exists, its size, where it came from (a host
/// file path, or "resource:<module>/<id>") and, for a resource, what it looks like.
struct Image {
    bool loaded = false;
    int width = 0;
    int height = 0;
    std::wstring source;
    ImageLook look = ImageLook::None;
    bool operator==(const Image&) const = default;
};

/// What a control holds besides its text; a renderer draws each kind its own way.
enum class ControlKind {
    Plain,     ///< buttons, edits, static texts, group boxes, lines
    ListBox,   ///< a list of strings (kind data: items, selection)
    CheckList, ///< a list of strings with a check box each (items with check and enabled)
    Combo,     ///< a combo box (items, selection; the text is the edit part)
    Tree,      ///< a tree view with state images (tree items, selected item, state images)
    ListView,  ///< a report list view (columns, rows of cells with an image each, selection)
    Progress,  ///< a progress bar (range and position)
    RichText,  ///< a rich edit holding raw RTF
    Browser,   ///< an embedded web browser (current address and the addresses navigated)
    Link,      ///< a static text that opens its target when clicked
    Picture,   ///< a static showing an image (bitmap or icon)
};

/// One control of a dialog template.
struct ControlTemplate {
    int id = -1;                ///< -1 for statics nobody addresses
    std::wstring className;     ///< the system's class: "Button", "Static", "Edit", "ComboBox",
                                ///< "ListBox", "SysTreeView32", "SysListView32",
                                ///< "msctls_progress32", "RichEdit20W", "Shell.Explorer"
    std::uint32_t style = 0;    ///< window style bits (PageModel.h has the ones the model reads)
    std::wstring text;          ///< the template's own text
    Rect rect;
    /// The kind; Plain with these class names picks the class's own kind (kindOfClass).
    ControlKind kind = ControlKind::Plain;
    /// For a picture static: the bitmap or icon id of the library whose image it shows.
    std::uint32_t imageId = 0;
    /// Controls are made visible (as a resource compiler adds the visible style); true makes
    /// this one hidden ("NOT WS_VISIBLE"). A disabled control says so in its style.
    bool hidden = false;
};

/// A dialog template: caption, window style, size and controls in tab order.
struct DialogTemplate {
    std::uint32_t id = 0;
    std::wstring caption;
    std::uint32_t style = 0;  ///< window style bits (kStyleSysMenu gives the Close item)
    Rect rect;
    std::wstring font;        ///< e.g. "Tahoma 8"; kept for a renderer
    std::vector<ControlTemplate> controls;
};

/// The resources of one library.
struct ResourceSet {
    std::wstring moduleName;  ///< e.g. "Frollin"; names the images' source
    std::map<std::uint32_t, DialogTemplate> dialogs;
    std::map<std::uint32_t, std::wstring> strings;
    std::map<std::uint32_t, Image> icons;
    std::map<std::uint32_t, Image> bitmaps;
};

/// The kind a control of this class has when its template says Plain: ComboBox Combo,
/// ListBox ListBox (CheckList when the style has kStyleOwnerDrawFixed and kStyleHasStrings),
/// SysTreeView32 Tree, SysListView32 ListView, msctls_progress32 Progress, RichEdit* RichText,
/// Shell.Explorer Browser, Static with an image style Picture; anything else Plain.
PLATFORM_API ControlKind kindOfClass(const std::wstring& className, std::uint32_t style);

/// Switches the calling thread to a library's resources for the scope's lifetime and switches
/// back to the previous ones at its end (scopes nest).
class PLATFORM_API ModuleStateScope {
public:
    explicit ModuleStateScope(std::shared_ptr<const ResourceSet> resources);
    ~ModuleStateScope();
    ModuleStateScope(const ModuleStateScope&) = delete;
    ModuleStateScope& operator=(const ModuleStateScope&) = delete;

private:
    std::shared_ptr<const ResourceSet> previous_;
};

/// The calling thread's current resources; null when no library switched (the program's own,
/// which hold nothing).
PLATFORM_API std::shared_ptr<const ResourceSet> currentResources();

/// Look-ups in the current resources: the template, string, icon and bitmap of an id, or
/// nothing when the current set has none (or there is no current set).
PLATFORM_API std::optional<DialogTemplate> findDialogTemplate(std::uint32_t id);
PLATFORM_API std::optional<std::wstring> loadResourceString(std::uint32_t id);
PLATFORM_API Image loadIconResource(std::uint32_t id);
PLATFORM_API Image loadBitmapResource(std::uint32_t id);

/// Reads the size of a picture file: Windows bitmaps (.bmp), icons (.ico, the first image),
/// PNG and GIF. A missing or unreadable file, or another format, gives loaded false.
PLATFORM_API Image loadImageFile(const std::filesystem::path& hostPath);
/// The same for a Windows path (HostPath.h maps it); the source is the Windows path.
PLATFORM_API Image loadImageAt(std::wstring_view windowsPath);

}  // namespace platform::ui
