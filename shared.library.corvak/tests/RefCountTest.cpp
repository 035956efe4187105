// RefCountTest.cpp — intrusive counts and the owning pointer, across threads.
#include <corvak/RefCount.h>

#include "CorvakTestSupport.h"

#include <thread>
#include <vector>

namespace {

using namespace corvaktest;

class Tracked : public CRefCount {
public:
    // The counter belongs to the test and must outlive each object that points to it.
    explicit Tracked(int* destroyed) : m_destroyed(destroyed) {}
    // The copy takes over the counter pointer too, so the deaths of original and copy are added up
    // in one place.
    Tracked(const Tracked& other) = default;
    // Ends the object without releasing it, as a faulty owner would.
    void destroyWhileCounted() { delete this; }

protected:
    // Protected, so tests cannot delete an object directly or put one on the stack; it ends
    // through release or a member function.
    ~Tracked() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(RefCountTest, CountsAndSelfDeletion) {
    int destroyed = 0;
    auto* object = new Tracked(&destroyed);  // the creator owns the first reference
    EXPECT_EQ(object->getCount(), 1);
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountTest, CopyStartsWithItsOwnCount) {
    int destroyed = 0;
    auto* original = new Tracked(&destroyed);
    original->addRef();
    original->addRef();
    // The original stands at 3 here, and the copy must start at 1 rather than inherit that.
    auto* copy = new Tracked(*original);
    EXPECT_EQ(copy->getCount(), 1);
    copy->release();
    EXPECT_EQ(original->release(), 2);
    original->release();
    original->release();
    EXPECT_EQ(destroyed, 2);
}

TEST(RefCountTest, SmartPointerOwnsOneReference) {
    int destroyed = 0;
    {
        CSmartRefCountPtr<Tracked> first(new Tracked(&destroyed));
        EXPECT_EQ(first->getCount(), 1);
        {
            CSmartRefCountPtr<Tracked> second(first);
            EXPECT_EQ(first->getCount(), 2);
            // Self-assignment must not drop the reference it is about to take.
            second = second;
            EXPECT_EQ(first->getCount(), 2);
        }
        EXPECT_EQ(first->getCount(), 1);
        CSmartRefCountPtr<Tracked> other(new Tracked(&destroyed));
        other = first;  // the old target of `other` goes
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(first->getCount(), 2);
        // Gives up one of the two references; the object lives on through the other pointer.
        first = static_cast<Tracked*>(nullptr);
        EXPECT_EQ(other->getCount(), 1);
    }
    EXPECT_EQ(destroyed, 2);
    CSmartRefCountPtr<Tracked> none(nullptr);
    EXPECT_FALSE(none);
}

TEST(RefCountTest, EightThreadsShareAndTheLastFrees) {
    int destroyed = 0;
    CSmartRefCountPtr<Tracked> shared(new Tracked(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([copy = shared]() mutable {
            for (int i = 0; i < 2000; ++i) {
                // Each round adds references and drops them again, so the eight threads change one
                // count concurrently.
                CSmartRefCountPtr<Tracked> local(copy);
                copy = local;
            }
        });
    // Dropped while the threads may still be running, so whichever owner finishes last frees the
    // object. The plain counter is read only after the joins.
    shared = static_cast<Tracked*>(nullptr);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountTest, DestroyingACountedObjectIsReported) {
    int destroyed = 0;
    AssertCapture capture;
    (new Tracked(&destroyed))->destroyWhileCounted();
    EXPECT_EQ(destroyed, 1);  // the report does not stop the destructor
    EXPECT_TRUE(capture.reported("SNonInterlockedRead(&m_lRefCount) == 0"));
}

} // namespace
