// Obfuscator.cpp — the obfuscator and deobfuscator streams: AES-128-CFB under the module's one
// built-in key and IV, then (for text) Base32, and after a marker Base64 with two substituted
// characters.
//
// The key and IV are a build constant on purpose: obfuscation only keeps a value from being
// read at a glance. They are the same in every copy of the library and are recorded in the
// module's documentation; data obfuscated under another pair cannot be read back. Nothing here
// protects a secret.
//
// Stream stages: 0 idle, 1 started (nothing added yet), 2 input added, 3 finished with output
// still queued. The lead byte is written by the first addInput after init, so a message
// without any addInput has no output at all.
#include <ryx/Obfuscator.h>

#include "AlgorithmInfo.h"
#include "ByteQueue.h"
#include "CipherImpl.h"

#include <ryx/CipherOptions.h>
#include <ryx/Exception.h>
#include <ryx/TextCoders.h>

#include <algorithm>
#include <cstring>

namespace Ryx400 {
VariableStream::VariableStreamCallback::~VariableStreamCallback() = default;
VariableStream::~VariableStream() = default;
}  // namespace Ryx400

namespace RyxUtility400 {
namespace {

constexpr unsigned char kObfuscationKey[16] = {0x52, 0x79, 0x78, 0x4f, 0x62, 0x66, 0x75, 0x73,
                                               0x63, 0x61, 0x74, 0x65, 0x4b, 0x65, 0x79, 0x31};
constexpr unsigned char kObfuscationIV[16] = {0x9d, 0x3a, 0x61, 0x0e, 0xc4, 0x27, 0xb8, 0x55,
                                              0x1f, 0x70, 0xe2, 0x4b, 0x86, 0x0d, 0xa9, 0x33};

// The options of every obfuscation stream: AES-128-CFB with the built-in IV, no derivation.
const Ryx400::CipherOptions& obfuscationOptions() {
    static const Ryx400::CipherOptions options(RyxAlg400::CIPHER_AES_128_CFB, kObfuscationIV, sizeof kObfuscationIV);
    return options;
}

// The first byte of a stream tells the reader its form. The reader tests for 'A' alone, so any
// other lead byte is taken as text.
constexpr unsigned char kLeadBinary = 'A';
constexpr unsigned char kLeadText = 'B';
// Input is worked in pieces of this size through buffers on the stack.
constexpr unsigned int kPiece = 1024;

// Compares ASCII ranges directly, so the answer does not depend on the locale as isalnum's does;
// both directions must agree on which characters can form a marker.
bool isAsciiAlphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

[[noreturn]] void uninterpretable() {
    throw Ryx400::UnexpectedData(
        "Could not interpret the format of the obfuscated input during deobfuscation. Check for data corruption.");
}

struct StreamTexts {
    const char* inputName;
    const char* addRefused;
    const char* finishRefused;
    const char* outputRefused;
    const char* noRoom;
};
constexpr StreamTexts kObfuscatorTexts = {
    "Obfuscator input", "Obfuscation input being added at unexpected time.",
    "Obfuscation input marked as finished at unexpected time.",
    "Obfuscation output being requested without valid input.",
    "Insufficient output buffer size to hold obfuscation output."};
constexpr StreamTexts kDeobfuscatorTexts = {
    "Deobfuscator input", "Deobfuscation input being added at unexpected time.",
    "Deobfuscation input marked as finished at unexpected time.",
    "Deobfuscation output being requested without valid input.",
    "Insufficient output buffer size to hold deobfuscation output."};

}  // namespace

// Holds a stream of either direction; the direction is fixed at construction, while init() starts
// a new message on the same object. The first input taken moves stage 1 to 2, and finishInput
// moves on to 3 or, with a callback, straight to 0. The switch from Base32 to Base64 is kept in
// base64Mode_, first_ and second_ for both directions.
class ObfuscationState {
public:
    // A new object is in stage 0, which addInput refuses, so init() must come first. For the
    // reverse direction textOutput is just a starting value, replaced when the lead byte is read.
    ObfuscationState(bool obfuscating, bool textInput, bool textOutput)
        : obfuscating_(obfuscating),
          textInput_(textInput),
          texts_(obfuscating ? kObfuscatorTexts : kDeobfuscatorTexts),
          textMode_(textOutput) {
        if (obfuscating)
            cipher_ = std::make_unique<Ryx400::EncryptCtxImpl>(kObfuscationKey, sizeof kObfuscationKey,
                                                               obfuscationOptions());
        else
            cipher_ = std::make_unique<Ryx400::DecryptCtxImpl>(kObfuscationKey, sizeof kObfuscationKey,
                                                               obfuscationOptions());
    }

