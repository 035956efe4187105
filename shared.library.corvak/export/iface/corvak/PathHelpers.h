// PathHelpers.h — free functions that edit Windows-style path texts held in the build's
// general string (and in SAnsiString for the "Ansi" forms). They are plain text operations:
// nothing here touches the file system.
//
// Splitting follows the classic rules: a drive is a letter and a colon; the directory part
// runs from after the drive up to and including the last "\" or "/"; the name runs from there
// to the last "."; the extension is the rest, with its dot. Both "/" and "\" separate when
// splitting; the slash argument of the split functions is not used.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

// A non-empty path that does not end with slash gets slash appended.
CORVAK_API void AppendSlashToDir(SLibString& path, SLibUnit slash);
// A path of two or more characters that begins with slash loses that first character.
CORVAK_API void StripSlashOffDirBegin(SLibString& path, SLibUnit slash);
// For paths of two or more characters: with "\" a final "\" is removed unless ":" precedes it
// ("C:\" stays); with any other slash a final "/" is removed.
CORVAK_API void StripSlashOffDirEnd(SLibString& path, SLibUnit slash);
// Every run of slash becomes one; with "\" a leading run of two or more stays a pair (UNC).
CORVAK_API void ReduceConsecutiveSlashes(SLibString& path, SLibUnit slash);
// With "/" every "\" becomes "/"; otherwise every "/" becomes slash.
CORVAK_API void UnifyAllSlashes(SLibString& path, SLibUnit slash);
// After StripSlashOffDirEnd, what follows the last slash; a path without slash as given.
CORVAK_API SLibString GetBottomLevelDir(const SLibString& path, SLibUnit slash);
// After StripSlashOffDirEnd, what precedes the last slash; empty without slash.
CORVAK_API SLibString GetParentLevelDir(const SLibString& path, SLibUnit slash);

// Writes the four parts into the caller's arrays, each terminated within its capacity (a part
// longer than that is cut); a null array skips its part.
CORVAK_API void SplitPath(const SLibString& path, SLibUnit* drive, unsigned driveCapacity, SLibUnit* dir,
                          unsigned dirCapacity, SLibUnit* name, unsigned nameCapacity, SLibUnit* ext,
                          unsigned extCapacity, SLibUnit slash);
// dirOut = drive and directory part (when either is non-empty), nameOut = name, extOut =
// extension with its dot; an output whose part is empty keeps its value.
CORVAK_API void SplitPathEx(const SLibString& path, SLibString& dirOut, SLibString& nameOut, SLibString& extOut,
                            SLibUnit slash);
// The same over multibyte text, with parts limited to 2, 255, 255 and 255 bytes.
CORVAK_API void AnsiSplitPathEx(const SAnsiString& path, SAnsiString& dirOut, SAnsiString& nameOut,
                                SAnsiString& extOut, char slash);
// Joins drive (":" added), directory ("\" added when it ends without separator), name and
// extension ("." added when missing); any part may be null or empty. At most 511 characters.
CORVAK_API SLibString MakePath(const SLibUnit* drive, const SLibUnit* dir, const SLibUnit* name, const SLibUnit* ext);
CORVAK_API SAnsiString AnsiMakePath(const char* drive, const char* dir, const char* name, const char* ext);
// False for the empty path; true when it begins with "\" or has a drive ("C:name" included).
CORVAK_API bool IsAbsolutePath(const SLibString& path);

} // namespace CORVAK_NAMESPACE
