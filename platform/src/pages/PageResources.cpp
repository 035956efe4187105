// PageResources.cpp — the module-state switch, the look-ups in the current library's resources,
// and the size of picture files.
#include <platform/HostPath.h>
#include <platform/PageModel.h>
#include <platform/PageResources.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <utility>

namespace platform::ui {
namespace {

// The calling thread's current library; a scope restores the previous one.
thread_local std::shared_ptr<const ResourceSet> t_current;

// Starts from the last byte, so bytes[0] ends up lowest: 0x34 0x12 with count 2 gives 0x1234. The
// caller makes sure that count bytes are there; the value holds four at most.
std::uint32_t littleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

std::uint32_t bigEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// The size from a file's first bytes, by its signature; {0, 0} when the format is unknown.
std::pair<int, int> sizeFromHeader(const unsigned char* head, std::size_t length) {
    // 26 bytes are needed because the height field ends there (22 + 4). Both fields are made
    // signed before the sign of the height is tested.
    if (length >= 26 && head[0] == 'B' && head[1] == 'M') {
        const auto width = static_cast<std::int32_t>(littleEndian(head + 18, 4));
        const auto height = static_cast<std::int32_t>(littleEndian(head + 22, 4));
        return {width, height < 0 ? -height : height};  // a negative height is a top-down bitmap
    }
    // 22 bytes are the 6-byte header and the first 16-byte directory entry. The size comes from
    // that entry alone, even when the file holds several pictures.
    if (length >= 22 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) && head[3] == 0 &&
        littleEndian(head + 4, 2) > 0) {
        return {head[6] == 0 ? 256 : head[6], head[7] == 0 ? 256 : head[7]};  // 0 stands for 256
    }
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG stores its sizes high byte first. A value above the int range turns negative in the
    // cast, and loadImageFile then rejects it.
    if (length >= 24 && std::equal(kPng, kPng + 8, head)) {
        return {static_cast<int>(bigEndian(head + 16, 4)), static_cast<int>(bigEndian(head + 20, 4))};
    }
    if (length >= 10 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F' && head[3] == '8') {
        return {static_cast<int>(littleEndian(head + 6, 2)), static_cast<int>(littleEndian(head + 8, 2))};
    }
    return {0, 0};
}

// Callers check t_current and pass one of its maps, which is why currentResources() can be
// dereferenced here. The source name is filled in on the copy, so the shared set stays as it was.
Image resourceImage(const std::map<std::uint32_t, Image>& images, std::uint32_t id) {
    auto it = images.find(id);
    if (it == images.end()) return {};
    Image image = it->second;
    if (image.source.empty()) image.source = L"resource:" + currentResources()->moduleName + L"/" + std::to_wstring(id);
    return image;
}

}  // namespace

ControlKind kindOfClass(const std::wstring& className, std::uint32_t style) {
    if (className == L"ComboBox") return ControlKind::Combo;
    if (className == L"ListBox") {
        // Both style bits are required: an owner-drawn list without kListHasStrings remains a
        // plain ListBox.
        const bool checkList = (style & kListOwnerDrawFixed) != 0 && (style & kListHasStrings) != 0;
        return checkList ? ControlKind::CheckList : ControlKind::ListBox;
    }
    if (className == L"SysTreeView32") return ControlKind::Tree;
    if (className == L"SysListView32") return ControlKind::ListView;
    if (className == L"msctls_progress32") return ControlKind::Progress;
    // Matched by prefix, so "RichEdit20W" counts too; the other class names must match exactly,
    // including case.
    if (className.rfind(L"RichEdit", 0) == 0) return ControlKind::RichText;
    if (className == L"Shell.Explorer") return ControlKind::Browser;
    if (className == L"Static") {
        const std::uint32_t type = style & kStaticTypeMask;
        if (type == kStaticBitmap || type == kStaticIcon) return ControlKind::Picture;
    }
    return ControlKind::Plain;
}

// Scopes on one thread must end in the reverse order of their making, as each puts back what it
// found. With null resources the look-ups find nothing until the scope ends.
ModuleStateScope::ModuleStateScope(std::shared_ptr<const ResourceSet> resources)
    : previous_(std::exchange(t_current, std::move(resources))) {}

ModuleStateScope::~ModuleStateScope() { t_current = std::move(previous_); }

std::shared_ptr<const ResourceSet> currentResources() { return t_current; }

std::optional<DialogTemplate> findDialogTemplate(std::uint32_t id) {
    if (!t_current) return std::nullopt;
    auto it = t_current->dialogs.find(id);
    if (it == t_current->dialogs.end()) return std::nullopt;
    // A copy is returned, so the template stays usable after the scope that supplied it has ended.
    return it->second;
}

std::optional<std::wstring> loadResourceString(std::uint32_t id) {
    if (!t_current) return std::nullopt;
    auto it = t_current->strings.find(id);
    if (it == t_current->strings.end()) return std::nullopt;
    return it->second;
}

Image loadIconResource(std::uint32_t id) { return t_current ? resourceImage(t_current->icons, id) : Image{}; }

Image loadBitmapResource(std::uint32_t id) { return t_current ? resourceImage(t_current->bitmaps, id) : Image{}; }

Image loadImageFile(const std::filesystem::path& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return {};
    std::array<unsigned char, 32> head{};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Only the bytes really read are counted, so a short file fails the length checks instead of
    // being measured from the zeroed rest of the buffer.
    const auto [width, height] = sizeFromHeader(head.data(), static_cast<std::size_t>(in.gcount()));
    if (width <= 0 || height <= 0) return {};
    return Image{true, width, height, hostPath.wstring()};
}

Image loadImageAt(std::wstring_view windowsPath) {
    if (windowsPath.empty()) return {};
    Image image = loadImageFile(toHostPath(windowsPath));
    // The caller's Windows path replaces the host path that loadImageFile stored.
    if (image.loaded) image.source = std::wstring(windowsPath);
    return image;
}

}  // namespace platform::ui
