// TextSplitting.h — cutting a text at a separator string into trimmed pieces, as the pages
// that read lists from one property or UI text do.
#pragma once

#include <string>
#include <vector>

/// Appends to `pieces` the parts of `text` between occurrences of `separator`, each trimmed of
/// leading and trailing spaces (the space character only). A piece before a separator is kept
/// even when it is empty; what follows the last separator is kept, trimmed, when it is not
/// empty before trimming (so a rest of spaces gives one empty piece). An empty separator cuts
/// nothing: the whole text is the rest.
void SplitByString(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces);
