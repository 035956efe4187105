// Obfuscator.h — obfuscated values: a value (bytes or text) in an unreadable form and back.
//
// Obfuscation is an encoding, NOT protection: the key and IV are one constant built into every
// copy of the library, so anyone holding the library reverses it. Never obfuscate passwords,
// keys or other secrets with it.
//
// Obfuscated form: a lead byte, then the body. "A": the AES-128-CFB ciphertext of the value
// (binary, same length). "B": the ciphertext in Base32 (no padding); when the value holds two
// different characters other than ASCII letters and digits, the Base32 part ends where the
// second of them first appears, a two-character marker follows (those two characters: "+/" for
// "+" and "/" in either order, "_." for binary input), and the rest of the value, encrypted
// afresh, follows in Base64 whose characters 62 and 63 are the two marker characters. So text
// output uses letters, digits and at most two characters the value itself holds.
//
// Errors (UsageError): addInput or finishInput before init or after finishInput, getOutput
// before input was added or after the queue was emptied, a null buffer with a nonzero length,
// a callback that gives no room. A malformed body raises UnexpectedData "Could not interpret
// the format of the obfuscated input during deobfuscation. Check for data corruption." or a
// decoder's message.
#pragma once

#include <ryx/RyxExport.h>
#include <ryx/VariableStream.h>

#include <memory>

namespace RyxUtility400 {

class ObfuscationState;

class RYX_API Obfuscator : public Ryx400::VariableStream {
public:
    /// textOutput: text ("B") rather than binary ("A") output. textInput (with text output
    /// only): the value is text whose own special characters may be the marker; false uses "_"
    /// and "." instead. A new stream is idle: init first.
    Obfuscator(bool textInput, bool textOutput);
    ~Obfuscator() override;
    Obfuscator(const Obfuscator&) = delete;
    Obfuscator& operator=(const Obfuscator&) = delete;

    void init(VariableStreamCallback* callback) override;
    void init() override;
    /// The first call after init writes the lead byte, even with no bytes.
    bool addInput(const unsigned char* data, unsigned int length) override;
    void finishInput() override;
    unsigned int getAvailableOutput() const override;
    unsigned int getOutput(unsigned char* buffer, unsigned int length) override;

private:
    std::unique_ptr<ObfuscationState> state_;
};

class RYX_API Deobfuscator : public Ryx400::VariableStream {
public:
    /// Takes the form from the lead byte. A new stream is idle: init first.
    Deobfuscator();
    ~Deobfuscator() override;
    Deobfuscator(const Deobfuscator&) = delete;
    Deobfuscator& operator=(const Deobfuscator&) = delete;

    void init(VariableStreamCallback* callback) override;
    void init() override;
    /// Input may arrive in any pieces; an empty call before the lead byte is ignored.
    bool addInput(const unsigned char* data, unsigned int length) override;
    void finishInput() override;
    unsigned int getAvailableOutput() const override;
    unsigned int getOutput(unsigned char* buffer, unsigned int length) override;

private:
    std::unique_ptr<ObfuscationState> state_;
};

}  // namespace RyxUtility400
