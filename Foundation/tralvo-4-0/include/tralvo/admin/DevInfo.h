// DevInfo.h — the destination of a record that has not been written yet.
#pragma once

#include <tralvo/TralvoExport.h>

#include <string>

namespace Tralvo400::Admin {

class TRALVO_API DevInfo {
public:
    virtual ~DevInfo();
    /// A text describing where the record would go.
    virtual std::string description() const = 0;
};

/// The empty destination.
class TRALVO_API DummyDevInfo : public DevInfo {
public:
    ~DummyDevInfo() override;
    std::string description() const override;
};

}  // namespace Tralvo400::Admin
