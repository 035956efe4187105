// SScrambler.h — scrambled passwords in stored text, the hexadecimal form of 16-bit text and
// the library's six-bit codec of binary data.
//
// Scrambling is masking, not encryption: the bytes are XORed with a fixed table of the
// deployment and need no key, so anyone with the library can restore them. Stored texts of
// earlier installations depend on the table, so it stays; nothing that must be secret may rely
// on scrambling alone.
//
// Stored forms ("DB form"), newest first:
//   "z" + six-bit form of the bytes masked in mode 0     (written)
//   six-bit form of the bytes masked in mode 1           (read)
//   the bytes masked in mode 1, as they are              (read)
// A password's bytes are its UTF-8 bytes (16-bit text) or its 8-bit bytes, without terminator.
//
// Six-bit form of n bytes (n < 2^24): groups of 4 characters from "0" (0x30) to "o" (0x6F), each
// group carrying 3 bytes; the first group carries n (most significant byte first), then one
// group for every 3 data bytes, the last filled up with zero bytes: (n + 2) / 3 * 4 + 4
// characters. A text is well formed when its first group is in the alphabet, its length is the
// one the first group announces, and every later character is in the alphabet.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SScrambler {
public:
#if defined(CORVAK_WIDE_UNITS)
    // The DB form of the password's UTF-8 bytes; an empty password gives an empty text.
    static SWCharString EncryptPasswordDB(const SWCharString& password);
    // Restores a password from any of the three forms (read as UTF-8); an empty stored text
    // gives an empty password. False when the stored text cannot be read.
    static bool DecryptPasswordDB(const SWCharString& stored, SWCharString& password);
    // Each 16-bit unit as four lower-case hexadecimal digits.
    static SWCharString UnicodeEncode(const SWCharString& text);
#endif
    // The same for 8-bit passwords (their bytes as they are).
    static SAnsiString EncryptPasswordDB(const SAnsiString& password);
    static bool DecryptPasswordDB(const SAnsiString& stored, SAnsiString& password);
#if defined(CORVAK_NARROW_UNITS)
    // Each 16-bit unit of the text's Unicode form as four lower-case hexadecimal digits.
    static SAnsiString UnicodeEncode(const SAnsiString& text);
#endif

protected:
    friend class SCrypt;

    // Copies length bytes (when in and out differ) and masks them in mode 0; the two are the
    // same operation, masking being its own inverse.
    static void EncryptPassword(const char* in, char* out, int length);
    static void DecryptPassword(const char* in, char* out, int length);

    // The current DB form of length bytes into out, no terminator. *outLength is the room on
    // entry: when it is below (length + 2) / 3 * 4 + 8 it receives that and the result is false;
    // otherwise it receives the characters written. Zero bytes write a single zero byte.
    static bool EncryptPasswordDB(const char* in, unsigned length, char* out, unsigned* outLength);
    // Reads any form; *outLength is the room on entry and the bytes restored (or the room
    // needed, with false) on return.
    static bool DecryptPasswordDB(const char* in, unsigned length, char* out, unsigned* outLength);

    // The six-bit form of n bytes (n < 2^24), no terminator. *outLength: the room on entry; when
    // it is short it receives the form's length and the result is false.
    static bool BinToAscii(const unsigned char* in, unsigned n, char* out, unsigned* outLength);
    static bool BinToAscii(const unsigned char* in, unsigned n, char16_t* out, unsigned* outLength);
    // Decodes length characters. Not well formed: false, *outLength 0. Room below n + 3 (whole
    // groups are written): false, *outLength n + 3. Otherwise true, *outLength n.
    static bool AsciiToBin(const char* in, unsigned length, unsigned char* out, unsigned* outLength);
    static bool AsciiToBin(const char16_t* in, unsigned length, unsigned char* out, unsigned* outLength);
};

} // namespace CORVAK_NAMESPACE
