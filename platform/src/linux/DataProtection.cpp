/*
 * Encrypts and decrypts byte strings with AES-256-GCM under a random 32-byte key kept in one file
 * per user below the system root. Protecting and unprotecting both fetch that key first, and the
 * first call for a user creates it, so data can be read back only while the same key file exists.
 * A protected string is one format byte, the nonce, the ciphertext and the tag, in that order.
 * Both directions clear their output before they read their input, so the two arguments must be
 * different strings, and a false return leaves the output empty.
 */
#include <platform/DataProtection.h>

#include <platform/MachineFacts.h>
#include <platform/SystemRoot.h>
#include <platform/Utf8.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// First byte of a protected string. It is compared before decryption and also covered by the tag,
// so changing it makes existing data unreadable.
constexpr unsigned char kFormat = 1;

using Key = std::array<unsigned char, kKeySize>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A user name becomes one file name; one that could name another folder has no key.
bool keyPath(std::filesystem::path& path) {
    const std::string user = toUtf8(userName());
    // A NUL would cut the path where c_str() hands it to open, so different names could end up at
    // one file.
    if (user.empty() || user == "." || user == ".." || user.find('/') != std::string::npos ||
        user.find('\0') != std::string::npos)
        return false;
    path = systemRoot() / "ProgramData" / "Zavrel" / "DataProtection" / (user + ".key");
    return true;
}

// Succeeds only on exactly kKeySize bytes. A short read continues at the offset reached, an
// interrupted one is retried, and end of file before byte 32 fails.
bool readKey(int fd, Key& key) {
    std::size_t got = 0;
    while (got < kKeySize) {
        const ssize_t n = ::read(fd, key.data() + got, kKeySize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    unsigned char extra = 0;
    return ::read(fd, &extra, 1) == 0;  // a longer file is not a key of ours
}

// write may take fewer bytes than asked, so the pointer and the remaining size advance until
// nothing is left.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The user's key, made on first use. The key is written under a private name and linked into
// place, so a second process never reads a half-written key and the first one made wins.
bool userKey(Key& key) {
    std::filesystem::path path;
    if (!keyPath(path)) return false;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    // The second round is for losing the race: link finds the name taken, and the next open reads
    // the winner's key.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool ok = readKey(fd, key);
            ::close(fd);
            // A file of the wrong size fails here and is not replaced, since a new key could not
            // open data protected earlier.
            return ok;
        }
        if (errno != ENOENT) return false;
        Key fresh{};
        if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;
        const std::filesystem::path temp =
            path.string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // Mode 0600 keeps the key to its owner, and the linked name shares it because it is the
        // same inode.
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) return false;
        // Flushed before the link, so a crash cannot leave the final name on a key whose bytes
        // never reached the disk.
        const bool written = writeAll(out, fresh.data(), fresh.size()) && ::fsync(out) == 0;
        ::close(out);
        // link fails when the target exists, where rename would replace a key already in use.
        const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
        ::unlink(temp.c_str());
        if (linked) {
            key = fresh;
            return true;
        }
        if (!written || errno != EEXIST) return false;
        // Another process made the key first: read its key.
    }
    return false;
}

}  // namespace

bool protectData(const std::string& plain, std::string& protectedBytes) {
    protectedBytes.clear();
    Key key{};
    if (!userKey(key)) return false;
    // Five plain bytes give 1 + 12 + 5 + 16 = 34.
    std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    bytes[0] = kFormat;
    unsigned char* nonce = bytes + 1;
    // GCM breaks down if a nonce repeats under one key, so each call draws a new one; equal inputs
    // therefore give different results.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return false;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, &kFormat, 1) != 1 ||  // the format byte is authenticated
        EVP_EncryptUpdate(ctx.get(), nonce + kNonceSize, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1)
        return false;
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), nonce + kNonceSize + total, &len) != 1) return false;
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), nonce + kNonceSize + total) != 1)
        return false;
    protectedBytes = std::move(out);
    return true;
}

bool unprotectData(const std::string& protectedBytes, std::string& plain) {
    plain.clear();
    // The smallest valid input is 29 bytes, an empty text; this also keeps the cipherSize
    // subtraction from wrapping.
    if (protectedBytes.size() < 1 + kNonceSize + kTagSize) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(protectedBytes.data());
    if (bytes[0] != kFormat) return false;
    Key key{};
    if (!userKey(key)) return false;
    const unsigned char* nonce = bytes + 1;
    const std::size_t cipherSize = protectedBytes.size() - 1 - kNonceSize - kTagSize;
    std::array<unsigned char, kTagSize> tag{};
    // With 34 bytes in, cipherSize is 5 and the tag starts at byte 18.
    std::copy_n(nonce + kNonceSize + cipherSize, kTagSize, tag.data());
    std::string out(cipherSize, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, &kFormat, 1) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, nonce + kNonceSize,
                          static_cast<int>(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1)
        return false;
    int finalLen = 0;
    // The decrypted bytes stay in the local buffer until the tag has been checked, so unverified
    // text does not reach the caller.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &finalLen) != 1)
        return false;  // the tag does not match: another key or a changed byte
    plain = std::move(out);
    return true;
}

}  // namespace platform
