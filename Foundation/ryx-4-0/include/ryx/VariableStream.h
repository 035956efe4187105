// VariableStream.h — a stream whose output size is not known in advance (the obfuscator
// streams): output is either queued inside the stream, to be taken with getOutput, or handed to
// a caller's callback as it is produced.
//
// Lifecycle: idle --init--> started --addInput--> input added --finishInput--> finished with
// output queued --getOutput empties the queue--> idle. With a callback, finishInput returns to
// idle at once (after outputFinished). After an exception the stream must be started again
// with init. Errors: see <ryx/Exception.h>.
#pragma once

#include <ryx/RyxExport.h>

namespace Ryx400 {

class RYX_API VariableStream {
public:
    /// Implemented by the caller to receive output as it is produced.
    class RYX_API VariableStreamCallback {
    public:
        /// The stream asks for room: store a buffer and its length (no buffer or length 0 makes
        /// the stream raise UsageError).
        virtual void getOutputBuffer(unsigned char*& buffer, unsigned int& length) = 0;
        /// The stream wrote n bytes at the start of the buffer last given.
        virtual void outputWritten(unsigned char* buffer, unsigned int n) = 0;
        /// The message is complete.
        virtual void outputFinished() = 0;
        virtual ~VariableStreamCallback();
    };

    /// Starts a message whose output goes to `callback` (which must outlive the message).
    virtual void init(VariableStreamCallback* callback) = 0;
    /// Starts a message whose output is queued inside the stream.
    virtual void init() = 0;
    /// Adds input; true when this call produced output.
    virtual bool addInput(const unsigned char* data, unsigned int length) = 0;
    /// Ends the input and flushes.
    virtual void finishInput() = 0;
    /// Queued output bytes (0 with a callback).
    virtual unsigned int getAvailableOutput() const = 0;
    /// Moves up to `length` queued bytes into `buffer` and returns how many (0 with a callback).
    virtual unsigned int getOutput(unsigned char* buffer, unsigned int length) = 0;
    virtual ~VariableStream();
};

}  // namespace Ryx400
