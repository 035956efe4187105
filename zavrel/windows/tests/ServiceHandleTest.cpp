// ServiceHandleTest.cpp — the scoped service-handle holder closes each handle exactly once.
#include <zavrel/windows/ServiceHandle.h>

#include <vector>

namespace {

std::vector<SC_HANDLE> closed;

bool recordClose(SC_HANDLE handle) {
    closed.push_back(handle);
    return true;
}

SC_HANDLE handle(std::uintptr_t value) { return reinterpret_cast<SC_HANDLE>(value); }

TEST(TivoltServiceHandle, ClosesTheOldHandleOnReassignmentAndTheLastAtTheEnd) {
    closed.clear();
    {
        CServiceHandle holder(recordClose);
        EXPECT_EQ(holder.get(), nullptr);
        holder = handle(1);
        EXPECT_TRUE(closed.empty());
        holder = handle(2);
        EXPECT_EQ(closed, std::vector<SC_HANDLE>{handle(1)});
        holder = handle(2);  // the same handle again is kept, not closed
        EXPECT_EQ(holder.get(), handle(2));
        holder = nullptr;
        EXPECT_EQ(closed, (std::vector<SC_HANDLE>{handle(1), handle(2)}));
        holder = handle(3);
    }
    EXPECT_EQ(closed, (std::vector<SC_HANDLE>{handle(1), handle(2), handle(3)}));
    { CServiceHandle empty(recordClose); }  // a null handle is never closed
    EXPECT_EQ(closed.size(), 3u);
}

}  // namespace
