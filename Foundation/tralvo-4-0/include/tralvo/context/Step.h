// Step.h — one entered workflow step: its name and its id.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/context/StepId.h>
#include <tralvo/context/StepName.h>

#include <iosfwd>

namespace Tralvo400::Context {

struct TRALVO_API Step {
    StepName name;
    StepId id;

    bool empty() const { return name.empty() && id.empty(); }
    /// "-" when empty, else name "#" id, e.g. comp.meth#host1:12:34.1:7.
    void print(std::ostream& os) const;
    bool operator==(const Step& other) const = default;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const Step& step);

}  // namespace Tralvo400::Context