    // Also drops queued output of an earlier message. first_ and second_ need no clearing, because
    // they are read only after one of the flags reset here has been set again.
    void init(Ryx400::VariableStream::VariableStreamCallback* callback) {
        callback_ = callback;
        queue_.reset();
        cipher_->init();
        base32Encoder_.init();
        base64Encoder_.init();
        base32Decoder_.init();
        base64Decoder_.init();
        base64Mode_ = false;
        firstSeen_ = false;
        markerPending_ = false;
        stage_ = 1;
    }

    bool addInput(const unsigned char* data, unsigned int length) {
        if (stage_ != 1 && stage_ != 2) throw Ryx400::UsageError(texts_.addRefused);
        Ryx400::checkInputBuffer(data, length, texts_.inputName);
        // produced_ is not reset between messages, so only its change counts: true means that this
        // call wrote at least one byte, to the queue or to the callback.
        const std::size_t before = produced_;
        if (obfuscating_)
            obfuscateInput(data, length);
        else
            deobfuscateInput(data, length);
        return produced_ != before;
    }

    void finishInput() {
        if (stage_ != 1 && stage_ != 2) throw Ryx400::UsageError(texts_.finishRefused);
        if (obfuscating_) {
            finishObfuscatedSegment();
        } else {
            if (markerPending_) uninterpretable();  // the text ended inside a marker
            unsigned char bytes[2];
            // Bytes the text decoder still holds must pass through the cipher before the cipher
            // itself is finished.
            const unsigned int n = textMode_ ? activeDecoder().finish(bytes, sizeof bytes) : 0;
            decryptAndWrite(bytes, n);
            finishCipher();
        }
        if (callback_ != nullptr) {
            // The stage is set before the call, so a callback that starts the next message with
            // init() from outputFinished() keeps its stage 1.
            stage_ = 0;
            callback_->outputFinished();
        } else {
            stage_ = 3;
        }
    }

    unsigned int available() const { return callback_ != nullptr ? 0 : static_cast<unsigned int>(queue_.size()); }

    // May be called between inputs as well as after the end. Once finishInput has run, the call
    // that leaves the queue empty also sets stage 0, and a further call raises UsageError, so
    // callers should stop when getAvailableOutput() gives 0.
    unsigned int getOutput(unsigned char* buffer, unsigned int length) {
        if (callback_ != nullptr) return 0;
        if (stage_ != 2 && stage_ != 3) throw Ryx400::UsageError(texts_.outputRefused);
        if (buffer == nullptr && length != 0) throw Ryx400::UsageError("Null output buffer pointer passed to obfuscator.");
        const unsigned int copied = length == 0 ? 0 : static_cast<unsigned int>(queue_.read(buffer, length));
        if (stage_ == 3 && queue_.size() == 0) stage_ = 0;
        return copied;
    }

private:
    // ---- Output path: the callback's buffers, or the queue ----------------------------------
    void write(const unsigned char* piece, std::size_t n) {
        produced_ += n;
        while (n > 0) {
            if (callback_ != nullptr) {
                // Each pass asks for a buffer again, and both values are cleared first so that a
                // callback that sets neither is refused below. With buffers of 600 bytes, a piece
                // of 1000 goes out as 600 and 400.
                unsigned char* buffer = nullptr;
                unsigned int room = 0;
                callback_->getOutputBuffer(buffer, room);
                if (buffer == nullptr || room == 0) throw Ryx400::UsageError(texts_.noRoom);
                const std::size_t count = std::min<std::size_t>(n, room);
                std::memcpy(buffer, piece, count);
                callback_->outputWritten(buffer, static_cast<unsigned int>(count));
                piece += count;
                n -= count;
            } else {
                const std::size_t count = std::min(n, queue_.writeRoom());
                std::memcpy(queue_.writePosition(), piece, count);
                queue_.commitWrite(count);
                piece += count;
                n -= count;
            }
        }
    }

    // ---- Obfuscator -----------------------------------------------------------------------
    void obfuscateInput(const unsigned char* data, unsigned int length) {
        std::size_t split = length;
        if (textMode_ && !base64Mode_) split = findSplit(data, length);
        // An addInput of length 0 gets here too, so an empty value still yields its lead byte.
        if (stage_ == 1) {
            const unsigned char lead = textMode_ ? kLeadText : kLeadBinary;
            write(&lead, 1);
        }
        stage_ = 2;
        encryptAndEncode(data, split);
        if (split == length) return;
        // The second special character: the Base32 part ends, the rest is encrypted afresh and
        // goes in Base64 behind the marker.
        finishObfuscatedSegment();
        // The reader restarts its cipher at the marker too; without this restart the two would be
        // out of step and the Base64 part would not read back.
        cipher_->init();
        const unsigned char marker[2] = {first_, second_};
        write(marker, 2);
        base64Mode_ = true;
        encryptAndEncode(data + split, length - split);
    }

