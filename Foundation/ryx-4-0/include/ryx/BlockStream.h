// BlockStream.h — the streaming interface of the ciphers (and of the module's text coders).
//
// A stream consumes input in chunks of any size and writes whole output units. Every length is
// a 32-bit byte count; an output buffer is given as pointer and capacity and each call returns
// the bytes it wrote. The size queries tell the room the next call needs, so a caller can size
// its buffer first. Errors: see <ryx/Exception.h>.
#pragma once

#include <ryx/RyxExport.h>

namespace Ryx400 {

class RYX_API BlockStream {
public:
    /// (Re)starts the stream: pending input is dropped and the stream is ready for a message.
    virtual void init() = 0;
    /// Consumes all of `in` and writes the whole output units it completes; returns the bytes
    /// written to `out`.
    virtual unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                unsigned int inLen) = 0;
    /// Flushes what is pending and ends the message; returns the bytes written.
    virtual unsigned int finish(unsigned char* out, unsigned int outLen) = 0;
    /// Output room that an update with inLen bytes needs.
    virtual unsigned int getNextUpdateOutputSize(unsigned int inLen) = 0;
    /// Output room that finish needs.
    virtual unsigned int getFinalOutputSize() = 0;
    virtual ~BlockStream();
};

}  // namespace Ryx400
