// WithContext.h — keeps a context record on the calling thread for the guard's life.
#pragma once

#include <tralvo/TralvoExport.h>

namespace Tralvo400::Context {
class Data;
}

namespace Tralvo400::Scope {

/// Takes the thread's context record, installing one when the thread has none; a record it
/// installed is removed again when the guard goes away.
class TRALVO_API WithContext {
public:
    WithContext();
    virtual ~WithContext();
    WithContext(const WithContext&) = delete;
    WithContext& operator=(const WithContext&) = delete;

protected:
    Context::Data* data_;
    bool owner_;
};

}  // namespace Tralvo400::Scope