    // The position of the first special character (not an ASCII letter or digit) that differs
    // from the first one seen, or `length`; fixes the marker pair when found.
    std::size_t findSplit(const unsigned char* data, unsigned int length) {
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char c = data[i];
            if (isAsciiAlphanumeric(c)) continue;
            if (!firstSeen_) {
                first_ = c;
                firstSeen_ = true;
            } else if (c != first_) {
                second_ = c;
                // Bytes of binary input need not be printable, so they decide only where the split
                // falls, and the marker is a fixed pair.
                if (!textInput_) {
                    first_ = '_';
                    second_ = '.';
                } else if ((first_ == '/' && second_ == '+')) {
                    // Put in Base64's own order, these two need no replacing: writeText() and
                    // decodeAndDecrypt() skip that step for '+' followed by '/'.
                    first_ = '+';
                    second_ = '/';
                }
                return i;
            }
        }
        return length;
    }

    // The coder is picked by base64Mode_ alone, so setting that flag is what moves a message to
    // Base64.
    Ryx400::BlockStream& activeEncoder() {
        return base64Mode_ ? static_cast<Ryx400::BlockStream&>(base64Encoder_) : base32Encoder_;
    }
    Ryx400::BlockStream& activeDecoder() {
        return base64Mode_ ? static_cast<Ryx400::BlockStream&>(base64Decoder_) : base32Decoder_;
    }

    // Writes encoder output, with "+" and "/" of the Base64 part replaced by the marker pair.
    void writeText(unsigned char* text, unsigned int n) {
        if (base64Mode_ && !(first_ == '+' && second_ == '/')) {
            for (unsigned int i = 0; i < n; ++i) {
                // Each character is replaced at most once. With the pair '@' and '+', a '/'
                // becomes '+' and must not then become '@'.
                if (text[i] == '+')
                    text[i] = first_;
                else if (text[i] == '/')
                    text[i] = second_;
            }
        }
        write(text, n);
    }

    void encryptAndEncode(const unsigned char* data, std::size_t length) {
        unsigned char cipherText[kPiece];
        // Sized for Base32, the longer form: 1024 bytes at 5 bits a character need 1639
        // characters, and the 1646 here leave some room for bits held over from the call before.
        unsigned char text[kPiece * 8 / 5 + 8];
        while (length > 0) {
            const unsigned int n = static_cast<unsigned int>(std::min<std::size_t>(length, kPiece));
            // CFB gives one byte out for each byte in, so a buffer of kPiece holds a full piece.
            const unsigned int encrypted = cipher_->update(cipherText, sizeof cipherText, data, n);
            if (textMode_)
                writeText(text, activeEncoder().update(text, sizeof text, cipherText, encrypted));
            else
                write(cipherText, encrypted);
            data += n;
            length -= n;
        }
    }

    // Finishes the cipher and the active encoder and writes what they hold.
    void finishObfuscatedSegment() {
        unsigned char cipherText[16];
        const unsigned int encrypted = cipher_->finish(cipherText, sizeof cipherText);
        if (!textMode_) return write(cipherText, encrypted);
        unsigned char text[48];
        unsigned int n = activeEncoder().update(text, sizeof text, cipherText, encrypted);
        n += activeEncoder().finish(text + n, sizeof text - n);
        writeText(text, n);
    }

    // ---- Deobfuscator ---------------------------------------------------------------------
    void deobfuscateInput(const unsigned char* data, unsigned int length) {
        if (stage_ == 1) {
            // Staying in stage 1 matters: otherwise the next call would take the lead byte for
            // part of the body.
            if (length == 0) return;  // the lead byte has not come yet
            textMode_ = data[0] != kLeadBinary;
            ++data;
            --length;
            stage_ = 2;
        }
        if (!textMode_) return decryptAndWrite(data, length);
        std::size_t pos = 0;
        if (!base64Mode_) {
            if (markerPending_) {
                if (length == 0) return;
                // The marker was cut between two calls; first_ was kept by the earlier one and
                // this character completes the pair.
                enterBase64(data[0]);
                pos = 1;
            } else {
                std::size_t i = 0;
                while (i < length && Base32Decoder::IsBase32Char(data[i])) ++i;
                // The Base32 run has to be decrypted before enterBase64() finishes the cipher for
                // that part.
                decodeAndDecrypt(data, i);
                if (i == length) return;
                // A letter or digit outside the Base32 set cannot start a marker, because
                // findSplit() never picks one.
                if (isAsciiAlphanumeric(data[i])) uninterpretable();
                first_ = data[i];
                markerPending_ = true;
                if (i + 1 == length) return;  // the marker's second character comes next call
                enterBase64(data[i + 1]);
                // Skips both marker characters: if 20 Base32 characters come before "@.", i is 20
                // and the Base64 part starts at 22.
                pos = i + 2;
            }
        }
        decodeAndDecrypt(data + pos, length - pos);
    }

