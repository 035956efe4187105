// LinkTargets.h — what a hyperlink of the shared pages may open, and how the message page
// makes a link target from its texts.
//
// A link's target can come from installer properties, and so from the command line of the
// run: a click must never start a program. Only web addresses ("http:", "https:") and
// documents (a drive or UNC path, or a "file:" link to one, whose name ends in an extension
// that no program runs as) are opened; everything else is refused by the link control.
#pragma once

#include <optional>
#include <string>

/// True when a link control may hand `target` to the shell: an "http:" or "https:" address, or
/// a document path ("C:\a\b.pdf", "\\srv\share\b.txt", "file:///C:/a/b.pdf") whose last name
/// has an extension that is not one the shell runs or installs as a program (".exe", ".bat",
/// ".msi", ".lnk", ".url", ".js", ...). Names without an extension, relative names (which the
/// shell looks up on the program path), alternate data streams and every other scheme are
/// refused, and so is a path holding a control character (as "%00" in a "file:" link). Trailing
/// dots and spaces of the last name are ignored as Windows ignores them.
bool IsOpenableLinkTarget(const std::wstring& target);

/// The web address in a message: from "www." to the next blank (space, tab or line break) or
/// the end, with "http://" put in front and trailing full stops removed; none when the message
/// holds no "www.".
std::optional<std::wstring> FindWebAddress(const std::wstring& message);

/// A link target from the text of a property: every backslash becomes a forward slash; a
/// "file:" link gets exactly three slashes before a drive letter ("file:///C:/x") and two
/// before a server name ("file://srv/share/x"); a drive path becomes "file:///" followed by the
/// path, a UNC path "file:" followed by it. Anything else is returned with its slashes turned.
std::wstring LinkTargetFromPath(const std::wstring& value);
