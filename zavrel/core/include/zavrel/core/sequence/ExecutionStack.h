// ExecutionStack.h — the record of the elements a sequence executor has entered going forward,
// each with the bank that receives what the element writes.
//
// Invariants:
//   1. `nonEmptyStackBottom` holds exactly those frames below the top whose bank listed at
//      least one id when the frame above them was pushed, oldest first;
//   2. a frame's bank is written only while the frame is the top (every writer reaches it
//      through GetChainedPropertyBank, whose write bank is the top's), so a frame below the
//      top is in `nonEmptyStackBottom` exactly when its bank is not empty;
//   3. when `stack` is empty, `nonEmptyStackBottom` is empty.
// Frames are never copied; both lists share them.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/sequence/SeedElementCoordinates.h>

#include <memory>
#include <vector>

/// One frame: an element entered and the bank of its writes.
struct ExecutionElement {
    std::shared_ptr<const SeedElementCoordinates> coordinates;
    std::shared_ptr<IPropertyBank> propertyBank;
};

class ExecutionStack {
public:
    /// Enters an element: the current top joins the non-empty bottom when its bank holds ids.
    void Push(std::shared_ptr<const SeedElementCoordinates> coordinates, std::shared_ptr<IPropertyBank> bank);
    /// Leaves the top element and returns its frame; the new top leaves the non-empty bottom
    /// (it is the top again). The stack must not be empty.
    std::shared_ptr<ExecutionElement> Pop();
    /// The top frame; the stack must not be empty.
    std::shared_ptr<ExecutionElement> Top() const;
    bool IsEmpty() const { return stack_.empty(); }
    std::size_t GetSize() const { return stack_.size(); }

    /// A bank over [extra (when given), the non-empty bottom frames' banks oldest first, the
    /// top's bank]: reads go from the last to the first, writes go to the last; a new empty
    /// bank when the list is empty.
    std::shared_ptr<IPropertyBank> GetChainedPropertyBank(const std::shared_ptr<IPropertyProvider>& extra) const;

private:
    std::vector<std::shared_ptr<ExecutionElement>> stack_;
    std::vector<std::shared_ptr<ExecutionElement>> nonEmptyStackBottom_;
};
