// PkgTestSupport.h — helpers of the packaged-data tests: packaging with a chosen format
// version, reading back in pieces, catching a data error's text, and the openssl tool as an
// independent reader of bodies and footers.
#pragma once

#include "RyxTestSupport.h"

#include "PkgCipherImpl.h"

#include <ryx/CipherOptions.h>
#include <ryx/Exception.h>
#include <ryx/PkgCipher.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace ryxtest {

inline unsigned int size32(const Bytes& b) { return static_cast<unsigned int>(b.size()); }

/// A package of `plain` written in pieces of `piece` bytes (0: one update); version 0 lets the
/// encrypter choose.
inline Bytes packageOf(const Bytes& plain, const Bytes& key, const Ryx400::CipherOptions& options,
                       unsigned int version = 0, std::size_t piece = 0) {
    Ryx400::PkgEncryptCtxImpl encrypter(key.data(), size32(key), options, version);
    Bytes out;
    std::size_t at = 0;
    do {
        const std::size_t n = piece == 0 ? plain.size() - at : std::min(piece, plain.size() - at);
        Bytes room(encrypter.getNextUpdateOutputSize(static_cast<unsigned int>(n)));
        room.resize(encrypter.update(room.data(), size32(room), plain.data() + at, static_cast<unsigned int>(n)));
        out.insert(out.end(), room.begin(), room.end());
        at += n;
    } while (at < plain.size());
    Bytes last(encrypter.getFinalOutputSize());
    last.resize(encrypter.finish(last.data(), size32(last)));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

/// The plaintext of a package read through a PkgDecrypter in pieces of `piece` bytes (0: one
/// update), each output buffer sized by the size queries.
inline Bytes plainOf(Ryx400::Cipher& decrypter, const Bytes& package, std::size_t piece = 0) {
    Bytes out;
    std::size_t at = 0;
    do {
        const std::size_t n = piece == 0 ? package.size() - at : std::min(piece, package.size() - at);
        Bytes room(std::max(1u, decrypter.getNextUpdateOutputSize(static_cast<unsigned int>(n))));
        room.resize(decrypter.update(room.data(), size32(room), package.data() + at, static_cast<unsigned int>(n)));
        out.insert(out.end(), room.begin(), room.end());
        at += n;
    } while (at < package.size());
    Bytes last(std::max(1u, decrypter.getFinalOutputSize()));
    last.resize(decrypter.finish(last.data(), size32(last)));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

inline Bytes plainOf(const Bytes& package, const Bytes& key, std::size_t piece = 0) {
    Ryx400::PkgDecrypter decrypter(key.data(), size32(key));
    return plainOf(decrypter, package, piece);
}

/// The text of the UnexpectedData a call raises; "no exception" or the other kind's text.
inline std::string dataErrorOf(const std::function<void()>& call) {
    try {
        call();
        return "no exception";
    } catch (const Ryx400::UnexpectedData& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

/// Writes bytes to a fresh file of the test and removes it when it goes.
class ScratchFile {
public:
    explicit ScratchFile(const Bytes& bytes)
        : path_(std::filesystem::temp_directory_path() /
                ("ryx-pkg-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    std::string path() const { return path_.string(); }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

/// The openssl tool's decryption of `cipherText` (no IV for ECB; -nopad leaves padding in).
inline Bytes opensslDecrypt(const std::string& cipherName, const Bytes& key, const Bytes& iv, const Bytes& cipherText,
                            bool removePadding) {
    ScratchFile in(cipherText);
    std::string command = "openssl enc -d -" + cipherName + " -K " + toHex(key) + (removePadding ? "" : " -nopad");
    if (!iv.empty()) command += " -iv " + toHex(iv);
    command += " -in '" + in.path() + "' | od -An -v -tx1";
    return fromHex(runCommand(command));
}

/// sha1sum's digest of the bytes, as hex.
inline std::string sha1sumOf(const Bytes& bytes) {
    ScratchFile in(bytes);
    return runCommand("sha1sum '" + in.path() + "'").substr(0, 40);
}

/// PBKDF2 of the password by the openssl tool, as bytes (key followed by IV).
inline Bytes opensslPbkdf2(const std::string& digestName, const Bytes& password, const Bytes& salt,
                           unsigned int iterations, unsigned int length) {
    std::string out = runCommand("openssl kdf -keylen " + std::to_string(length) + " -kdfopt digest:" + digestName +
                                 " -kdfopt hexpass:" + toHex(password) + " -kdfopt hexsalt:" + toHex(salt) +
                                 " -kdfopt iter:" + std::to_string(iterations) + " PBKDF2");
    out.erase(std::remove(out.begin(), out.end(), ':'), out.end());
    return fromHex(out);
}

inline Bytes counting(std::size_t n, unsigned char seed = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 13 + 5);
    return b;
}

}  // namespace ryxtest
