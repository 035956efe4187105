// SStringHelper.h — text helpers over the build's general string: replacing, comment removal,
// joining, escaping, trimming by a character set, base64 with the alphabet "A-Z a-z 0-9 _ ."
// (no padding), word splitting and relative path resolution.
#pragma once

#include <corvak/SIArray.h>
#include <corvak/SISet.h>
#include <corvak/SSimpleBuffer.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SStringHelper {
public:
    SStringHelper& operator=(const SStringHelper&) { return *this; }

    // Every occurrence, left to right, inserted text not rescanned; an empty find does nothing.
    static void replaceSubString(SLibString& text, const SLibString& find, const SLibString& replacement);
    static bool replaceSubStringAtEnd(SLibString& text, const SLibString& suffix, const SLibString& replacement);
    static bool replaceSubStringAtStart(SLibString& text, const SLibString& prefix, const SLibString& replacement);
    // Drops each marker and what follows it up to the line break (kept), or to the end.
    static void removeComments(SLibString& text, const SLibString& marker);

    static SLibString convertArrayToString(const SIArray<SLibString>& items, const SLibString& separator);
    static SLibString convertSetToString(const SISet<SLibString>& items, const SLibString& separator);
    // out = text with escape put before every character that occurs in delimiters.
    static void escapeDelimiters(const SLibString& text, SLibString& out, SLibUnit escape,
                                 const SLibString& delimiters);

    static void trimLeft(SLibString& text, const SLibString& characters);
    static void trimRight(SLibString& text, const SLibString& characters);
    static void trim(SLibString& text, const SLibString& characters);

    static SLibString toString(const unsigned char* bytes, unsigned length);
    static SLibString toString(const SSimpleBuffer& bytes);
    // False for a length of 4k + 1 and for any character outside the alphabet.
    static bool fromString(const SLibString& text, SSimpleBuffer& out);
    // Also false when capacity is below the decoded length (stored in written).
    static bool fromString(const SLibString& text, unsigned char* out, unsigned capacity, unsigned& written);

    static void makeWords(const SLibString& text, SIArray<SLibString>& words, const SLibString& separators,
                          bool quotes, bool keepSeparators);
    static void makeWords(const SLibString& text, SIArray<SLibString>& words, SLibUnit escape,
                          const SLibString& separators, bool quotes, bool keepSeparators);

    // Resolves relativePath ("." and ".." components) against the directory of startingDir
    // (which must have a drive); false when nothing is left.
    static bool getAbsolutePath(const SLibString& startingDir, const SLibString& relativePath, SLibString& out);
};

} // namespace CORVAK_NAMESPACE
