// LogExt.h — a log extension text and the writer kind it selects.
#pragma once

#include <tralvo/TralvoExport.h>

#include <memory>
#include <string>

namespace Tralvo400 {

class DerodInfo;
class LogFile;

class TRALVO_API LogExt {
public:
    explicit LogExt(std::string extension = std::string()) : extension_(std::move(extension)) {}
    const std::string& text() const { return extension_; }
    /// A writer of the kind the registry answers for the text; null while no kind is registered.
    std::unique_ptr<LogFile> create(const DerodInfo& info) const;

private:
    std::string extension_;
};

}  // namespace Tralvo400
