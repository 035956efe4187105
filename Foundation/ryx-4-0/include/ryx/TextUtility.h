// TextUtility.h — one-call Base64 coding and obfuscation of a whole buffer or string, and the
// sizes of the module's Base64 form (no padding: one character per 6 bits, rounded up).
//
// Each function runs one stream of <ryx/TextCoders.h> or <ryx/Obfuscator.h> over the whole
// input; the errors of those streams and of the buffer checks pass through, and a count that
// does not match the sizing raises UnexpectedError "Generated unexpected amount of output".
// Obfuscation is an encoding, not protection: never obfuscate passwords or keys.
#pragma once

#include <ryx/RyxExport.h>

#include <string>
#include <vector>

namespace RyxUtility400 {

/// ceil(8n / 6): the encoded length of n bytes. Sizes beyond 32 bits raise UsageError.
RYX_API unsigned int getBase64EncodedSize(unsigned int n);
/// floor(6n / 8): the bytes that n characters decode to.
RYX_API unsigned int getBase64DecodedSize(unsigned int n);

/// Encodes into output; returns the characters written.
RYX_API unsigned int base64encode(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                                  unsigned int inputLength);
/// Decodes into output; returns the bytes written.
RYX_API unsigned int base64decode(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                                  unsigned int inputLength);
/// Decodes text, cut at its first zero character within textLength.
RYX_API unsigned int base64decode(unsigned char* output, unsigned int outputCapacity, const char* text,
                                  unsigned int textLength);
/// Encodes and writes a zero character behind the text (capacity at least ceil(8n / 6) + 1);
/// returns the count written including the zero character.
RYX_API unsigned int base64encodeBinaryToText(char* text, unsigned int textCapacity, const unsigned char* input,
                                              unsigned int inputLength);
/// Replaces `text` with the encoding.
RYX_API void base64encodeBinaryToText(std::string& text, const unsigned char* input, unsigned int inputLength);
/// Replaces `output` with the encoding.
RYX_API void base64encode(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength);
/// Replaces `output` with the decoded bytes.
RYX_API void base64decode(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength);
/// Replaces `output` with the decoded bytes of the text's first textLength characters.
RYX_API void base64decode(std::vector<unsigned char>& output, const char* text, unsigned int textLength);

/// Text to obfuscated text.
RYX_API void obfuscate(std::string& output, const std::string& input);
/// Bytes to obfuscated text.
RYX_API void obfuscateBinaryToText(std::string& output, const unsigned char* input, unsigned int inputLength);
/// Bytes to obfuscated bytes (lead byte "A"; 0 bytes give "A" alone).
RYX_API void obfuscate(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength);
/// Obfuscated text back to text.
RYX_API void deobfuscate(std::string& output, const std::string& input);
/// Obfuscated bytes (either form) back to bytes.
RYX_API void deobfuscate(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength);
/// Obfuscated text back to bytes.
RYX_API void deobfuscateTextToBinary(std::vector<unsigned char>& output, const std::string& input);

}  // namespace RyxUtility400
