// TextUtility.cpp — the one-call Base64 and obfuscation functions: each checks the caller's
// buffers, runs one stream on the stack over the whole input and sizes the output container.
#include <ryx/TextUtility.h>

#include "AlgorithmInfo.h"
#include "Kit.h"

#include <ryx/Exception.h>
#include <ryx/Obfuscator.h>
#include <ryx/TextCoders.h>

#include <cstdint>
#include <cstring>

namespace RyxUtility400 {
namespace {

constexpr const char* kUnit = ".\\ryxutility";

[[noreturn]] void unexpectedAmount(Ryx400::kit::Location where) {
    throw Ryx400::UnexpectedError("Generated unexpected amount of output" + Ryx400::kit::locationText(where));
}

// The coder over the whole input: one update, then finish into the rest of the output.
unsigned int runCoder(Ryx400::BlockStream& coder, unsigned char* output, unsigned int capacity,
                      const unsigned char* input, unsigned int length) {
    // init is not called, so the coder must come freshly constructed. update checks its share
    // against capacity, so the subtraction below cannot drop under zero.
    const unsigned int written = coder.update(output, capacity, input, length);
    // A null output stays null and is kept out of pointer arithmetic. When four bytes are encoded,
    // update writes 4 characters and finish 2 more.
    return written + coder.finish(output == nullptr ? nullptr : output + written, capacity - written);
}

// The length of text up to its first zero character, at most `length`.
unsigned int textLength(const char* text, unsigned int length) {
    // A null text counts as empty and does not reach memchr.
    if (text == nullptr) return 0;
    const void* zero = std::memchr(text, 0, length);
    return zero == nullptr ? length : static_cast<unsigned int>(static_cast<const char*>(zero) - text);
}

// The obfuscation stream over the whole input, queued; returns the stream for its output.
template <typename Output>
void runObfuscation(Ryx400::VariableStream& stream, Output& output, const unsigned char* input, unsigned int length,
                    bool feed) {
    // The order matters: the size is asked after finishInput, when the stream has had its whole
    // input, and data() is taken after the resize, which may move the storage.
    stream.init();
    // feed is false only when a string input is empty; the pointer forms pass their input on even
    // with length zero.
    if (feed) stream.addInput(input, length);
    stream.finishInput();
    output.resize(stream.getAvailableOutput());
    const unsigned int taken = stream.getOutput(reinterpret_cast<unsigned char*>(output.data()),
                                                static_cast<unsigned int>(output.size()));
    output.resize(taken);
}

const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

unsigned int getBase64EncodedSize(unsigned int n) {
    const std::uint64_t bits = std::uint64_t{n} * 8;
    // Rounds up to whole characters, matching the total of update and finish: 4 bytes are 32 bits,
    // 5 full characters and a part, so 6.
    const std::uint64_t size = bits / 6 + (bits % 6 != 0 ? 1 : 0);
    if (size > 0xFFFFFFFFu) throw Ryx400::UsageError("Input too large: its output size exceeds 4 GiB.");
    return static_cast<unsigned int>(size);
}

// Rounds down: 5 characters are 30 bits and give 3 bytes, the last character adding none. The
// result cannot exceed n, so narrowing it loses nothing.
unsigned int getBase64DecodedSize(unsigned int n) { return static_cast<unsigned int>(std::uint64_t{n} * 6 / 8); }

unsigned int base64encode(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                          unsigned int inputLength) {
    Base64Encoder encoder;
    return runCoder(encoder, output, outputCapacity, input, inputLength);
}

unsigned int base64decode(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                          unsigned int inputLength) {
    Base64Decoder decoder;
    return runCoder(decoder, output, outputCapacity, input, inputLength);
}

unsigned int base64decode(unsigned char* output, unsigned int outputCapacity, const char* text,
                          unsigned int textLen) {
    // Must come before textLength, which would turn a null pointer with a non-zero length into an
    // empty text.
    Ryx400::checkInputBuffer(text, textLen, "Decoder input");
    // The cast selects the unsigned char overload; without it this function would call itself.
    return base64decode(output, outputCapacity, reinterpret_cast<const unsigned char*>(text),
                        textLength(text, textLen));
}

unsigned int base64encodeBinaryToText(char* text, unsigned int textCapacity, const unsigned char* input,
                                      unsigned int inputLength) {
    Ryx400::checkInputBuffer(input, inputLength, "Encoder input");
    // Room for the closing zero is demanded up front, and adding it in 64 bits cannot wrap. Three
    // input bytes need a capacity of 5.
    Ryx400::checkOutputBuffer(text, textCapacity, std::uint64_t{getBase64EncodedSize(inputLength)} + 1,
                              "Encoder output");
    const unsigned int written = base64encode(reinterpret_cast<unsigned char*>(text), textCapacity, input, inputLength);
    if (written >= textCapacity) unexpectedAmount(RYX_HERE(kUnit));
    text[written] = '\0';
    // The count includes the closing zero, unlike the one base64encode returns.
    return written + 1;
}

void base64encodeBinaryToText(std::string& text, const unsigned char* input, unsigned int inputLength) {
    Ryx400::checkInputBuffer(input, inputLength, "Encoder input");
    // No place is added for a closing zero, since std::string keeps its own outside size().
    text.assign(getBase64EncodedSize(inputLength), '\0');
    const unsigned int written = base64encode(reinterpret_cast<unsigned char*>(text.data()),
                                              static_cast<unsigned int>(text.size()), input, inputLength);
    if (written != text.size()) unexpectedAmount(RYX_HERE(kUnit));
}

void base64encode(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength) {
    Ryx400::checkInputBuffer(input, inputLength, "Encoder input");
    // input must not point into output, because this resize may move the storage.
    output.resize(getBase64EncodedSize(inputLength));
    output.resize(base64encode(output.data(), static_cast<unsigned int>(output.size()), input, inputLength));
}

void base64decode(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength) {
    Ryx400::checkInputBuffer(input, inputLength, "Decoder input");
    output.resize(getBase64DecodedSize(inputLength));
    output.resize(base64decode(output.data(), static_cast<unsigned int>(output.size()), input, inputLength));
}

void base64decode(std::vector<unsigned char>& output, const char* text, unsigned int textLen) {
    Ryx400::checkInputBuffer(text, textLen, "Decoder input");
    // Sized from the full textLen so that an early end shows in the comparison below. "TQ" and a
    // zero, length 3, expect 2 bytes but give 1, which raises; "TWFu" and a zero, length 5, expect
    // 3 and give 3, which passes.
    output.resize(getBase64DecodedSize(textLen));
    const unsigned int written = base64decode(output.data(), static_cast<unsigned int>(output.size()), text, textLen);
    // A zero character inside the given length ends the text early, and fewer bytes come out.
    if (written != output.size()) unexpectedAmount(RYX_HERE(kUnit));
}

void obfuscate(std::string& output, const std::string& input) {
    Obfuscator stream(true, true);
    runObfuscation(stream, output, bytesOf(input), static_cast<unsigned int>(input.size()), !input.empty());
}

void obfuscateBinaryToText(std::string& output, const unsigned char* input, unsigned int inputLength) {
    Obfuscator stream(false, true);
    runObfuscation(stream, output, input, inputLength, true);
}

void obfuscate(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength) {
    Obfuscator stream(false, false);
    runObfuscation(stream, output, input, inputLength, true);
}

void deobfuscate(std::string& output, const std::string& input) {
    Deobfuscator stream;
    runObfuscation(stream, output, bytesOf(input), static_cast<unsigned int>(input.size()), !input.empty());
}

void deobfuscate(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength) {
    Deobfuscator stream;
    runObfuscation(stream, output, input, inputLength, true);
}

void deobfuscateTextToBinary(std::vector<unsigned char>& output, const std::string& input) {
    Deobfuscator stream;
    runObfuscation(stream, output, bytesOf(input), static_cast<unsigned int>(input.size()), !input.empty());
}

}  // namespace RyxUtility400
