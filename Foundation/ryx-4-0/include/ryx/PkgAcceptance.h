// PkgAcceptance.h — what a reader of packaged data accepts from a package header.
//
// A package header is outside input: it names the format version, the cipher and the key
// derivation the reader then runs. A caller that knows what its packages must look like narrows
// these here; a header outside them is refused with Ryx400::UnexpectedData "The requested cipher
// features are not supported by the requested header version." before any key is derived.
#pragma once

#include <cstdint>

namespace Ryx400 {

struct PkgAcceptance {
    /// Bit v set: header version v (1 to 4) is read. Default: all four.
    std::uint32_t versions = 0x1Eu;
    /// Bit c set: cipher id c (0 to 24) is read. A header's cipher byte 0 stands for cipher 3
    /// and is judged by bit 3. Default: every cipher.
    std::uint32_t ciphers = 0x1FFFFFFu;
    /// The least iteration count a header that uses key derivation may name. A count of 0 is
    /// never read, whatever is set here.
    std::uint32_t minIterations = 1;

    /// The bit of a version or cipher id, for building the two masks.
    static constexpr std::uint32_t bit(unsigned int id) { return id < 32 ? 1u << id : 0u; }
};

}  // namespace Ryx400
