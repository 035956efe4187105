// SSFileSearch.h — the files matching one name pattern (Windows wildcards "*" and "?", without
// regard to case) in an ordered list of folders: the caller's, then optionally the Windows and
// system folders, then optionally the entries of PATH (";"-separated). Each folder is searched
// once, however often and in whatever case or slash form it is listed; results come one at a
// time. One object belongs to one thread.
#pragma once

#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

#include <memory>

namespace CORVAK_NAMESPACE {

class CORVAK_API SSFileSearch {
public:
    SSFileSearch();
    ~SSFileSearch();
    SSFileSearch(const SSFileSearch&) = delete;
    SSFileSearch& operator=(const SSFileSearch&) = delete;

    // Adds the folders (the caller's strings get "\" for "/") and sets the pattern; always true.
    bool open(const SWCharString& pattern, SIArray<SWCharString>& directories, bool withSystemDirectories,
              bool withPath, bool includeDots = false);
    // The next match (the folder, "\" and the name with fullPath); false when all are searched.
    bool next(SWCharString& name, bool fullPath);
    // Ends the current folder's search; the folders still pending stay. Always true.
    bool close();

    // The folders that stand for the Windows and the system folder (empty, that is none, until
    // set). Process-wide.
    static void SetSystemDirectories(const SWCharString& windowsDirectory, const SWCharString& systemDirectory);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace CORVAK_NAMESPACE