    void enterBase64(unsigned char second) {
        if (isAsciiAlphanumeric(second)) uninterpretable();
        second_ = second;
        markerPending_ = false;
        base32Decoder_.finish(nullptr, 0);
        finishCipher();
        cipher_->init();
        base64Mode_ = true;
    }

    void decodeAndDecrypt(const unsigned char* text, std::size_t length) {
        unsigned char mapped[kPiece];
        unsigned char bytes[kPiece];
        const bool substitute = base64Mode_ && !(first_ == '+' && second_ == '/');
        while (length > 0) {
            const unsigned int n = static_cast<unsigned int>(std::min<std::size_t>(length, kPiece));
            const unsigned char* piece = text;
            if (substitute) {
                for (unsigned int i = 0; i < n; ++i)
                    mapped[i] = text[i] == first_ ? '+' : text[i] == second_ ? '/' : text[i];
                piece = mapped;
            }
            decryptAndWrite(bytes, activeDecoder().update(bytes, sizeof bytes, piece, n));
            text += n;
            length -= n;
        }
    }

    void decryptAndWrite(const unsigned char* data, std::size_t length) {
        unsigned char plain[kPiece];
        while (length > 0) {
            const unsigned int n = static_cast<unsigned int>(std::min<std::size_t>(length, kPiece));
            write(plain, cipher_->update(plain, sizeof plain, data, n));
            data += n;
            length -= n;
        }
    }

    // Ends one cipher run, not necessarily the message: a text with a marker has two runs, one for
    // each part.
    void finishCipher() {
        unsigned char plain[16];
        write(plain, cipher_->finish(plain, sizeof plain));
    }

    const bool obfuscating_;
    const bool textInput_;
    const StreamTexts& texts_;
    bool textMode_;  // text output (obfuscator, fixed) or text form read (deobfuscator, per lead)
    int stage_ = 0;
    Ryx400::ByteQueue queue_;
    Ryx400::VariableStream::VariableStreamCallback* callback_ = nullptr;
    std::unique_ptr<Ryx400::CipherImpl> cipher_;
    Base32Encoder base32Encoder_;
    Base64Encoder base64Encoder_;
    Base32Decoder base32Decoder_;
    Base64Decoder base64Decoder_;
    bool base64Mode_ = false;
    // Used by the forward direction alone; markerPending_ is used by the reverse one.
    bool firstSeen_ = false;
    bool markerPending_ = false;
    unsigned char first_ = 0;
    unsigned char second_ = 0;
    std::size_t produced_ = 0;
};

// ---- The exported streams ----------------------------------------------------------------

Obfuscator::Obfuscator(bool textInput, bool textOutput)
    : state_(std::make_unique<ObfuscationState>(true, textInput, textOutput)) {}
Obfuscator::~Obfuscator() = default;
void Obfuscator::init(VariableStreamCallback* callback) { state_->init(callback); }
void Obfuscator::init() { state_->init(nullptr); }
bool Obfuscator::addInput(const unsigned char* data, unsigned int length) { return state_->addInput(data, length); }
void Obfuscator::finishInput() { state_->finishInput(); }
unsigned int Obfuscator::getAvailableOutput() const { return state_->available(); }
unsigned int Obfuscator::getOutput(unsigned char* buffer, unsigned int length) {
    return state_->getOutput(buffer, length);
}

// textInput is read only in findSplit(), which this direction does not call, and the text mode is
// set from the lead byte.
Deobfuscator::Deobfuscator() : state_(std::make_unique<ObfuscationState>(false, false, false)) {}
Deobfuscator::~Deobfuscator() = default;
void Deobfuscator::init(VariableStreamCallback* callback) { state_->init(callback); }
void Deobfuscator::init() { state_->init(nullptr); }
bool Deobfuscator::addInput(const unsigned char* data, unsigned int length) { return state_->addInput(data, length); }
void Deobfuscator::finishInput() { state_->finishInput(); }
unsigned int Deobfuscator::getAvailableOutput() const { return state_->available(); }
unsigned int Deobfuscator::getOutput(unsigned char* buffer, unsigned int length) {
    return state_->getOutput(buffer, length);
}

}  // namespace RyxUtility400
